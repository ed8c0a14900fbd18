#include "JournalWriter.h"

#include "JournalDatabase.h"

#include <QFileInfo>
#include <QLockFile>
#include <QThread>

#include <chrono>
#include <vector>

namespace {

// How often the idle writer looks at its clock.
constexpr auto PollInterval = std::chrono::milliseconds(50);

// A chunk holds this many alerts or bytes, whichever comes first: small
// enough that a batch is made of whole chunks, large enough that the alert
// path rarely starts one.
constexpr std::size_t ChunkAlerts = 1000;
constexpr std::size_t ChunkBytes = 256 * 1024;
// Chunks the writer keeps ready, their memory already touched: the alert path
// takes one without a page fault, which costs it more than the copy itself.
// Idle, a few. While alerts queue up, the writer keeps ahead of them: each
// time the alert path had to make a chunk of its own, twice as many are kept
// ready, up to a limit and never more than the queue's bound leaves room for.
// Once the writer has caught up, the rest is freed.
constexpr std::size_t ReadyChunksIdle = 4;
constexpr std::size_t ReadyChunksMost = 64;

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

TJournalChunk::TJournalChunk(std::size_t alerts, std::size_t bytes)
    : m_alerts(alerts)
{
    // Written once here, so that the pages are the process's before an alert needs them.
    m_slots.resize(alerts);
    m_slots.clear();
    m_bytes.resize(bytes);
    m_bytes.clear();
}

bool TJournalChunk::Fits(std::size_t blockBytes) const
{
    // An empty chunk takes any block, growing for one longer than its memory.
    return m_slots.empty() || (m_slots.size() < m_alerts && m_bytes.size() + blockBytes <= m_bytes.capacity());
}

void TJournalChunk::Append(const TJournalEntry& entry)
{
    // Alerts come in runs from one window: the last window named is the likely one.
    std::size_t window = m_windows.size();
    if (!m_slots.empty()) {
        const TWindow& last = m_windows[m_slots.back().Window];
        if (last.Id == entry.WindowId && last.Title == entry.Title)
            window = m_slots.back().Window;
    }
    for (std::size_t i = 0; window == m_windows.size() && i < m_windows.size(); ++i) {
        if (m_windows[i].Id == entry.WindowId && m_windows[i].Title == entry.Title)
            window = i;
    }
    if (window == m_windows.size())
        m_windows.push_back({ std::string(entry.WindowId), entry.Title.toString() });
    m_slots.push_back({ entry.ReceivedMs, entry.UtcOffsetSeconds, window, m_bytes.size(), entry.Block.size() });
    m_bytes.append(entry.Block);
}

TJournalEntry TJournalChunk::operator[](std::size_t index) const
{
    const TSlot& slot = m_slots[index];
    const TWindow& window = m_windows[slot.Window];
    return { slot.ReceivedMs, window.Id, window.Title, std::string_view(m_bytes).substr(slot.Offset, slot.Length),
        slot.UtcOffsetSeconds };
}

void TJournalChunk::Clear()
{
    m_slots.clear();
    m_bytes.clear();
    m_windows.clear();
}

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
    m_chunkAlerts = std::min(ChunkAlerts, m_options.BatchMaxAlerts);
    m_readyTarget = ReadyChunksIdle;
}

bool TJournalWriter::ReadyChunksLowLocked() const
{
    return m_readyChunks.size() * 2 < m_readyTarget;
}

void TJournalWriter::KeepChunksReady()
{
    std::size_t missing = 0;
    std::vector<TJournalChunk> surplus;
    {
        const std::lock_guard lock(m_mutex);
        if (m_queuedAlerts == 0)
            m_readyTarget = ReadyChunksIdle;
        else if (std::exchange(m_chunkMadeOnAlertPath, false))
            m_readyTarget = std::min(m_readyTarget * 2, ReadyChunksMost);
        const std::size_t room = (m_options.QueueBound - std::min(m_queuedAlerts, m_options.QueueBound)) / m_chunkAlerts;
        const std::size_t wanted = std::min(m_readyTarget, room + 1);
        if (m_readyChunks.size() < wanted) {
            missing = wanted - m_readyChunks.size();
        } else if (m_queuedAlerts == 0) {
            // Caught up: what a burst needed beyond the idle few goes back.
            const auto keep = m_readyChunks.begin() + static_cast<std::ptrdiff_t>(wanted);
            surplus.assign(std::make_move_iterator(keep), std::make_move_iterator(m_readyChunks.end()));
            m_readyChunks.erase(keep, m_readyChunks.end());
        }
    }
    if (missing == 0)
        return;
    std::vector<TJournalChunk> made;
    made.reserve(missing);
    for (std::size_t i = 0; i < missing; ++i)
        made.emplace_back(m_chunkAlerts, ChunkBytes);
    const std::lock_guard lock(m_mutex);
    for (TJournalChunk& chunk : made)
        m_readyChunks.push_back(std::move(chunk));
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
    // The SQL driver's plugin is loaded here, on the opening thread, not first
    // on the writer's: Qt keeps the plugin's objects with the thread that
    // loaded it, and the Windows build failed at the writer thread's end.
    JournalDatabase::LoadSqlDriver(writer->m_connectionName + QStringLiteral("-driver"));
    std::promise<QString> opened;
    std::future<QString> result = opened.get_future();
    TJournalWriter* raw = writer.get();
    // A thread of Qt's own: the writer's SQL connection lives on it, and Qt
    // then has no foreign thread to adopt and clean up behind it.
    writer->m_thread.reset(QThread::create([raw, &opened] { raw->Run(&opened); }));
    writer->m_thread->setObjectName(QStringLiteral("Alert journal"));
    writer->m_thread->start();
    const QString failure = result.get();
    if (!failure.isEmpty()) {
        writer->m_thread->wait();
        *error = failure;
        return nullptr;
    }
    return writer;
}

TJournalWriter::~TJournalWriter()
{
    if (m_thread) {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread->wait();
    }
}

bool TJournalWriter::Push(const TJournalEntry& entry)
{
    bool firstDropped = false;
    bool kept = false;
    bool wake = false;
    {
        const std::lock_guard lock(m_mutex);
        ++m_pushed;
        kept = m_queuedAlerts < m_options.QueueBound;
        if (kept) {
            if (m_queuedAlerts == 0)
                m_oldestQueuedAt = m_options.Monotonic();
            if (m_queue.empty() || !m_queue.back().Fits(entry.Block.size())) {
                if (m_readyChunks.empty()) {
                    m_chunkMadeOnAlertPath = true;
                    m_queue.emplace_back(m_chunkAlerts, ChunkBytes);
                } else {
                    m_queue.push_back(std::move(m_readyChunks.back()));
                    m_readyChunks.pop_back();
                    wake = ReadyChunksLowLocked();
                }
            }
            m_queue.back().Append(entry);
            // The writer is woken as the queue reaches a batch, or to make
            // chunks; beyond that it is busy or about to look, and waking it
            // again costs the alert path for nothing.
            wake = ++m_queuedAlerts == m_options.BatchMaxAlerts || wake;
            if (!wake)
                return true;
        } else {
            if (m_lost.Count++ == 0) {
                m_lost.FirstMs = entry.ReceivedMs;
                m_lost.FirstOffsetSeconds = entry.UtcOffsetSeconds;
                firstDropped = true;
            }
            m_lost.LastMs = entry.ReceivedMs;
            m_lost.LastOffsetSeconds = entry.UtcOffsetSeconds;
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
    if (m_queuedAlerts == 0)
        return m_lost.Count > 0 && m_flushWanted;
    return m_flushWanted || m_queuedAlerts >= m_options.BatchMaxAlerts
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
    // Kept from batch to batch, so that a batch does not map and unmap its memory anew.
    std::vector<TJournalRecord> records;
    for (;;) {
        KeepChunksReady();
        std::vector<TJournalChunk> batch;
        std::size_t batchAlerts = 0;
        TLostRun lost;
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
                if (retentionDue || batchDue || ReadyChunksLowLocked())
                    break;
                m_wake.wait_for(lock, PollInterval);
            }
            if (!retentionDue && !batchDue)
                continue; // only chunks to make
            if (batchDue) {
                // Whole chunks; a batch is larger than the most by less than a chunk.
                while (!m_queue.empty() && batchAlerts < m_options.BatchMaxAlerts) {
                    batchAlerts += m_queue.front().Size();
                    batch.push_back(std::move(m_queue.front()));
                    m_queue.pop_front();
                }
                m_queuedAlerts -= batchAlerts;
                if (m_queuedAlerts > 0)
                    m_oldestQueuedAt = m_options.Monotonic();
            }
            // The mark follows the alerts queued before the run of lost ones.
            if (batchDue && m_queue.empty()) {
                lost = std::exchange(m_lost, {});
                m_flushWanted = false;
            }
            request = m_request;
            stopping = m_stop;
        }

        if (batchAlerts > 0 || lost.Count > 0) {
            if (m_options.BeforeBatch)
                m_options.BeforeBatch();
            records.clear();
            // A batch takes long enough for the alert path to use up the ready
            // chunks: the writer keeps them topped up as it goes.
            for (const TJournalChunk& chunk : batch) {
                for (std::size_t i = 0; i < chunk.Size(); ++i)
                    records.push_back(MakeJournalRecord(chunk[i]));
                KeepChunksReady();
            }
            if (lost.Count > 0)
                records.push_back(MakeNotRecordedMark(
                    lost.Count, lost.FirstMs, lost.FirstOffsetSeconds, lost.LastMs, lost.LastOffsetSeconds));
            if (JournalDatabase::InsertBatch(db, records, &error, [this] { KeepChunksReady(); })) {
                m_written.fetch_add(batchAlerts);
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

        for (TJournalChunk& chunk : batch)
            chunk.Clear();
        {
            const std::lock_guard lock(m_mutex);
            m_settled += batchAlerts + lost.Count;
            for (TJournalChunk& chunk : batch) {
                if (chunk.ByteCapacity() <= ChunkBytes)
                    m_readyChunks.push_back(std::move(chunk));
            }
            if (request != TRequest::None) {
                m_request = TRequest::None;
                m_requestOk = requestOk;
                ++m_requestsDone;
            }
            if (stopping && m_queuedAlerts == 0 && m_lost.Count == 0) {
                m_done.notify_all();
                break;
            }
        }
        m_done.notify_all();
    }
    db = QSqlDatabase();
    JournalDatabase::Close(m_connectionName);
}
