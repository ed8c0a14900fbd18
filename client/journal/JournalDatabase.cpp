#include "JournalDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace JournalDatabase {

namespace {

constexpr int BusyTimeoutMs = 2000;
constexpr int RetentionChunk = 20000;
constexpr int ForEachPage = 2000;
constexpr std::int64_t DayMs = 24LL * 60 * 60 * 1000;

const char* const Columns = "id, received_ms, utc_offset, kind, window, title, symbol, text, original_length";

bool Exec(QSqlDatabase& db, const QString& statement, QString* error)
{
    QSqlQuery query(db);
    if (query.exec(statement))
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

// Qt binds a null QString as NULL; the columns hold text, empty when there is none.
QString NotNull(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

QString Fold(const QString& text)
{
    return text.toCaseFolded();
}

// The query text percent-encoded as the server may send it, so that "new high"
// also finds "new%20high".
QString PercentEncoded(const QString& text)
{
    QString encoded;
    for (const char byte : text.toUtf8()) {
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            encoded += QLatin1Char(static_cast<char>(c));
        else
            encoded += QStringLiteral("%%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
    }
    return encoded;
}

// LIKE with "\" as its escape: the user's text matches literally.
QString LikeEscaped(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return escaped;
}

struct TWhere {
    QString Clause;
    QVariantList Values;
};

TWhere WhereOf(const TJournalFilter& filter, std::int64_t beforeId)
{
    QStringList parts;
    TWhere where;
    if (beforeId > 0) {
        parts << QStringLiteral("id < ?");
        where.Values << QVariant::fromValue<qint64>(beforeId);
    }
    if (!filter.SymbolPrefix.isEmpty()) {
        // A range on the folded symbol, which its index serves.
        parts << QStringLiteral("symbol_fold >= ? AND symbol_fold < ?");
        const QString prefix = Fold(filter.SymbolPrefix);
        where.Values << prefix << QString(prefix + QChar(0xFFFF));
    }
    if (!filter.WindowId.isEmpty()) {
        parts << QStringLiteral("window = ?");
        where.Values << filter.WindowId;
    }
    if (filter.FromMs) {
        parts << QStringLiteral("received_ms >= ?");
        where.Values << QVariant::fromValue<qint64>(*filter.FromMs);
    }
    if (filter.ToMs) {
        parts << QStringLiteral("received_ms < ?");
        where.Values << QVariant::fromValue<qint64>(*filter.ToMs);
    }
    if (!filter.Text.isEmpty()) {
        parts << QStringLiteral("(CAST(text AS TEXT) LIKE ? ESCAPE '\\' OR CAST(text AS TEXT) LIKE ? ESCAPE '\\')");
        where.Values << QString(u'%' + LikeEscaped(filter.Text) + u'%')
                     << QString(u'%' + LikeEscaped(PercentEncoded(filter.Text)) + u'%');
    }
    if (!parts.isEmpty())
        where.Clause = QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
    return where;
}

TJournalRecord RecordOf(const QSqlQuery& query)
{
    TJournalRecord record;
    record.Id = query.value(0).toLongLong();
    record.ReceivedMs = query.value(1).toLongLong();
    record.UtcOffsetSeconds = query.value(2).toInt();
    record.Kind = static_cast<TJournalRecordKind>(query.value(3).toInt());
    record.WindowId = query.value(4).toString();
    record.Title = query.value(5).toString();
    record.Symbol = query.value(6).toString();
    record.Text = query.value(7).toByteArray();
    record.OriginalLength = query.value(8).toLongLong();
    return record;
}

std::int64_t Scalar(QSqlDatabase& db, const QString& statement)
{
    QSqlQuery query(db);
    if (query.exec(statement) && query.next())
        return query.value(0).toLongLong();
    return 0;
}

// Creates the folder and the file readable by the user only before SQLite
// opens it; SQLite gives its -wal and -shm files the same permissions.
bool PrepareFile(const QString& path, QString* error)
{
    if (!MakeFolder(path, error))
        return false;
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("cannot create the file: %1").arg(file.errorString());
            return false;
        }
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

} // namespace

bool MakeFolder(const QString& path, QString* error)
{
    const QDir folder = QFileInfo(path).absoluteDir();
    if (folder.exists())
        return true;
    if (!folder.mkpath(QStringLiteral("."))) {
        *error = QStringLiteral("cannot create the folder %1").arg(folder.absolutePath());
        return false;
    }
    QFile::setPermissions(folder.absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

QSqlDatabase Open(const QString& connectionName, const QString& path, bool existingOnly, QString* error)
{
    QString reason;
    QSqlDatabase db;
    const auto fail = [&] {
        if (db.isValid())
            db.close();
        db = QSqlDatabase();
        if (QSqlDatabase::contains(connectionName))
            QSqlDatabase::removeDatabase(connectionName);
        if (error)
            *error = reason;
        return QSqlDatabase();
    };
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        reason = QStringLiteral("the SQLite driver of Qt SQL is missing");
        return fail();
    }
    if (existingOnly && !QFileInfo::exists(path)) {
        reason = QStringLiteral("there is no journal at %1").arg(path);
        return fail();
    }
    if (!existingOnly && !PrepareFile(path, &reason))
        return fail();

    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
    if (!db.open()) {
        reason = db.lastError().text();
        return fail();
    }
    // The first statement reads the file's header: a damaged file fails here.
    if (!Exec(db, QStringLiteral("PRAGMA schema_version"), &reason))
        return fail();
    if (existingOnly)
        return db;
    // WAL: readers (the History window, an export) never wait for the writer,
    // and a killed writer loses at most its open transaction. NORMAL syncs at
    // checkpoints only, which keeps the database whole on a crash of the program.
    const char* const setup[] = {
        "PRAGMA journal_mode=WAL",
        "PRAGMA synchronous=NORMAL",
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
    for (const char* statement : setup) {
        if (!Exec(db, QString::fromLatin1(statement), &reason))
            return fail();
    }
    QSqlQuery mode(db);
    if (!mode.exec(QStringLiteral("PRAGMA journal_mode")) || !mode.next()
        || mode.value(0).toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0) {
        reason = QStringLiteral("the file cannot be put in WAL mode");
        mode = QSqlQuery();
        return fail();
    }
    return db;
}

void LoadSqlDriver(const QString& connectionName)
{
    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    QSqlDatabase::removeDatabase(connectionName);
}

void Close(const QString& connectionName)
{
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

bool InsertBatch(QSqlDatabase& db, const std::vector<TJournalRecord>& records, QString* error,
    const std::function<void()>& between)
{
    if (records.empty())
        return true;
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    {
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral(
            "INSERT INTO alerts (received_ms, utc_offset, kind, window, title, symbol, symbol_fold, text,"
            " original_length) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        std::size_t inserted = 0;
        for (const TJournalRecord& record : records) {
            if (between && inserted++ % InsertPace == InsertPace - 1)
                between();
            insert.bindValue(0, QVariant::fromValue<qint64>(record.ReceivedMs));
            insert.bindValue(1, record.UtcOffsetSeconds);
            insert.bindValue(2, static_cast<int>(record.Kind));
            insert.bindValue(3, NotNull(record.WindowId));
            insert.bindValue(4, NotNull(record.Title));
            insert.bindValue(5, NotNull(record.Symbol));
            insert.bindValue(6, NotNull(Fold(record.Symbol)));
            // Bytes as received; never NULL, which an empty QByteArray would bind as.
            insert.bindValue(7, record.Text.isNull() ? QByteArray("") : record.Text);
            insert.bindValue(8, QVariant::fromValue<qint64>(record.OriginalLength));
            if (!insert.exec()) {
                *error = insert.lastError().text();
                insert = QSqlQuery();
                db.rollback();
                return false;
            }
        }
    }
    if (!db.commit()) {
        *error = db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}

std::int64_t UsedBytes(QSqlDatabase& db)
{
    const std::int64_t pages = Scalar(db, QStringLiteral("PRAGMA page_count"))
        - Scalar(db, QStringLiteral("PRAGMA freelist_count"));
    return pages * Scalar(db, QStringLiteral("PRAGMA page_size"));
}

void ApplyRetention(QSqlDatabase& db, std::int64_t nowMs, int maxAgeDays, std::int64_t maxBytes)
{
    const std::int64_t oldest = nowMs - static_cast<std::int64_t>(maxAgeDays) * DayMs;
    for (;;) {
        QSqlQuery remove(db);
        remove.prepare(QStringLiteral(
            "DELETE FROM alerts WHERE id IN (SELECT id FROM alerts WHERE received_ms < ? ORDER BY id LIMIT ?)"));
        remove.addBindValue(QVariant::fromValue<qint64>(oldest));
        remove.addBindValue(RetentionChunk);
        if (!remove.exec() || remove.numRowsAffected() < RetentionChunk)
            break;
    }
    // Over the size: the oldest records go, in chunks sized by the average
    // record, until the pages in use fit.
    for (int round = 0; round < 10000; ++round) {
        const std::int64_t used = UsedBytes(db);
        if (used <= maxBytes)
            break;
        const std::int64_t count = Scalar(db, QStringLiteral("SELECT COUNT(*) FROM alerts"));
        if (count == 0)
            break;
        const std::int64_t perRecord = std::max<std::int64_t>(1, used / count);
        const std::int64_t excess = (used - maxBytes) / perRecord + 1;
        QSqlQuery remove(db);
        remove.prepare(
            QStringLiteral("DELETE FROM alerts WHERE id IN (SELECT id FROM alerts ORDER BY id LIMIT ?)"));
        remove.addBindValue(QVariant::fromValue<qint64>(std::min<std::int64_t>(excess, RetentionChunk)));
        if (!remove.exec() || remove.numRowsAffected() <= 0)
            break;
    }
}

bool ClearAll(QSqlDatabase& db, QString* error)
{
    return Exec(db, QStringLiteral("DELETE FROM alerts"), error);
}

std::vector<TJournalRecord> Select(QSqlDatabase& db, const TJournalFilter& filter, std::int64_t beforeId, int limit)
{
    const TWhere where = WhereOf(filter, beforeId);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM alerts%2 ORDER BY id DESC LIMIT %3")
                      .arg(QString::fromLatin1(Columns), where.Clause)
                      .arg(limit));
    for (const QVariant& value : where.Values)
        query.addBindValue(value);
    std::vector<TJournalRecord> records;
    if (!query.exec())
        return records;
    while (query.next())
        records.push_back(RecordOf(query));
    return records;
}

std::int64_t Count(QSqlDatabase& db, const TJournalFilter& filter)
{
    const TWhere where = WhereOf(filter, 0);
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM alerts") + where.Clause);
    for (const QVariant& value : where.Values)
        query.addBindValue(value);
    if (query.exec() && query.next())
        return query.value(0).toLongLong();
    return 0;
}

std::int64_t ForEach(
    QSqlDatabase& db, const TJournalFilter& filter, const std::function<bool(const TJournalRecord&)>& visit)
{
    std::int64_t visited = 0;
    std::int64_t beforeId = 0;
    for (;;) {
        const std::vector<TJournalRecord> page = Select(db, filter, beforeId, ForEachPage);
        for (const TJournalRecord& record : page) {
            ++visited;
            if (!visit(record))
                return visited;
        }
        if (page.size() < static_cast<std::size_t>(ForEachPage))
            return visited;
        beforeId = page.back().Id;
    }
}

} // namespace JournalDatabase
