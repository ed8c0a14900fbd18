/*
 * Builds journal files for tests in two ways. FillJournal goes through JournalDatabase in batches,
 * taking records from the caller's function or from GeneratedJournalRecord. MakeFirstFormatJournal
 * bypasses JournalDatabase and runs its own SQL, so its file keeps the old layout. Both work on a
 * named connection, whose handle has to be gone before the name is given up.
 */
#include "JournalFill.h"

#include "JournalDatabase.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <vector>

// The record depends only on the arguments and the local time zone. Index 10, for example, gives
// window W2, symbol AAPL and the text "symbol=AAPL&last=20&change=3&note=new%20high". The index
// must not be negative, as it picks from the symbol array by remainder.
TJournalRecord GeneratedJournalRecord(std::int64_t index, std::int64_t firstMs, std::int64_t stepMs)
{
    static const char* const Symbols[] = { "NVDA", "nvax", "AAPL", "AMD", "MSFT", "ANVX", "IBM", "TSLA" };
    TJournalRecord record;
    record.ReceivedMs = firstMs + index * stepMs;
    record.UtcOffsetSeconds = QDateTime::fromMSecsSinceEpoch(record.ReceivedMs).offsetFromUtc();
    const auto window = QString::number(index % 4);
    record.WindowId = QStringLiteral("W") + window;
    record.Title = QStringLiteral("Window ") + window;
    record.Symbol = QString::fromLatin1(Symbols[index % 8]);
    QByteArray text = "symbol=" + record.Symbol.toLatin1() + "&last=" + QByteArray::number(10 + index % 1000)
        + "&change=" + QByteArray::number(index % 7);
    if (index % 10 == 0)
        text += "&note=new%20high";
    record.Text = text;
    return record;
}

bool FillJournal(const QString& path, std::int64_t count, std::int64_t firstMs, std::int64_t stepMs,
    const std::function<TJournalRecord(std::int64_t index)>& make, std::size_t chunkRecords)
{
    const QString connection = QStringLiteral("journal-fill");
    bool ok = true;
    {
        // The handle lives only in this block, so it no longer exists when the connection is
        // closed by name below.
        QString error;
        QSqlDatabase db = JournalDatabase::Open(connection, path, false, &error);
        if (!db.isValid())
            return false;
        std::vector<TJournalRecord> batch;
        // Holds at most 10000 records in memory at a time: a count of 25000 makes batches of
        // 10000, 10000 and 5000. A failed batch ends the loop, and a count of 0 inserts nothing
        // and succeeds.
        for (std::int64_t first = 0; ok && first < count; first += 10000) {
            batch.clear();
            for (std::int64_t i = first; i < std::min(count, first + 10000); ++i)
                batch.push_back(make ? make(i) : GeneratedJournalRecord(i, firstMs, stepMs));
            ok = JournalDatabase::InsertBatch(db, batch, &error, chunkRecords);
        }
    }
    JournalDatabase::Close(connection);
    return ok;
}

bool MakeFirstFormatJournal(const QString& path, const std::vector<TJournalRecord>& records)
{
    const QString connection = QStringLiteral("journal-first-format");
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        ok = db.open();
        // The first format's statements, as its writer ran them.
        const char* const setup[] = {
            "PRAGMA journal_mode=WAL",
            "CREATE TABLE IF NOT EXISTS alerts ("
            " id INTEGER PRIMARY KEY,"
            " received_ms INTEGER NOT NULL,"
            " utc_offset INTEGER NOT NULL,"
            " kind INTEGER NOT NULL,"
            " window TEXT NOT NULL,"
            " title TEXT NOT NULL,"
            " symbol TEXT NOT NULL,"
            " symbol_fold TEXT NOT NULL,"
            " text BLOB NOT NULL,"
            " original_length INTEGER NOT NULL)",
            "CREATE INDEX IF NOT EXISTS alerts_received ON alerts (received_ms)",
            "CREATE INDEX IF NOT EXISTS alerts_symbol ON alerts (symbol_fold)",
        };
        // After the first failure the remaining statements are skipped. They run before the
        // transaction begins because SQLite cannot switch to WAL inside one.
        for (const char* statement : setup)
            ok = ok && QSqlQuery(db).exec(QString::fromLatin1(statement));
        // One transaction for all the rows spares SQLite a commit per insert.
        ok = ok && db.transaction();
        QSqlQuery insert(db);
        ok = ok
            && insert.prepare(QStringLiteral(
                "INSERT INTO alerts (received_ms, utc_offset, kind, window, title, symbol, symbol_fold, text,"
                " original_length) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (const TJournalRecord& record : records) {
            insert.bindValue(0, QVariant::fromValue<qint64>(record.ReceivedMs));
            insert.bindValue(1, record.UtcOffsetSeconds);
            insert.bindValue(2, static_cast<int>(record.Kind));
            // A null QString would be bound as SQL NULL, which the NOT NULL columns refuse, so
            // null texts become empty ones here and below.
            insert.bindValue(3, record.WindowId.isNull() ? QStringLiteral("") : record.WindowId);
            insert.bindValue(4, record.Title.isNull() ? QStringLiteral("") : record.Title);
            insert.bindValue(5, record.Symbol.isNull() ? QStringLiteral("") : record.Symbol);
            insert.bindValue(
                6, record.Symbol.toCaseFolded().isNull() ? QStringLiteral("") : record.Symbol.toCaseFolded());
            insert.bindValue(7, record.Text.isNull() ? QByteArray("") : record.Text);
            insert.bindValue(8, QVariant::fromValue<qint64>(record.OriginalLength));
            ok = ok && insert.exec();
        }
        // Releases the prepared statement, which would otherwise still hold the connection when it
        // is closed and removed.
        insert = QSqlQuery();
        // Skipped after any failure; closing then discards the uncommitted rows.
        ok = ok && db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}
