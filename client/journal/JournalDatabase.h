#pragma once

#include "JournalRecord.h"

#include <QSqlDatabase>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class TJournalPackBuilder;

// The journal's SQLite file through Qt SQL. Every thread uses a connection of
// its own, named by the caller; a connection is used only on the thread that
// opened it.
//
// The file holds chunks of about a thousand records each (see JournalPack.h):
// "chunks" their time range and counts, "chunk_data" the compressed records,
// "chunk_windows" and "chunk_symbols" which windows and which first symbols
// (case-folded) each chunk holds, "windows" the titles of the windows seen.
// A file of the first format (one row per alert in "alerts", user_version 0)
// keeps those rows and is read in place after the chunks, until retention or
// Clear History has removed them.
namespace JournalDatabase {

// The format this program writes, in PRAGMA user_version.
inline constexpr int SchemaVersion = 1;
// The first chunk's id: the ids of records in chunks (chunk << 16 | position)
// then lie above those of the first format's rows.
inline constexpr std::int64_t FirstChunkId = std::int64_t(1) << 32;

// Opens the file. For the writer (existingOnly false) it creates the file,
// readable by the user only, in WAL mode with its tables, or brings a file of
// the first format forward; readers (existingOnly true) open a journal that
// exists and change nothing. A file of a newer format is refused with a
// message that says so, and nothing is written to it. On failure returns an
// invalid database and says why in *error, the connection already removed.
QSqlDatabase Open(const QString& connectionName, const QString& path, bool existingOnly, QString* error);
// Creates the folder of the file at path, readable by the user only, when it
// does not exist; false, with the reason, when it cannot.
bool MakeFolder(const QString& path, QString* error);
// Loads the SQLite driver (its plugin) on the calling thread, through a
// connection of the given name that is removed again.
void LoadSqlDriver(const QString& connectionName);
// Closes and removes the named connection; every query on it must be gone.
void Close(const QString& connectionName);

// The id the next chunk gets.
std::int64_t NextChunkId(QSqlDatabase& db);
// Stores one chunk under the given id, with its entries in the index, inside
// the caller's transaction; false with the reason when it failed.
bool InsertChunk(QSqlDatabase& db, std::int64_t chunkId, const TJournalPackBuilder& chunk, QString* error);
// Writes the records in one transaction as chunks of at most chunkRecords;
// false (and the reason) when it failed, in which case nothing is kept.
bool InsertBatch(QSqlDatabase& db, const std::vector<TJournalRecord>& records, QString* error,
    std::size_t chunkRecords = 1000);

// Retention and Clear History go a small step at a time, so that the writer's
// next batch never waits long for them. A step returns whether there is more to do.
struct TRetention {
    std::int64_t OldestMs = 0; // records older than this go
    std::int64_t MaxBytes = 0; // then the oldest ones while the file is larger
};
bool RetentionStep(QSqlDatabase& db, const TRetention& retention, int budgetMs = 25);
// Removes the records in chunks up to lastChunk and every record of the first
// format; *removed counts the chunks taken so far.
bool ClearStep(QSqlDatabase& db, std::int64_t lastChunk, std::int64_t* removed, int budgetMs = 25);
// The newest chunk's id (0 when none) and how many chunks there are.
std::int64_t LastChunkId(QSqlDatabase& db);
std::int64_t ChunkCount(QSqlDatabase& db);
// The file's size as the pages it will keep: those in use.
std::int64_t UsedBytes(QSqlDatabase& db);
// The file's size in pages, free ones included.
std::int64_t FileBytes(QSqlDatabase& db);

// The windows the journal has seen: (id, title), by id.
std::vector<std::pair<QString, QString>> Windows(QSqlDatabase& db);

// Whether the record is one the filter selects. A "not recorded" mark is
// selected by every filter whose time range its run of left-out alerts touches.
bool Selects(const TJournalFilter& filter, const TJournalRecord& record);

// Called as a search goes through the chunks: how many it has read and about
// how many there are; false stops the search.
using TScanProgress = std::function<bool(std::int64_t done, std::int64_t total)>;

// The records the filter selects, newest first, at most limit of them, all
// older than beforeId (0: from the newest). *stopped says whether progress stopped it.
std::vector<TJournalRecord> Select(QSqlDatabase& db, const TJournalFilter& filter, std::int64_t beforeId,
    int limit, const TScanProgress& progress = {}, bool* stopped = nullptr);

// How many records the filter selects, without reading them: exact when no
// filter is set, from the chunks' counts (an upper bound, *exact false) when a
// time range is; -1 when only reading would tell.
std::int64_t EstimateCount(QSqlDatabase& db, const TJournalFilter& filter, bool* exact);
// How many records the filter selects, counted (reads every chunk it may touch).
std::int64_t Count(QSqlDatabase& db, const TJournalFilter& filter);

// Every record the filter selects, newest first, page by page; the visitor
// returns false to stop. Returns the number of records visited.
std::int64_t ForEach(
    QSqlDatabase& db, const TJournalFilter& filter, const std::function<bool(const TJournalRecord&)>& visit);

} // namespace JournalDatabase
