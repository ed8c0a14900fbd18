#pragma once

#include "JournalPack.h"
#include "JournalRecord.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

class QLockFile;
class QSqlDatabase;
class QThread;

// Milliseconds on a clock; the writer takes its clocks as functions so that
// tests step time instead of waiting for it.
using TJournalClock = std::function<std::int64_t()>;

struct TJournalWriterOptions {
    QString Path;
    // A batch is written when the oldest queued alert has waited this long on
    // the monotonic clock, or when this many alerts are queued.
    std::int64_t BatchIntervalMs = 250;
    std::size_t BatchMaxAlerts = 10000;
    // Beyond this many queued alerts, further alerts are counted, not kept.
    std::size_t QueueBound = 200000;
    int MaxAgeDays = 30;
    std::int64_t MaxBytes = 1024LL * 1024 * 1024;
    // How often retention runs, on the monotonic clock (it also runs at start).
    std::int64_t RetentionIntervalMs = 10 * 60 * 1000;
    // How long one step of retention or of Clear History may take (it does at
    // least one piece of work, however small this is).
    int RetentionStepMs = 25;
    TJournalClock Monotonic;
    TJournalClock WallClock; // milliseconds since the epoch
    // Runs on the writer's thread before each batch: lets tests make the disk slow.
    std::function<void()> BeforeBatch;
    // Receives the writer's debug-log lines; called on the writer's thread or on
    // the thread that pushes.
    std::function<void(const std::string& line)> Log;
};

// A run of alerts counted and not kept while the writer could not keep up.
struct TJournalLostRun {
    std::uint64_t Count = 0;
    std::int64_t FirstMs = 0;
    int FirstOffsetSeconds = 0;
    std::int64_t LastMs = 0;
    int LastOffsetSeconds = 0;
};

// Queued alerts, packed for the alert path: the blocks side by side in one
// buffer and each window named once. A chunk is reused once written, so that
// queueing an alert copies its bytes into memory already there instead of
// allocating (and the writer's thread freeing) a string per alert.
class TJournalChunk {
public:
    TJournalChunk(std::size_t alerts, std::size_t bytes);
    // Alerts and marks.
    std::size_t Size() const { return m_slots.size(); }
    // Whether a block this long goes in without the chunk growing.
    bool Fits(std::size_t blockBytes) const;
    void Append(const TJournalEntry& entry);
    // A "not recorded" mark where the run of lost alerts ended.
    void AppendMark(const TJournalLostRun& run);
    // The mark at index, or null for an alert.
    const TJournalLostRun* MarkAt(std::size_t index) const;
    // A view into the chunk, valid until it is cleared; index holds an alert.
    TJournalEntry operator[](std::size_t index) const;
    // The windows named in the chunk, each once, and which one an alert's is.
    std::size_t WindowCount() const { return m_windows.size(); }
    std::size_t WindowOf(std::size_t index) const { return m_slots[index].Window; }
    std::size_t Alerts() const { return m_slots.size() - m_marks.size(); }
    // The alerts the chunk stands for: those it holds and those its marks count.
    std::uint64_t Represented() const { return m_slots.size() - m_marks.size() + m_lostInMarks; }
    // Empties the chunk and keeps its memory.
    void Clear();
    std::size_t ByteCapacity() const { return m_bytes.capacity(); }

private:
    struct TSlot {
        std::int64_t ReceivedMs;
        int UtcOffsetSeconds;
        std::size_t Window;
        std::size_t Offset;
        std::size_t Length;
    };
    struct TWindow {
        std::string Id;
        QString Title;
    };
    std::size_t m_alerts;
    std::vector<TSlot> m_slots;
    std::string m_bytes;
    std::vector<TWindow> m_windows;
    std::vector<TJournalLostRun> m_marks;
    std::uint64_t m_lostInMarks = 0;
};

// The journal's writer: its own thread with its own connection, fed through a
// bounded queue. Push never waits for the disk; what does not fit is counted
// and written as one "not recorded" mark where the run of lost alerts ended.
// Each chunk of queued alerts becomes one stored chunk. Retention and Clear
// History go in steps of about 25 ms between batches, and stopping never
// waits for them.
class TJournalWriter {
public:
    // Opens the file on the writer's thread; null, with the reason, when the
    // file cannot be used (damaged, locked by another copy, a read-only folder).
    static std::unique_ptr<TJournalWriter> Open(TJournalWriterOptions options, QString* error);
    // Writes what is queued, then stops the thread; retention or a Clear
    // History in progress stops where it is.
    ~TJournalWriter();
    TJournalWriter(const TJournalWriter&) = delete;
    TJournalWriter& operator=(const TJournalWriter&) = delete;

    // From the alert path: copies the alert into the queue, or counts it when
    // the queue is full (the first of a run of such alerts goes to the log).
    // Returns whether kept.
    bool Push(const TJournalEntry& entry);
    // Makes the writer look at its clock now (after a test stepped it).
    void Nudge();
    // Waits until everything queued before the call is written (or the
    // time limit passed); returns whether it was.
    bool Flush(int timeoutMs = 30000);
    // Removes every record written so far, a step at a time; progress(done,
    // total) after each step and finished(ok) at the end, on the writer's thread.
    void StartClear(std::function<void(std::int64_t done, std::int64_t total)> progress,
        std::function<void(bool ok)> finished);
    // StartClear, waiting for it.
    bool Clear(int timeoutMs = 30000);
    // Runs retention now and waits until it has finished all its steps.
    bool ApplyRetentionNow(int timeoutMs = 30000);
    // How many steps retention has taken.
    std::uint64_t RetentionSteps() const { return m_retentionSteps.load(); }
    // The longest step of retention so far, in milliseconds on the monotonic clock.
    std::int64_t LongestRetentionStepMs() const { return m_longestRetentionStepMs.load(); }

    std::uint64_t Written() const { return m_written.load(); }
    std::uint64_t Batches() const { return m_batches.load(); }
    std::uint64_t NotRecorded() const { return m_notRecordedTotal.load(); }

private:
    struct TClearRequest {
        std::function<void(std::int64_t, std::int64_t)> Progress;
        std::function<void(bool)> Finished;
    };

    explicit TJournalWriter(TJournalWriterOptions options);
    void Run(std::promise<QString>* opened);
    bool DueLocked(std::int64_t now) const;
    // Tops up the ready chunks, or frees those a burst left once the queue is empty.
    void KeepChunksReady();
    bool ReadyChunksLowLocked() const;
    // Writes the batch as stored chunks in one transaction.
    bool WriteBatch(
        QSqlDatabase& db, std::vector<TJournalChunk>& batch, const TJournalLostRun& lost, QString* error);

    TJournalWriterOptions m_options;
    QString m_connectionName;
    std::unique_ptr<QLockFile> m_lock;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<TJournalChunk> m_queue;
    std::size_t m_queuedAlerts = 0;
    std::vector<TJournalChunk> m_readyChunks; // empty, their memory touched
    std::size_t m_chunkAlerts = 0;
    std::size_t m_readyTarget = 0;
    bool m_chunkMadeOnAlertPath = false;
    std::int64_t m_oldestQueuedAt = 0;
    // The alerts counted and not kept since the last mark.
    TJournalLostRun m_lost;
    std::uint64_t m_pushed = 0; // everything pushed or counted as dropped
    std::uint64_t m_settled = 0; // of those, how many are written or marked
    std::deque<TClearRequest> m_clearRequests;
    std::uint64_t m_retentionWanted = 0;
    std::uint64_t m_retentionDone = 0;
    std::int64_t m_nextChunkId = 0; // the writer's thread's own
    TJournalPackBuilder m_pack; // the writer's thread's own
    bool m_flushWanted = false;
    bool m_stop = false;

    std::atomic<std::uint64_t> m_written { 0 };
    std::atomic<std::uint64_t> m_batches { 0 };
    std::atomic<std::uint64_t> m_notRecordedTotal { 0 };
    std::atomic<std::uint64_t> m_retentionSteps { 0 };
    std::atomic<std::int64_t> m_longestRetentionStepMs { 0 };
    std::unique_ptr<QThread> m_thread;
};
