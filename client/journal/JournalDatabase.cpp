/*
 * Keeps the journal in SQLite as packed chunks of records and reads it back newest first.
 * InsertBatch packs records and InsertChunk stores each pack with index rows for its windows and
 * symbols; Select picks candidate chunks by those rows, unpacks them and checks each record with
 * Selects. Rows of the first format stay in the table alerts, with ids below those of chunk
 * records. RetentionStep and ClearStep delete in short transactions, to be repeated while they
 * return true. Open comes before the rest, and Close needs the connection's queries and handles to
 * be gone.
 */
#include "JournalDatabase.h"

#include "JournalPack.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <limits>
#include <optional>

namespace JournalDatabase {

namespace {

// How long a statement waits for another connection's lock before it fails.
constexpr int BusyTimeoutMs = 2000;
// Records ForEach asks of Select at a time; a shorter page tells it that the end is reached.
constexpr int ForEachPage = 2000;
// The first format's rows that retention and Clear History remove at a time.
constexpr int LegacyStep = 500;

// Runs one statement that takes no values. error may be null: callers that pass null go on whether
// or not the statement worked.
bool Exec(QSqlDatabase& db, const QString& statement, QString* error)
{
    QSqlQuery query(db);
    if (query.exec(statement))
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

// Symbols are compared in this form on both sides, so the prefix "ab" finds "ABC".
QString Fold(const QString& text)
{
    return text.toCaseFolded();
}

// The query text percent-encoded as the server may send it, so that "new high"
// also finds "new%20high".
QString PercentEncoded(const QString& text)
{
    QString encoded;
    // Works on the UTF-8 bytes, so a character outside ASCII gives several escapes: "é" becomes
    // %C3%A9. Everything but ASCII letters and digits is escaped, a dot as %2E.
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
    // The backslash goes first; done later, it would double the ones the other two replacements
    // add. "5%_a" becomes "5\%\_a".
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return escaped;
}

// An SQL condition with "?" placeholders and the values for them in the same order. Whoever adds a
// placeholder must add its value at the same point.
struct TWhere {
    QString Clause;
    QVariantList Values;
};

// The first format's rows: symbol, window and text select alerts; a mark
// shows under every filter whose time range it falls in.
TWhere LegacyWhereOf(const TJournalFilter& filter, std::int64_t beforeId)
{
    // parts holds the conditions on each row, content those that marks are excused from. content
    // joins the clause last, so its values must also be added after those of id and time.
    QStringList parts;
    QStringList content;
    TWhere where;
    if (beforeId > 0) {
        parts << QStringLiteral("id < ?");
        where.Values << QVariant::fromValue<qint64>(beforeId);
    }
    if (filter.FromMs) {
        parts << QStringLiteral("received_ms >= ?");
        where.Values << QVariant::fromValue<qint64>(*filter.FromMs);
    }
    if (filter.ToMs) {
        parts << QStringLiteral("received_ms < ?");
        where.Values << QVariant::fromValue<qint64>(*filter.ToMs);
    }
    if (!filter.SymbolPrefix.isEmpty()) {
        content << QStringLiteral("symbol_fold >= ? AND symbol_fold < ?");
        // A prefix search written as a range, which an index on the column can serve: "ab" selects
        // from "ab" up to "ab" followed by U+FFFF, so "abc" is in and "ac" is out.
        const QString prefix = Fold(filter.SymbolPrefix);
        where.Values << prefix << QString(prefix + QChar(0xFFFF));
    }
    if (!filter.WindowId.isEmpty()) {
        content << QStringLiteral("window = ?");
        where.Values << filter.WindowId;
    }
    if (!filter.Text.isEmpty()) {
        content << QStringLiteral(
            "(CAST(text AS TEXT) LIKE ? ESCAPE '\\' OR CAST(text AS TEXT) LIKE ? ESCAPE '\\')");
        where.Values << QString(u'%' + LikeEscaped(filter.Text) + u'%')
                     << QString(u'%' + LikeEscaped(PercentEncoded(filter.Text)) + u'%');
    }
    // AND binds tighter than OR: without the outer parentheses, alerts that match the content
    // would pass whatever their id or time.
    if (!content.isEmpty())
        parts << QStringLiteral("(kind = 1 OR (%1))").arg(content.join(QStringLiteral(" AND ")));
    if (!parts.isEmpty())
        where.Clause = QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
    return where;
}

// LegacyRecordOf reads these by position, 0 to 8, so both must change together.
const char* const LegacyColumns
    = "id, received_ms, utc_offset, kind, window, title, symbol, text, original_length";

TJournalRecord LegacyRecordOf(const QSqlQuery& query)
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
    // These rows have no column for the start of a run of lost alerts, so a mark covers just the
    // moment it was received.
    record.LostFromMs = record.ReceivedMs;
    return record;
}

// The first column of the first row as a number. 0 stands for a failed statement and for no row as
// well.
std::int64_t Scalar(QSqlDatabase& db, const QString& statement)
{
    QSqlQuery query(db);
    if (query.exec(statement) && query.next())
        return query.value(0).toLongLong();
    return 0;
}

// Asked before a table is read, since a file may lack either kind: a new one has no alerts table,
// and one of the first format opened with existingOnly has no chunks table.
bool HasTable(QSqlDatabase& db, const char* name)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
    query.addBindValue(QString::fromLatin1(name));
    return query.exec() && query.next();
}

// ASCII letters case-blind, as the first format's LIKE matched.
bool ContainsCaseBlind(const QByteArray& text, const QByteArray& needle)
{
    // std::search finds an empty needle at begin(), which in an empty text equals end() and would
    // look like no match.
    if (needle.isEmpty())
        return true;
    // Bytes outside A to Z stay as they are, so accented letters match in their own case.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::search(text.begin(), text.end(), needle.begin(), needle.end(), [&](char a, char b) {
        return lower(a) == lower(b);
    }) != text.end();
}

// One statement prepared once and run with new values.
class TStatement {
public:
    TStatement(QSqlDatabase& db, const char* text)
        : m_query(db)
    {
        m_query.prepare(QString::fromLatin1(text));
    }
    // Binds the values in the order of the question marks, then executes. The fold over the comma
    // operator runs left to right, which keeps position in step with the values; with no values,
    // position goes unused.
    template <typename... TValues> bool Run(const TValues&... values)
    {
        [[maybe_unused]] int position = 0;
        (m_query.bindValue(position++, QVariant::fromValue(values)), ...);
        return m_query.exec();
    }
    QSqlQuery& Query() { return m_query; }

private:
    QSqlQuery m_query;
};

// Deletes a chunk's rows from the four tables that refer to it. The row in chunks goes last: while
// it is there, the retention and clearing loops can still find the chunk. The windows table is
// left alone, so a window's title outlives its chunks.
bool RemoveChunk(QSqlDatabase& db, qint64 id)
{
    for (const char* statement :
        { "DELETE FROM chunk_symbols WHERE chunk = ?", "DELETE FROM chunk_windows WHERE chunk = ?",
            "DELETE FROM chunk_data WHERE id = ?", "DELETE FROM chunks WHERE id = ?" }) {
        if (!TStatement(db, statement).Run(id))
            return false;
    }
    return true;
}

// Removes up to count of the first format's rows the statement selects; how many it removed.
int RemoveLegacy(QSqlDatabase& db, const QString& select, const QVariantList& values)
{
    QSqlQuery remove(db);
    remove.prepare(QStringLiteral("DELETE FROM alerts WHERE id IN (%1)").arg(select));
    for (const QVariant& value : values)
        remove.addBindValue(value);
    // A failed delete counts as 0 rows, which makes the callers treat the first format's rows as
    // finished for this step.
    return remove.exec() ? remove.numRowsAffected() : 0;
}

// Once the first format's rows are gone, so is their table (its indexes with it).
void DropLegacyWhenEmpty(QSqlDatabase& db)
{
    if (HasTable(db, "alerts")
        && Scalar(db, QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM alerts LIMIT 1)")) == 0)
        Exec(db, QStringLiteral("DROP TABLE alerts"), nullptr);
}

// Creates the folder and the file readable by the user only before SQLite
// opens it; SQLite gives its -wal and -shm files the same permissions.
bool PrepareFile(const QString& path, QString* error)
{
    if (!MakeFolder(path, error))
        return false;
    // An existing file must not be opened here, since WriteOnly would cut it to zero length.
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

// path names the file, not the folder. Missing parents are created too, but the permissions are
// set on the last folder alone, and a folder that already exists keeps its own. error must not be
// null.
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

// Opens the file under the given connection name. With existingOnly it is checked and otherwise
// taken as it stands; without it, folder, file, WAL mode and tables are set up where needed. On
// failure the result is an invalid database and no connection is left under that name.
QSqlDatabase Open(const QString& connectionName, const QString& path, bool existingOnly, QString* error)
{
    QString reason;
    QSqlDatabase db;
    // removeDatabase wants no QSqlDatabase object to refer to the connection any more, so db is
    // closed and replaced by an empty one first. A failure path that returned without this would
    // leave the name taken.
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
    // Connection options take effect when the connection is opened, so they must be set before
    // open().
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
    if (!db.open()) {
        reason = db.lastError().text();
        return fail();
    }
    // The first statement reads the file's header: a damaged file fails here.
    if (!Exec(db, QStringLiteral("PRAGMA schema_version"), &reason))
        return fail();
    const std::int64_t version = Scalar(db, QStringLiteral("PRAGMA user_version"));
    if (version > SchemaVersion) {
        reason = QStringLiteral(
            "%1 was written by a newer version of the program (format %2, this one knows %3); "
            "it is left as it is and nothing is recorded in it")
                     .arg(path)
                     .arg(version)
                     .arg(SchemaVersion);
        return fail();
    }
    // The steps below change the file, so an opening for reading ends here, before the switch to
    // WAL and the new tables.
    if (existingOnly)
        return db;
    // Free pages go back to the file system a step at a time (retention's
    // steps): only a file without tables yet can take that mode.
    if (Scalar(db, QStringLiteral("SELECT count(*) FROM sqlite_master")) == 0)
        Exec(db, QStringLiteral("PRAGMA auto_vacuum=INCREMENTAL"), nullptr);
    // WAL: readers (the History window, an export) never wait for the writer,
    // and a killed writer loses at most its open transaction. NORMAL syncs at
    // checkpoints only, which keeps the database whole on a crash of the
    // program. The WAL file is cut back to 4 MiB after each checkpoint.
    const char* const setup[] = {
        "PRAGMA journal_mode=WAL",
        "PRAGMA synchronous=NORMAL",
        "PRAGMA journal_size_limit=4194304",
    };
    for (const char* statement : setup) {
        if (!Exec(db, QString::fromLatin1(statement), &reason))
            return fail();
    }
    // SQLite reports no error when it cannot switch the journal mode; it answers with the mode in
    // force. That is why the mode is read back and compared.
    QSqlQuery mode(db);
    if (!mode.exec(QStringLiteral("PRAGMA journal_mode")) || !mode.next()
        || mode.value(0).toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0) {
        reason = QStringLiteral("the file cannot be put in WAL mode");
        // The query refers to the connection and has to let go of it before fail removes it.
        mode = QSqlQuery();
        return fail();
    }
    mode = QSqlQuery();
    if (version < SchemaVersion) {
        // A new file, or one of the first format, whose rows stay where they
        // are and are read after the chunks.
        const char* const tables[] = {
            "CREATE TABLE chunks (id INTEGER PRIMARY KEY, first_ms INTEGER NOT NULL, last_ms INTEGER NOT "
            "NULL,"
            " records INTEGER NOT NULL, marks INTEGER NOT NULL)",
            "CREATE TABLE chunk_data (id INTEGER PRIMARY KEY, data BLOB NOT NULL)",
            "CREATE TABLE chunk_windows (chunk INTEGER NOT NULL, window TEXT NOT NULL,"
            " PRIMARY KEY (chunk, window)) WITHOUT ROWID",
            "CREATE TABLE chunk_symbols (chunk INTEGER NOT NULL, symbol TEXT NOT NULL,"
            " PRIMARY KEY (chunk, symbol)) WITHOUT ROWID",
            "CREATE TABLE windows (id TEXT PRIMARY KEY, title TEXT NOT NULL) WITHOUT ROWID",
        };
        // The tables and the new user_version go into one transaction. If it breaks off, the old
        // number stays and the next opening creates the tables again.
        bool created = db.transaction();
        for (const char* statement : tables)
            created = created && Exec(db, QString::fromLatin1(statement), &reason);
        created = created && Exec(db, QStringLiteral("PRAGMA user_version=%1").arg(SchemaVersion), &reason);
        if (!created || !db.commit()) {
            // Exec has filled reason when a statement failed. It is still empty when the
            // transaction could not start or commit, and then the connection has the text.
            if (reason.isEmpty())
                reason = db.lastError().text();
            db.rollback();
            return fail();
        }
    }
    return db;
}

// Adding a connection makes Qt load the driver plugin; no file is opened. The handle addDatabase
// returns is gone at the end of its statement, so the name can be removed at once.
void LoadSqlDriver(const QString& connectionName)
{
    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    QSqlDatabase::removeDatabase(connectionName);
}

void Close(const QString& connectionName)
{
    {
        // The inner block ends this handle's life before removeDatabase runs. The false keeps Qt
        // from opening a connection that is closed.
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

// One past the largest id in the table, but at least FirstChunkId, so a journal without chunks
// starts there and record ids made from chunks stay above the first format's.
std::int64_t NextChunkId(QSqlDatabase& db)
{
    return std::max(FirstChunkId, LastChunkId(db) + 1);
}

std::int64_t LastChunkId(QSqlDatabase& db)
{
    // max() over an empty table is NULL, which coalesce turns into 0.
    return Scalar(db, QStringLiteral("SELECT coalesce(max(id), 0) FROM chunks"));
}

std::int64_t ChunkCount(QSqlDatabase& db)
{
    return Scalar(db, QStringLiteral("SELECT count(*) FROM chunks"));
}

// Writes one pack: time range and counts, the packed bytes, the index rows and the window titles.
// It opens no transaction, so the caller must hold one, as InsertBatch does: a failure returns
// false with the earlier rows already inserted, and the caller has to roll back.
bool InsertChunk(QSqlDatabase& db, std::int64_t chunkId, const TJournalPackBuilder& chunk, QString* error)
{
    const qint64 id = chunkId;
    const auto failed = [&](QSqlQuery& query) {
        *error = query.lastError().text();
        return false;
    };
    TStatement meta(db, "INSERT INTO chunks (id, first_ms, last_ms, records, marks) VALUES (?, ?, ?, ?, ?)");
    if (!meta.Run(id, qint64(chunk.FirstMs()), qint64(chunk.LastMs()), qint64(chunk.Records()),
            qint64(chunk.Marks())))
        return failed(meta.Query());
    TStatement data(db, "INSERT INTO chunk_data (id, data) VALUES (?, ?)");
    if (!data.Run(id, chunk.Finish()))
        return failed(data.Query());
    // CandidateChunks relies on these rows and the symbol rows below. A chunk that lacked them
    // would be missed by a window or symbol filter unless it held a mark.
    TStatement window(db, "INSERT INTO chunk_windows (chunk, window) VALUES (?, ?)");
    for (const QString& windowId : chunk.WindowIds()) {
        if (!window.Run(id, windowId))
            return failed(window.Query());
    }
    TStatement symbol(db, "INSERT INTO chunk_symbols (chunk, symbol) VALUES (?, ?)");
    for (const QString& folded : chunk.FoldedSymbols()) {
        if (!symbol.Run(id, folded))
            return failed(symbol.Query());
    }
    // This table has one row per window for the whole journal; REPLACE lets the title of the
    // latest chunk win.
    TStatement title(db, "INSERT OR REPLACE INTO windows (id, title) VALUES (?, ?)");
    for (const auto& [windowId, windowTitle] : chunk.Windows()) {
        if (!title.Run(windowId, windowTitle))
            return failed(title.Query());
    }
    return true;
}

// Stores the records, given oldest first, as one or more chunks in a single transaction, so either
// the whole batch is kept or none of it. An empty batch succeeds without touching the database.
bool InsertBatch(
    QSqlDatabase& db, const std::vector<TJournalRecord>& records, QString* error, std::size_t chunkRecords)
{
    if (records.empty())
        return true;
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    std::int64_t id = NextChunkId(db);
    TJournalPackBuilder chunk;
    bool ok = true;
    for (std::size_t i = 0; ok && i < records.size(); ++i) {
        chunk.AddRecord(records[i]);
        // A chunk is closed when it is full or the records end: 2500 records at 1000 per chunk
        // make chunks of 1000, 1000 and 500. Their ids rise in that order, which Select relies on
        // for newest first.
        if (static_cast<std::size_t>(chunk.Records()) == chunkRecords || i + 1 == records.size()) {
            ok = InsertChunk(db, id++, chunk, error);
            chunk.Clear();
        }
    }
    if (!ok || !db.commit()) {
        // When ok is false, InsertChunk has already set *error. A failed commit still needs its
        // text, fetched before the rollback can replace it.
        if (ok)
            *error = db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}

// Pages in use, without those on the free list: 1000 pages with 200 free, at 4096 bytes, give
// 3,276,800. Retention goes by this number, because a deletion lowers it at once while the file
// shrinks later.
std::int64_t UsedBytes(QSqlDatabase& db)
{
    const std::int64_t pages = Scalar(db, QStringLiteral("PRAGMA page_count"))
        - Scalar(db, QStringLiteral("PRAGMA freelist_count"));
    return pages * Scalar(db, QStringLiteral("PRAGMA page_size"));
}

std::int64_t FileBytes(QSqlDatabase& db)
{
    return Scalar(db, QStringLiteral("PRAGMA page_count")) * Scalar(db, QStringLiteral("PRAGMA page_size"));
}

namespace {

// A step's work, piece by piece: at least one piece, then more while the
// budget lasts; whether work was left over.
class TBudget {
public:
    explicit TBudget(int budgetMs)
        : m_budgetMs(budgetMs)
    {
        m_timer.start();
    }
    // Whether another piece may go; if not, there is more to do.
    bool Allows()
    {
        // The first piece passes even with a budget of 0, so repeated steps get somewhere. Time is
        // checked between pieces, so a step can overrun by the length of one piece. After a
        // refusal More() stays true, and the loops test it before they look for more work.
        if (m_pieces++ > 0 && m_timer.elapsed() >= m_budgetMs) {
            m_more = true;
            return false;
        }
        return true;
    }
    bool More() const { return m_more; }

private:
    QElapsedTimer m_timer;
    int m_budgetMs;
    int m_pieces = 0;
    bool m_more = false;
};

// Runs the statement for a single id. The result is empty for no row, for a failure and for NULL,
// which min() gives on an empty table.
std::optional<qint64> FirstId(TStatement& statement, const std::optional<qint64>& value = {})
{
    const bool ran = value ? statement.Run(*value) : statement.Run();
    std::optional<qint64> id;
    if (ran && statement.Query().next() && !statement.Query().value(0).isNull())
        id = statement.Query().value(0).toLongLong();
    // Resets the statement, so that it holds no open cursor during the deletions that follow and
    // can be run again.
    statement.Query().finish();
    return id;
}

// Gives free pages back to the file system while the budget lasts.
void GiveBackPages(QSqlDatabase& db, TBudget& budget)
{
    if (Scalar(db, QStringLiteral("PRAGMA auto_vacuum")) != 2)
        return;
    // Up to 128 pages a round. The free list is tested before the budget, so an empty one does not
    // count as work left over.
    while (Scalar(db, QStringLiteral("PRAGMA freelist_count")) > 0 && budget.Allows())
        Exec(db, QStringLiteral("PRAGMA incremental_vacuum(128)"), nullptr);
}

// Ends one step of retention or clearing: once the deletions are done, the
// freed pages go back while the budget lasts; then the step is committed.
// True while work is left.
bool FinishStep(QSqlDatabase& db, TBudget& budget)
{
    if (!budget.More())
        GiveBackPages(db, budget);
    // A failed commit undoes the step and reports no work left, so a caller that loops on the
    // result stops instead of repeating the same step.
    if (!db.commit()) {
        db.rollback();
        return false;
    }
    return budget.More();
}

} // namespace

// One step of keeping the journal within its limits, first by age, then by size; to be called
// again while it returns true. A piece of work is up to LegacyStep rows of the first format, one
// chunk, or one round of giving pages back.
bool RetentionStep(QSqlDatabase& db, const TRetention& retention, int budgetMs)
{
    TBudget budget(budgetMs);
    if (!db.transaction())
        return false;
    bool legacy = HasTable(db, "alerts");
    const QVariantList oldest { QVariant::fromValue<qint64>(retention.OldestMs) };
    const QString oldLegacy
        = QStringLiteral("SELECT id FROM alerts WHERE received_ms < ? ORDER BY received_ms LIMIT %1")
              .arg(LegacyStep);
    // By age: the first format's rows, then whole chunks whose records are all too old.
    bool legacyLeft = legacy;
    // A full round means there may be more: 1200 old rows go as 500, 500 and 200, and the short
    // round ends the loop.
    while (legacyLeft && budget.Allows())
        legacyLeft = RemoveLegacy(db, oldLegacy, oldest) == LegacyStep;
    TStatement old(db, "SELECT id FROM chunks WHERE last_ms < ? ORDER BY id LIMIT 1");
    // The order of the tests matters: More() stops a step whose budget is spent, and the id is
    // looked up before Allows(), so that work left is reported only if there is another old chunk.
    for (std::optional<qint64> id;
         !budget.More() && (id = FirstId(old, retention.OldestMs)) && budget.Allows();) {
        if (!RemoveChunk(db, *id))
            break;
    }
    // By size: the oldest records while the pages in use exceed the limit.
    TStatement first(db, "SELECT min(id) FROM chunks");
    // UsedBytes sees this transaction's own deletions, so the loop ends once enough pages are
    // free. The first format's rows go first; when none can be removed, legacy turns false and
    // each further round takes the chunk with the smallest id.
    while (!budget.More() && UsedBytes(db) > retention.MaxBytes && budget.Allows()) {
        if (legacy
            && RemoveLegacy(
                   db, QStringLiteral("SELECT id FROM alerts ORDER BY id LIMIT %1").arg(LegacyStep), {})
                > 0)
            continue;
        legacy = false;
        const std::optional<qint64> id = FirstId(first);
        if (!id || !RemoveChunk(db, *id))
            break;
    }
    if (HasTable(db, "alerts"))
        DropLegacyWhenEmpty(db);
    return FinishStep(db, budget);
}

// Removes the first format's rows and the chunks up to lastChunk; chunks with larger ids, such as
// those written after the caller took that number, stay. *removed is added to and not reset, so a
// caller can carry it from step to step.
bool ClearStep(QSqlDatabase& db, std::int64_t lastChunk, std::int64_t* removed, int budgetMs)
{
    TBudget budget(budgetMs);
    if (!db.transaction())
        return false;
    if (HasTable(db, "alerts")) {
        const QString some = QStringLiteral("SELECT id FROM alerts LIMIT %1").arg(LegacyStep);
        bool legacyLeft = true;
        while (legacyLeft && budget.Allows())
            legacyLeft = RemoveLegacy(db, some, {}) == LegacyStep;
        DropLegacyWhenEmpty(db);
    }
    TStatement first(db, "SELECT id FROM chunks WHERE id <= ? ORDER BY id LIMIT 1");
    for (std::optional<qint64> id; !budget.More() && (id = FirstId(first, lastChunk)) && budget.Allows();) {
        if (!RemoveChunk(db, *id))
            break;
        ++*removed;
    }
    return FinishStep(db, budget);
}

std::vector<std::pair<QString, QString>> Windows(QSqlDatabase& db)
{
    std::vector<std::pair<QString, QString>> windows;
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("SELECT id, title FROM windows ORDER BY id"))) {
        while (query.next())
            windows.emplace_back(query.value(0).toString(), query.value(1).toString());
    }
    return windows;
}

// The exact test for a record from a chunk, needed because CandidateChunks and the byte search let
// whole chunks through. The time range includes FromMs and excludes ToMs.
bool Selects(const TJournalFilter& filter, const TJournalRecord& record)
{
    // A mark stands for a run from LostFromMs to ReceivedMs and shows when the run touches the
    // range: 100 to 200 passes with FromMs 150 or ToMs 150, but not with ToMs 100. min() covers a
    // run whose start is later than its end.
    if (record.Kind == TJournalRecordKind::NotRecorded) {
        // The run of left-out alerts may hold any window's, any symbol's.
        return (!filter.FromMs || record.ReceivedMs >= *filter.FromMs)
            && (!filter.ToMs || std::min(record.LostFromMs, record.ReceivedMs) < *filter.ToMs);
    }
    if (filter.FromMs && record.ReceivedMs < *filter.FromMs)
        return false;
    if (filter.ToMs && record.ReceivedMs >= *filter.ToMs)
        return false;
    if (!filter.WindowId.isEmpty() && record.WindowId != filter.WindowId)
        return false;
    if (!filter.SymbolPrefix.isEmpty() && !Fold(record.Symbol).startsWith(Fold(filter.SymbolPrefix)))
        return false;
    if (!filter.Text.isEmpty() && !ContainsCaseBlind(record.Text, filter.Text.toUtf8())
        && !ContainsCaseBlind(record.Text, PercentEncoded(filter.Text).toUtf8()))
        return false;
    return true;
}

namespace {

// The chunks that may hold what the filter selects, newest first, from
// lastChunk down: by time range, by the index of windows and of symbols; a
// chunk with a mark is always among them.
QSqlQuery CandidateChunks(QSqlDatabase& db, const TJournalFilter& filter, std::int64_t lastChunk)
{
    // Conditions and values are added in pairs, which keeps the placeholders and the bound values
    // in the same order.
    QString statement = QStringLiteral("SELECT c.id, c.marks FROM chunks c WHERE c.id <= ?");
    QVariantList values { QVariant::fromValue<qint64>(lastChunk) };
    // A chunk stays in when its time span overlaps the range: with records from 100 to 200, FromMs
    // 150 keeps it and ToMs 100 drops it.
    if (filter.FromMs) {
        statement += QStringLiteral(" AND c.last_ms >= ?");
        values << QVariant::fromValue<qint64>(*filter.FromMs);
    }
    if (filter.ToMs) {
        statement += QStringLiteral(" AND c.first_ms < ?");
        values << QVariant::fromValue<qint64>(*filter.ToMs);
    }
    if (!filter.WindowId.isEmpty()) {
        statement += QStringLiteral(" AND (c.marks > 0 OR EXISTS (SELECT 1 FROM chunk_windows w WHERE "
                                    "w.chunk = c.id AND w.window = ?))");
        values << filter.WindowId;
    }
    if (!filter.SymbolPrefix.isEmpty()) {
        // The index holds each record's first symbol: a prefix with a blank
        // reaches into a whole list's later symbols, which the record check sorts out.
        const QString prefix = Fold(filter.SymbolPrefix.section(QLatin1Char(' '), 0, 0));
        statement += QStringLiteral(
            " AND (c.marks > 0 OR EXISTS (SELECT 1 FROM chunk_symbols s WHERE s.chunk = c.id"
            " AND s.symbol >= ? AND s.symbol < ?))");
        values << prefix << QString(prefix + QChar(0xFFFF));
    }
    statement += QStringLiteral(" ORDER BY c.id DESC");
    QSqlQuery query(db);
    // Forward-only spares Qt from caching the rows already passed; it must be set before the query
    // runs.
    query.setForwardOnly(true);
    query.prepare(statement);
    for (const QVariant& value : values)
        query.addBindValue(value);
    query.exec();
    return query;
}

} // namespace

// Up to limit records older than beforeId, newest first; 0 starts at the newest. The Id of the
// last record is the beforeId for the next page. progress is called after a candidate chunk is
// done, and when it returns false the scan ends with the records found so far and *stopped set.
std::vector<TJournalRecord> Select(QSqlDatabase& db, const TJournalFilter& filter, std::int64_t beforeId,
    int limit, const TScanProgress& progress, bool* stopped)
{
    std::vector<TJournalRecord> records;
    if (stopped)
        *stopped = false;
    const std::int64_t firstChunkRecord = JournalRecordId(FirstChunkId, 0);
    // A beforeId below the first chunk record belongs to the first format, and a page that has got
    // that far can skip the chunks.
    const bool inChunks = beforeId == 0 || beforeId >= firstChunkRecord;
    if (inChunks && HasTable(db, "chunks")) {
        // The chunk that holds beforeId is included, as its earlier records are still due; the Id
        // test in the loop drops the others.
        const std::int64_t lastChunk
            = beforeId == 0 ? std::numeric_limits<std::int64_t>::max() : JournalChunkOfRecord(beforeId);
        const std::int64_t total = progress ? ChunkCount(db) : 0;
        QSqlQuery candidates = CandidateChunks(db, filter, lastChunk);
        TStatement data(db, "SELECT data FROM chunk_data WHERE id = ?");
        std::vector<TJournalRecord> chunk;
        std::int64_t done = 0;
        // A free text that is nowhere in a chunk's bytes is in none of its
        // alerts: such a chunk is not taken apart (a mark shows all the same).
        const QByteArray text = filter.Text.toUtf8();
        const QByteArray encoded = PercentEncoded(filter.Text).toUtf8();
        while (candidates.next()) {
            const std::int64_t id = candidates.value(0).toLongLong();
            const bool marks = candidates.value(1).toLongLong() > 0;
            chunk.clear();
            if (data.Run(qint64(id)) && data.Query().next()) {
                const QByteArray plain = UncompressJournalChunk(data.Query().value(0).toByteArray());
                if (text.isEmpty() || marks || ContainsCaseBlind(plain, text)
                    || ContainsCaseBlind(plain, encoded))
                    UnpackJournalChunk(plain, id, &chunk);
            }
            data.Query().finish();
            // Walked from the back, so that the result stays newest first within a chunk as well
            // as from chunk to chunk.
            for (auto record = chunk.rbegin(); record != chunk.rend(); ++record) {
                if ((beforeId == 0 || record->Id < beforeId) && Selects(filter, *record)) {
                    records.push_back(std::move(*record));
                    if (records.size() >= static_cast<std::size_t>(limit))
                        return records;
                }
            }
            // total counts the chunks of the journal while done counts candidates, so a filtered
            // scan can end well below it. max() keeps done from passing the total.
            if (progress && !progress(++done, std::max(done, total))) {
                if (stopped)
                    *stopped = true;
                return records;
            }
        }
    }
    if (HasTable(db, "alerts")) {
        // Coming from the chunks, the first format's rows are older than anything returned so far,
        // so 0 leaves the id condition out.
        const TWhere where = LegacyWhereOf(filter, inChunks ? 0 : beforeId);
        QSqlQuery query(db);
        query.setForwardOnly(true);
        // The rows fill what the chunks left of the limit: 70 records found with a limit of 100
        // leave 30. A full result has already returned above.
        query.prepare(QStringLiteral("SELECT %1 FROM alerts%2 ORDER BY id DESC LIMIT %3")
                          .arg(QString::fromLatin1(LegacyColumns), where.Clause)
                          .arg(limit - static_cast<int>(records.size())));
        for (const QVariant& value : where.Values)
            query.addBindValue(value);
        if (query.exec()) {
            while (query.next())
                records.push_back(LegacyRecordOf(query));
        }
    }
    return records;
}

// Counts from the chunks' stored totals, without unpacking. -1 means no estimate: the totals say
// nothing about symbol, window or text. *exact tells whether the number is the true count.
std::int64_t EstimateCount(QSqlDatabase& db, const TJournalFilter& filter, bool* exact)
{
    *exact = false;
    if (!filter.SymbolPrefix.isEmpty() || !filter.WindowId.isEmpty() || !filter.Text.isEmpty())
        return -1;
    std::int64_t count = 0;
    bool whole = true;
    if (HasTable(db, "chunks")) {
        QSqlQuery query(db);
        // A chunk that overlaps the range counts whole, and the second sum counts those that reach
        // over an edge. Three chunks of 100 records with one across FromMs give 300 and an inexact
        // result.
        query.prepare(
            QStringLiteral("SELECT coalesce(sum(records), 0), coalesce(sum(first_ms < ? OR last_ms >= ?), 0)"
                           " FROM chunks WHERE last_ms >= ? AND first_ms < ?"));
        // A missing bound becomes the smallest or largest 64-bit number, so one statement serves
        // open ranges too.
        const qint64 from = filter.FromMs.value_or(std::numeric_limits<qint64>::min());
        const qint64 to = filter.ToMs.value_or(std::numeric_limits<qint64>::max());
        query.addBindValue(from);
        query.addBindValue(to);
        query.addBindValue(from);
        query.addBindValue(to);
        if (!query.exec() || !query.next())
            return -1;
        count = query.value(0).toLongLong();
        whole = query.value(1).toLongLong() == 0;
    }
    if (HasTable(db, "alerts")) {
        // The first format's ids run without gaps but for what retention took from their start.
        if (filter.FromMs || filter.ToMs)
            return -1;
        // Ids 501 to 1200 give 700 rows without a scan of the table. The number rests on the ids,
        // so it is passed on as inexact.
        count += Scalar(db, QStringLiteral("SELECT coalesce(max(id) - min(id) + 1, 0) FROM alerts"));
        whole = false;
    }
    *exact = whole;
    return count;
}

// The count by visiting each selected record, for filters EstimateCount cannot answer; the
// candidate chunks have to be read, so it takes far longer.
std::int64_t Count(QSqlDatabase& db, const TJournalFilter& filter)
{
    return ForEach(db, filter, [](const TJournalRecord&) { return true; });
}

// Visits the selected records newest first, holding one page in memory at a time. Returns how many
// were visited, including the one at which visit returned false to stop.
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
        // A full page may be the last one: 4000 records take three calls of Select, the third of
        // which comes back empty.
        if (page.size() < static_cast<std::size_t>(ForEachPage))
            return visited;
        // Paging goes by id and not by offset, so records added meanwhile, which have larger ids,
        // do not shift the pages still to come.
        beforeId = page.back().Id;
    }
}

} // namespace JournalDatabase
