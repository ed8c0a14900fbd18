#pragma once

#include "JournalRecord.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class QThread;

// The History window's reads: a thread with its own read connection, so that
// the GUI thread never waits for SQLite. Every request carries a generation;
// a newer one supersedes the older ones, whose scans stop at the next chunk
// and whose answers are never delivered. Answers and progress are called on
// the thread of the context object given, through its event loop.
class TJournalQueries {
public:
    explicit TJournalQueries(const QString& path);
    // Stops what runs (at its next chunk), closes the connection, ends the thread.
    ~TJournalQueries();
    TJournalQueries(const TJournalQueries&) = delete;
    TJournalQueries& operator=(const TJournalQueries&) = delete;

    // A new generation: what was asked before it is dropped.
    std::uint64_t Supersede();
    std::uint64_t Generation() const { return m_generation.load(); }

    struct TPage {
        std::vector<TJournalRecord> Records;
        bool Exhausted = false; // nothing older matches
        bool Stopped = false; // superseded or cancelled
        QString Error; // the journal could not be read
    };
    using TProgress = std::function<void(std::int64_t done, std::int64_t total)>;

    // Up to limit records older than beforeId (0: the newest) that the filter selects.
    void Page(std::uint64_t generation, const TJournalFilter& filter, std::int64_t beforeId, int limit,
        QObject* context, std::function<void(TPage)> answer, TProgress progress = {});
    // The count estimate (see JournalDatabase::EstimateCount): -1 when unknown.
    void Estimate(std::uint64_t generation, const TJournalFilter& filter, QObject* context,
        std::function<void(std::int64_t count, bool exact)> answer);
    // The windows the journal has seen: (id, title).
    void Windows(QObject* context, std::function<void(std::vector<std::pair<QString, QString>>)> answer);

    struct TExport {
        bool Ok = false;
        bool Cancelled = false;
        std::int64_t Rows = 0;
        QString Error;
    };
    // Writes the filter's records to a CSV file; CancelExport stops it.
    void Export(const TJournalFilter& filter, const QString& file, QObject* context, TProgress progress,
        std::function<void(TExport)> done);
    void CancelExport() { m_exportCancelled = true; }

private:
    // Runs work on the thread, with the connection's name.
    void Post(std::function<void()> work);

    QString m_path;
    QString m_connectionName;
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<QObject> m_worker; // lives on m_thread
    std::atomic<std::uint64_t> m_generation { 0 };
    std::atomic<bool> m_exportCancelled { false };
};
