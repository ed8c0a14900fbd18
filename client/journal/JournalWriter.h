#pragma once

#include "JournalRecord.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <future>
#include <mutex>
#include <vector>

class QLockFile;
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
    TJournalClock Monotonic;
    TJournalClock WallClock; // milliseconds since the epoch
    // Runs on the writer's thread before each batch: lets tests make the disk slow.
    std::function<void()> BeforeBatch;
    // Receives the writer's debug-log lines; called on the writer's thread or on
    // the thread that pushes.
    std::function<void(const std::string& line)> Log;
};

// Queued alerts, packed for the alert path: the blocks side by side in one
// buffer and each window named once. A chunk is reused once written, so that
// queueing an alert copies its bytes into memory already there instead of
// allocating (and the writer's thread freeing) a string per alert.
class TJournalChunk {
public:
    TJournalChunk(std::size_t alerts, std::size_t bytes);
    std::size_t Size() const { return m_slots.size(); }
    // Whether a block this long goes in without the chunk growing.
    bool Fits(std::size_t blockBytes) const;
    void Append(const TJournalEntry& entry);
    // A view into the chunk, valid until it is cleared.
    TJournalEntry operator[](std::size_t index) const;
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
};

// The journal's writer: its own thread with its own connection, fed through a
// bounded queue. Push never waits for the disk; what does not fit is counted
// and written later as one "not recorded" mark.
class TJournalWriter {
public:
    // Opens the file on the writer's thread; null, with the reason, when the
    // file cannot be used (damaged, locked by another copy, a read-only folder).
    static std::unique_ptr<TJournalWriter> Open(TJournalWriterOptions options, QString* error);
    // Writes what is queued, then stops the thread.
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
    // Removes every record, after writing what is queued; waits for it.
    bool Clear(int timeoutMs = 30000);
    // Runs retention now and waits for it.
    bool ApplyRetentionNow(int timeoutMs = 30000);

    std::uint64_t Written() const { return m_written.load(); }
    std::uint64_t Batches() const { return m_batches.load(); }
    std::uint64_t NotRecorded() const { return m_notRecordedTotal.load(); }

private:
    enum class TRequest { None, Clear, Retention };

    explicit TJournalWriter(TJournalWriterOptions options);
    void Run(std::promise<QString>* opened);
    bool DueLocked(std::int64_t now) const;
    // Tops up the ready chunks, or frees those a burst left once the queue is empty.
    void KeepChunksReady();
    bool ReadyChunksLowLocked() const;
    bool Request(TRequest request, int timeoutMs);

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
    struct TLostRun {
        std::uint64_t Count = 0;
        std::int64_t FirstMs = 0;
        int FirstOffsetSeconds = 0;
        std::int64_t LastMs = 0;
        int LastOffsetSeconds = 0;
    };
    TLostRun m_lost;
    std::uint64_t m_pushed = 0; // everything pushed or counted as dropped
    std::uint64_t m_settled = 0; // of those, how many are written or marked
    TRequest m_request = TRequest::None;
    std::uint64_t m_requestsDone = 0;
    bool m_requestOk = false;
    bool m_flushWanted = false;
    bool m_stop = false;

    std::atomic<std::uint64_t> m_written { 0 };
    std::atomic<std::uint64_t> m_batches { 0 };
    std::atomic<std::uint64_t> m_notRecordedTotal { 0 };
    std::unique_ptr<QThread> m_thread;
};
