#pragma once

#include "JournalRecord.h"

#include <QSqlDatabase>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// The journal's SQLite file through Qt SQL. Every thread uses a connection of
// its own, named by the caller; a connection is used only on the thread that
// opened it.
namespace JournalDatabase {

// Opens the file. For the writer (existingOnly false) it creates the file,
// readable by the user only, in WAL mode with the table and its indexes;
// readers (existingOnly true) open a journal that exists and change nothing. On failure returns an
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

// Writes the records in one transaction; false (and the reason) when it failed,
// in which case nothing of the batch is kept. Between every InsertPace
// records, the transaction stops for between() (the writer's other duties).
inline constexpr std::size_t InsertPace = 1000;
bool InsertBatch(QSqlDatabase& db, const std::vector<TJournalRecord>& records, QString* error,
    const std::function<void()>& between = {});

// Removes records older than maxAgeDays, then the oldest ones until the data
// takes at most maxBytes. Works in chunks, each its own transaction, so that
// readers and the writer's next batch are never held up long.
void ApplyRetention(QSqlDatabase& db, std::int64_t nowMs, int maxAgeDays, std::int64_t maxBytes);
// The bytes the records take in the file (pages in use).
std::int64_t UsedBytes(QSqlDatabase& db);
// Removes every record.
bool ClearAll(QSqlDatabase& db, QString* error);

// The records the filter selects, newest first, at most limit of them, all
// older than beforeId (0: from the newest).
std::vector<TJournalRecord> Select(
    QSqlDatabase& db, const TJournalFilter& filter, std::int64_t beforeId, int limit);
// How many records the filter selects.
std::int64_t Count(QSqlDatabase& db, const TJournalFilter& filter);

// Every record the filter selects, newest first, page by page; the visitor
// returns false to stop. Returns the number of records visited.
std::int64_t ForEach(QSqlDatabase& db, const TJournalFilter& filter,
    const std::function<bool(const TJournalRecord&)>& visit);

} // namespace JournalDatabase
