#include "JournalWriter.h"

#include "JournalDatabase.h"
#include "JournalPack.h"
#include "SystemText.h"

#include <QFileInfo>
#include <QLockFile>
#include <QThread>

#include <QSqlError>

#include <chrono>
#include <limits>
#include <optional>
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

constexpr std::size_t MarkSlot = std::numeric_limits<std::size_t>::max();

bool TJournalChunk::Fits(std::size_t blockBytes) const
{
    // An empty chunk takes any block, growing for one longer than its memory.
    return m_slots.empty()
        || (m_slots.size() < m_alerts && m_bytes.size() + blockBytes <= m_bytes.capacity());
}

void TJournalChunk::Append(const TJournalEntry& entry)
{
    // Alerts come in runs from one window: the last window named is the likely one.
    std::size_t window = m_windows.size();
    if (!m_slots.empty() && m_slots.back().Window != MarkSlot) {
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
    m_slots.push_back(
        { entry.ReceivedMs, entry.UtcOffsetSeconds, window, m_bytes.size(), entry.Block.size() });
    m_bytes.append(entry.Block);
}

void TJournalChunk::AppendMark(const TJournalLostRun& run)
{
    m_slots.push_back({ run.LastMs, run.LastOffsetSeconds, MarkSlot, m_marks.size(), 0 });
    m_marks.push_back(run);
    m_lostInMarks += run.Count;
}

const TJournalLostRun* TJournalChunk::MarkAt(std::size_t index) const
{
    const TSlot& slot = m_slots[index];
    return slot.Window == MarkSlot ? &m_marks[slot.Offset] : nullptr;
}

TJournalEntry TJournalChunk::operator[](std::size_t index) const
{
    const TSlot& slot = m_slots[index];
    const TWindow& window = m_windows[slot.Window];
    return { slot.ReceivedMs, window.Id, window.Title,
        std::string_view(m_bytes).substr(slot.Offset, slot.Length), slot.UtcOffsetSeconds };
}

void TJournalChunk::Clear()
{
    m_slots.clear();
    m_bytes.clear();
    m_windows.clear();
    m_marks.clear();
    m_lostInMarks = 0;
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
        m_options.Log = [](const std::string&) {};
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
        const std::size_t room
            = (m_options.QueueBound - std::min(m_queuedAlerts, m_options.QueueBound)) / m_chunkAlerts;
        const std::size_t wanted = std::min(m_readyTarget, room + 1);
        if (m_readyChunks.size() < wanted) {
            missing = wanted - m_readyChunks.size();
        } else if (m_queuedAlerts == 0) {
            // Caught up: what a burst needed beyond the idle few goes back.
            const auto keep = m_readyChunks.begin() + static_cast<std::ptrdiff_t>(wanted);
            surplus.reserve(m_readyChunks.size() - wanted);
            for (auto it = keep; it != m_readyChunks.end(); ++it)
                surplus.push_back(std::move(*it));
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
            if (m_lost.Count > 0) {
                // The run of lost alerts ends here: its mark goes where it happened.
                m_queue.back().AppendMark(std::exchange(m_lost, {}));
                ++m_queuedAlerts;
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
        m_options.Log(
            "Alert journal: the disk cannot keep up; alerts are not recorded until the journal catches "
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

void TJournalWriter::StartClear(
    std::function<void(std::int64_t, std::int64_t)> progress, std::function<void(bool)> finished)
{
    {
        const std::lock_guard lock(m_mutex);
        m_clearRequests.push_back({ std::move(progress), std::move(finished) });
    }
    m_wake.notify_one();
}

bool TJournalWriter::Clear(int timeoutMs)
{
    auto result = std::make_shared<std::promise<bool>>();
    std::future<bool> done = result->get_future();
    StartClear({}, [result](bool ok) { result->set_value(ok); });
    return done.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready && done.get();
}

bool TJournalWriter::ApplyRetentionNow(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    const std::uint64_t target = ++m_retentionWanted;
    m_wake.notify_one();
    return m_done.wait_for(
        lock, std::chrono::milliseconds(timeoutMs), [&] { return m_retentionDone >= target; });
}

bool TJournalWriter::DueLocked(std::int64_t now) const
{
    if (m_stop || !m_clearRequests.empty())
        return true;
    if (m_queuedAlerts == 0)
        return m_lost.Count > 0 && m_flushWanted;
    return m_flushWanted || m_queuedAlerts >= m_options.BatchMaxAlerts
        || now - m_oldestQueuedAt >= m_options.BatchIntervalMs;
}

bool TJournalWriter::WriteBatch(
    QSqlDatabase& db, std::vector<TJournalChunk>& batch, const TJournalLostRun& lost, QString* error)
{
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    std::int64_t id = m_nextChunkId;
    // Kept from batch to batch, so that its buffers are not mapped anew each time.
    TJournalPackBuilder& pack = m_pack;
    std::vector<std::size_t> windows;
    const auto addMark = [&pack](const TJournalLostRun& run) {
        const TJournalRecord mark = MakeNotRecordedMark(
            run.Count, run.FirstMs, run.FirstOffsetSeconds, run.LastMs, run.LastOffsetSeconds);
        pack.AddMark(run.LastMs, run.LastOffsetSeconds, run.FirstMs,
            std::string_view(mark.Text.constData(), static_cast<std::size_t>(mark.Text.size())));
    };
    bool ok = true;
    for (std::size_t c = 0; ok && c <= batch.size(); ++c) {
        pack.Clear();
        if (c < batch.size()) {
            const TJournalChunk& chunk = batch[c];
            // Each window of the chunk is converted once, when its first alert comes.
            constexpr std::size_t Unseen = std::numeric_limits<std::size_t>::max();
            windows.assign(chunk.WindowCount(), Unseen);
            for (std::size_t i = 0; i < chunk.Size(); ++i) {
                if (const TJournalLostRun* run = chunk.MarkAt(i)) {
                    addMark(*run);
                    continue;
                }
                const TJournalEntry entry = chunk[i];
                std::size_t& window = windows[chunk.WindowOf(i)];
                if (window == Unseen)
                    window = pack.AddWindow(FromSystemText(entry.WindowId), entry.Title.toString());
                const std::string_view line = JournalKeyValueLine(entry.Block);
                const std::string_view kept = line.substr(0, JournalTextCap);
                pack.AddAlert(window, entry.ReceivedMs, entry.UtcOffsetSeconds, kept,
                    kept.size() < line.size() ? static_cast<std::int64_t>(line.size()) : 0);
            }
        }
        // The mark of a run that ended as the queue emptied follows the batch's alerts.
        if (lost.Count > 0 && c + 1 == std::max<std::size_t>(batch.size(), 1))
            addMark(lost);
        if (!pack.Empty())
            ok = JournalDatabase::InsertChunk(db, id++, pack, error);
        KeepChunksReady();
    }
    if (!ok || !db.commit()) {
        if (ok)
            *error = db.lastError().text();
        db.rollback();
        return false;
    }
    m_nextChunkId = id;
    return true;
}

void TJournalWriter::Run(std::promise<QString>* opened)
{
    QString error;
    QSqlDatabase db = JournalDatabase::Open(m_connectionName, m_options.Path, false, &error);
    if (!db.isValid()) {
        opened->set_value(error);
        return;
    }
    m_nextChunkId = JournalDatabase::NextChunkId(db);
    opened->set_value(QString());

    // Retention runs first thing, then at its interval, and whenever the file
    // has outgrown its limit; a step at a time, between batches.
    std::int64_t lastRetention = m_options.Monotonic() - m_options.RetentionIntervalMs;
    bool retaining = false;
    std::uint64_t retentionTarget = 0;
    // The Clear History in progress: the newest chunk it removes, how far it is.
    std::optional<TClearRequest> clearing;
    std::int64_t clearLast = 0;
    std::int64_t clearRemoved = 0;
    std::int64_t clearTotal = 0;
    bool writeFailed = false;
    for (;;) {
        KeepChunksReady();
        std::vector<TJournalChunk> batch;
        std::size_t batchSlots = 0;
        std::uint64_t represented = 0;
        TJournalLostRun lost;
        bool stopping = false;
        bool retentionDue = false;
        std::optional<TClearRequest> clearRequest;
        {
            std::unique_lock lock(m_mutex);
            bool batchDue = false;
            for (;;) {
                const std::int64_t now = m_options.Monotonic();
                retentionDue = now - lastRetention >= m_options.RetentionIntervalMs;
                batchDue = DueLocked(now);
                if (retentionDue || batchDue || ReadyChunksLowLocked() || retaining || clearing
                    || m_retentionWanted > retentionTarget)
                    break;
                m_wake.wait_for(lock, PollInterval);
            }
            if (batchDue) {
                // Whole chunks; a batch is larger than the most by less than a chunk.
                while (!m_queue.empty() && batchSlots < m_options.BatchMaxAlerts) {
                    batchSlots += m_queue.front().Size();
                    represented += m_queue.front().Represented();
                    batch.push_back(std::move(m_queue.front()));
                    m_queue.pop_front();
                }
                m_queuedAlerts -= batchSlots;
                if (m_queuedAlerts > 0)
                    m_oldestQueuedAt = m_options.Monotonic();
                // A run of lost alerts with nothing queued after it ends with this batch.
                if (m_queue.empty()) {
                    lost = std::exchange(m_lost, {});
                    m_flushWanted = false;
                }
            }
            if (!clearing && !m_clearRequests.empty()) {
                clearRequest = std::move(m_clearRequests.front());
                m_clearRequests.pop_front();
            }
            if (m_retentionWanted > retentionTarget) {
                retentionTarget = m_retentionWanted;
                retentionDue = true;
            }
            stopping = m_stop;
        }

        if (!batch.empty() || lost.Count > 0) {
            if (m_options.BeforeBatch)
                m_options.BeforeBatch();
            if (WriteBatch(db, batch, lost, &error)) {
                for (const TJournalChunk& chunk : batch)
                    m_written.fetch_add(chunk.Alerts());
                m_batches.fetch_add(1);
                writeFailed = false;
                // Over its size, the file is cut back before it grows further.
                retaining = retaining || JournalDatabase::FileBytes(db) > m_options.MaxBytes;
            } else if (!writeFailed) {
                // Once per run of failures: a full disk would otherwise flood the log.
                m_options.Log("Alert journal: alerts could not be written: " + error.toStdString());
                writeFailed = true;
            }
        }

        if (clearRequest) {
            clearing = std::move(clearRequest);
            clearLast = JournalDatabase::LastChunkId(db);
            clearRemoved = 0;
            clearTotal = JournalDatabase::ChunkCount(db);
        }
        if (retentionDue) {
            retaining = true;
            lastRetention = m_options.Monotonic();
        }
        if (stopping) {
            if (clearing && clearing->Finished)
                clearing->Finished(false);
            clearing.reset();
        } else if (clearing) {
            const bool more
                = JournalDatabase::ClearStep(db, clearLast, &clearRemoved, m_options.RetentionStepMs);
            if (clearing->Progress)
                clearing->Progress(clearRemoved, std::max(clearRemoved, clearTotal));
            if (!more) {
                const bool ok
                    = JournalDatabase::ChunkCount(db) == 0 || JournalDatabase::LastChunkId(db) > clearLast;
                if (clearing->Finished)
                    clearing->Finished(ok);
                clearing.reset();
            }
        } else if (retaining) {
            const std::int64_t days = m_options.MaxAgeDays;
            const std::int64_t stepStart = m_options.Monotonic();
            retaining = JournalDatabase::RetentionStep(db,
                { m_options.WallClock() - days * 24 * 3600 * 1000, m_options.MaxBytes },
                m_options.RetentionStepMs);
            m_retentionSteps.fetch_add(1);
            m_longestRetentionStepMs
                = std::max(m_longestRetentionStepMs.load(), m_options.Monotonic() - stepStart);
        }

        for (TJournalChunk& chunk : batch)
            chunk.Clear();
        {
            const std::lock_guard lock(m_mutex);
            m_settled += represented + lost.Count;
            for (TJournalChunk& chunk : batch) {
                if (chunk.ByteCapacity() <= ChunkBytes)
                    m_readyChunks.push_back(std::move(chunk));
            }
            if (!retaining)
                m_retentionDone = retentionTarget;
            if (stopping && m_queuedAlerts == 0 && m_lost.Count == 0) {
                // Stopping: what is left of Clear History is refused, not left waiting.
                for (TClearRequest& request : m_clearRequests) {
                    if (request.Finished)
                        request.Finished(false);
                }
                m_clearRequests.clear();
                m_done.notify_all();
                break;
            }
        }
        m_done.notify_all();
    }
    db = QSqlDatabase();
    JournalDatabase::Close(m_connectionName);
}
