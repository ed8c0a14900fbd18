#include "JournalFill.h"

#include "JournalDatabase.h"

#include <QDateTime>

#include <algorithm>
#include <vector>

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
    const std::function<TJournalRecord(std::int64_t index)>& make)
{
    const QString connection = QStringLiteral("journal-fill");
    bool ok = true;
    {
        QString error;
        QSqlDatabase db = JournalDatabase::Open(connection, path, false, &error);
        if (!db.isValid())
            return false;
        std::vector<TJournalRecord> batch;
        for (std::int64_t first = 0; ok && first < count; first += 10000) {
            batch.clear();
            for (std::int64_t i = first; i < std::min(count, first + 10000); ++i)
                batch.push_back(make ? make(i) : GeneratedJournalRecord(i, firstMs, stepMs));
            ok = JournalDatabase::InsertBatch(db, batch, &error);
        }
    }
    JournalDatabase::Close(connection);
    return ok;
}
