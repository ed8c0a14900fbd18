#include "JournalWriter.h"

#include "JournalDatabase.h"

#include <QFileInfo>
#include <QLockFile>

#include <chrono>
#include <vector>

namespace {

// How often the idle writer looks at its clock.
constexpr auto PollInterval = std::chrono::milliseconds(50);

std::atomic<int> ConnectionCounter { 0 };

std::int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t WallMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

TJournalWriter::TJournalWriter(TJournalWriterOptions options)
    : m_options(std::move(options))
    , m_connectionName(QStringLiteral("journal-writer-%1").arg(ConnectionCounter.fetch_add(1)))
{
    if (!m_options.Monotonic)
        m_options.Monotonic = SteadyMs;
    if (!m_options.WallClock)
        m_options.WallClock = WallMs;
    if (!m_options.Log)
        m_options.Log = [](const std::string&) { };
    m_options.BatchMaxAlerts = std::max<std::size_t>(1, m_options.BatchMaxAlerts);
    m_options.QueueBound = std::max(m_options.QueueBound, m_options.BatchMaxAlerts);
}

std::unique_ptr<TJournalWriter> TJournalWriter::Open(TJournalWriterOptions options, QString* error)
{
    std::unique_ptr<TJournalWriter> writer(new TJournalWriter(std::move(options)));
    const QString path = writer->m_options.Path;
    const QString folder = QFileInfo(path).absolutePath();
    if (!JournalDatabase::MakeFolder(path, error))
        return nullptr;
    // One copy of the program writes a journal; a second one runs without.
    writer->m_lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    if (!writer->m_lock->tryLock(0)) {
        switch (writer->m_lock->error()) {
        case QLockFile::LockFailedError:
            *error = QStringLiteral("%1 is in use by another copy of the program").arg(path);
            break;
        case QLockFile::PermissionError:
            *error = QStringLiteral("the folder %1 cannot be written").arg(folder);
            break;
        default:
            *error = QStringLiteral("%1 cannot be locked").arg(path);
            break;
        }
        return nullptr;
    }
    std::promise<QString> opened;
    std::future<QString> result = opened.get_future();
    TJournalWriter* raw = writer.get();
    writer->m_thread = std::thread([raw, &opened] { raw->Run(&opened); });
    const QString failure = result.get();
    if (!failure.isEmpty()) {
        writer->m_thread.join();
        *error = failure;
        return nullptr;
    }
    return writer;
}

TJournalWriter::~TJournalWriter()
{
    if (m_thread.joinable()) {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
}

bool TJournalWriter::Push(TJournalEntry entry)
{
    bool firstDropped = false;
    bool kept = false;
    {
        const std::lock_guard lock(m_mutex);
        ++m_pushed;
        kept = m_queue.size() < m_options.QueueBound;
        if (kept) {
            if (m_queue.empty())
                m_oldestQueuedAt = m_options.Monotonic();
            m_queue.push_back(std::move(entry));
            // The writer is woken once, as the queue reaches a batch; beyond
            // that it is busy or about to look, and waking it again costs the
            // alert path for nothing.
            if (m_queue.size() != m_options.BatchMaxAlerts)
                return true;
        } else {
            if (m_dropped++ == 0) {
                m_firstDropMs = entry.ReceivedMs;
                firstDropped = true;
            }
            m_lastDropMs = entry.ReceivedMs;
            m_notRecordedTotal.fetch_add(1);
        }
    }
    if (firstDropped)
        m_options.Log("Alert journal: the disk cannot keep up; alerts are not recorded until the journal catches "
                      "up (a mark in the journal will say how many)");
    m_wake.notify_one();
    return kept;
}

void TJournalWriter::Nudge()
{
    m_wake.notify_one();
}

bool TJournalWriter::Flush(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    const std::uint64_t target = m_pushed;
    m_flushWanted = true;
    m_wake.notify_one();
    return m_done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_settled >= target; });
}

bool TJournalWriter::Request(TRequest request, int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    const bool free = m_done.wait_for(
        lock, std::chrono::milliseconds(timeoutMs), [&] { return m_request == TRequest::None; });
    if (!free)
        return false;
    m_request = request;
    const std::uint64_t target = m_requestsDone + 1;
    m_wake.notify_one();
    const bool done = m_done.wait_for(
        lock, std::chrono::milliseconds(timeoutMs), [&] { return m_requestsDone >= target; });
    return done && m_requestOk;
}

bool TJournalWriter::Clear(int timeoutMs)
{
    return Request(TRequest::Clear, timeoutMs);
}

bool TJournalWriter::ApplyRetentionNow(int timeoutMs)
{
    return Request(TRequest::Retention, timeoutMs);
}

bool TJournalWriter::DueLocked(std::int64_t now) const
{
    if (m_stop || m_request != TRequest::None)
        return true;
    if (m_queue.empty())
        return m_dropped > 0 && m_flushWanted;
    return m_flushWanted || m_queue.size() >= m_options.BatchMaxAlerts
        || now - m_oldestQueuedAt >= m_options.BatchIntervalMs;
}

void TJournalWriter::Run(std::promise<QString>* opened)
{
    QString error;
    QSqlDatabase db = JournalDatabase::Open(m_connectionName, m_options.Path, false, &error);
    if (!db.isValid()) {
        opened->set_value(error);
        return;
    }
    opened->set_value(QString());

    // Retention runs first thing, then at its interval.
    std::int64_t lastRetention = m_options.Monotonic() - m_options.RetentionIntervalMs;
    bool writeFailed = false;
    for (;;) {
        std::deque<TJournalEntry> batch;
        std::uint64_t dropped = 0;
        std::int64_t firstDropMs = 0;
        std::int64_t lastDropMs = 0;
        TRequest request = TRequest::None;
        bool stopping = false;
        bool retentionDue = false;
        {
            std::unique_lock lock(m_mutex);
            bool batchDue = false;
            for (;;) {
                const std::int64_t now = m_options.Monotonic();
                retentionDue = now - lastRetention >= m_options.RetentionIntervalMs;
                batchDue = DueLocked(now);
                if (retentionDue || batchDue)
                    break;
                m_wake.wait_for(lock, PollInterval);
            }
            if (!batchDue) {
                // Retention alone: the queue waits for its own time.
            } else if (m_queue.size() <= m_options.BatchMaxAlerts) {
                batch.swap(m_queue);
            } else {
                const auto end = m_queue.begin() + static_cast<std::ptrdiff_t>(m_options.BatchMaxAlerts);
                batch.assign(std::make_move_iterator(m_queue.begin()), std::make_move_iterator(end));
                m_queue.erase(m_queue.begin(), end);
                m_oldestQueuedAt = m_options.Monotonic();
            }
            // The mark follows the alerts queued before the run of lost ones.
            if (batchDue && m_queue.empty()) {
                dropped = std::exchange(m_dropped, 0);
                firstDropMs = m_firstDropMs;
                lastDropMs = m_lastDropMs;
                m_flushWanted = false;
            }
            request = m_request;
            stopping = m_stop;
        }

        if (!batch.empty() || dropped > 0) {
            if (m_options.BeforeBatch)
                m_options.BeforeBatch();
            std::vector<TJournalRecord> records;
            records.reserve(batch.size() + 1);
            for (const TJournalEntry& entry : batch)
                records.push_back(MakeJournalRecord(entry));
            if (dropped > 0)
                records.push_back(MakeNotRecordedMark(dropped, firstDropMs, lastDropMs));
            if (JournalDatabase::InsertBatch(db, records, &error)) {
                m_written.fetch_add(batch.size());
                m_batches.fetch_add(1);
                writeFailed = false;
            } else if (!writeFailed) {
                // Once per run of failures: a full disk would otherwise flood the log.
                m_options.Log("Alert journal: alerts could not be written: " + error.toStdString());
                writeFailed = true;
            }
        }

        bool requestOk = true;
        if (request == TRequest::Clear)
            requestOk = JournalDatabase::ClearAll(db, &error);
        if (retentionDue || request == TRequest::Retention) {
            JournalDatabase::ApplyRetention(db, m_options.WallClock(), m_options.MaxAgeDays, m_options.MaxBytes);
            lastRetention = m_options.Monotonic();
        }

        {
            const std::lock_guard lock(m_mutex);
            m_settled += batch.size() + dropped;
            if (request != TRequest::None) {
                m_request = TRequest::None;
                m_requestOk = requestOk;
                ++m_requestsDone;
            }
            if (stopping && m_queue.empty() && m_dropped == 0) {
                m_done.notify_all();
                break;
            }
        }
        m_done.notify_all();
    }
    db = QSqlDatabase();
    JournalDatabase::Close(m_connectionName);
}
