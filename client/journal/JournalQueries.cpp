/*
 * Runs the journal's reads one at a time, in the order asked, on a worker thread. A public request
 * packs its arguments into a lambda, and Post queues it to m_worker, which lives on m_thread.
 * There Connection finds or opens the SQL connection, JournalDatabase or ExportJournalCsv does the
 * reading, and Deliver queues the answer to the caller's context object. Page and Estimate carry a
 * generation and give up when m_generation has moved on, while Windows and Export run regardless
 * of it.
 */
#include "JournalQueries.h"

#include "JournalDatabase.h"
#include "JournalExport.h"

#include <QObject>
#include <QThread>

namespace {

// Qt keeps SQL connections in one table by name, so each object needs a name of its own.
std::atomic<int> QueryConnections { 0 };

// The call is queued even if context lives on the current thread. Qt discards it if context is
// destroyed before its event loop gets there.
void Deliver(QObject* context, std::function<void()> call)
{
    QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
}

} // namespace

TJournalQueries::TJournalQueries(const QString& path)
    : m_path(path)
    , m_connectionName(QStringLiteral("journal-queries-%1").arg(QueryConnections.fetch_add(1)))
    , m_thread(std::make_unique<QThread>())
    , m_worker(std::make_unique<QObject>())
{
    m_thread->setObjectName(QStringLiteral("Alert journal queries"));
    m_worker->moveToThread(m_thread.get());
    m_thread->start();
}

TJournalQueries::~TJournalQueries()
{
    // A running Page sees the new generation at its next progress call and a queued one before it
    // starts; the flag does the same for an export.
    m_generation.fetch_add(1);
    m_exportCancelled = true;
    // Whatever runs stops at its next chunk; the connection is closed on its own thread.
    const QString name = m_connectionName;
    // This queues behind the requests already posted, so once it returns none of them still uses
    // this object. It needs the event loop, hence before quit(), and would deadlock if the
    // destructor ran on m_thread.
    QMetaObject::invokeMethod(m_worker.get(), [name] { JournalDatabase::Close(name); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

std::uint64_t TJournalQueries::Supersede()
{
    // fetch_add returns the old value: from 4 the counter goes to 5, and 5 is returned.
    return m_generation.fetch_add(1) + 1;
}

void TJournalQueries::Post(std::function<void()> work)
{
    QMetaObject::invokeMethod(m_worker.get(), std::move(work), Qt::QueuedConnection);
}

namespace {

// The thread's connection, opened on first use; invalid, with the reason, when the file cannot be read.
QSqlDatabase Connection(const QString& name, const QString& path, QString* error)
{
    // Passing false keeps Qt from opening the connection here. A Qt SQL connection belongs to the
    // thread that made it, so this is called only from posted work.
    QSqlDatabase db = QSqlDatabase::database(name, false);
    if (db.isValid() && db.isOpen())
        return db;
    return JournalDatabase::Open(name, path, true, error);
}

} // namespace

void TJournalQueries::Page(std::uint64_t generation, const TJournalFilter& filter, std::int64_t beforeId,
    int limit, QObject* context, std::function<void(TPage)> answer, TProgress progress)
{
    // Everything is captured by value, because the caller's filter may be gone when the work runs.
    Post([this, generation, filter, beforeId, limit, context, answer = std::move(answer),
             progress = std::move(progress)] {
        if (m_generation.load() != generation)
            return;
        TPage page;
        QSqlDatabase db = Connection(m_connectionName, m_path, &page.Error);
        if (db.isValid()) {
            // Progress goes out a few times a second at most, and only while this request is the current one.
            std::int64_t reported = 0;
            page.Records = JournalDatabase::Select(
                db, filter, beforeId, limit,
                [&](std::int64_t done, std::int64_t total) {
                    if (m_generation.load() != generation)
                        return false;
                    // With done at 10, 70, 130 and 140, only 70 and 140 are reported.
                    if (progress && done - reported >= 64) {
                        reported = done;
                        Deliver(context, [progress, done, total] { progress(done, total); });
                    }
                    return true;
                },
                &page.Stopped);
        }
        // With a limit of 100, 40 records prove the end, but exactly 100 do not. A failed open
        // also leaves an empty page, so Error has to be looked at first.
        page.Exhausted = !page.Stopped && page.Records.size() < static_cast<std::size_t>(limit);
        // A superseded request ends without any answer, so callers must not wait for one.
        if (m_generation.load() != generation)
            return;
        Deliver(context, [answer, page = std::move(page)]() mutable { answer(std::move(page)); });
    });
}

void TJournalQueries::Estimate(std::uint64_t generation, const TJournalFilter& filter, QObject* context,
    std::function<void(std::int64_t, bool)> answer)
{
    Post([this, generation, filter, context, answer = std::move(answer)] {
        if (m_generation.load() != generation)
            return;
        QString error;
        QSqlDatabase db = Connection(m_connectionName, m_path, &error);
        bool exact = false;
        // The -1 stands for a connection that could not be opened; the reason is not passed on.
        const std::int64_t count = db.isValid() ? JournalDatabase::EstimateCount(db, filter, &exact) : -1;
        Deliver(context, [answer, count, exact] { answer(count, exact); });
    });
}

void TJournalQueries::Windows(
    QObject* context, std::function<void(std::vector<std::pair<QString, QString>>)> answer)
{
    Post([this, context, answer = std::move(answer)] {
        QString error;
        QSqlDatabase db = Connection(m_connectionName, m_path, &error);
        // A failed open gives an empty list, the same as a journal without windows.
        auto windows
            = db.isValid() ? JournalDatabase::Windows(db) : std::vector<std::pair<QString, QString>>();
        Deliver(context, [answer, windows = std::move(windows)]() mutable { answer(std::move(windows)); });
    });
}

void TJournalQueries::Export(const TJournalFilter& filter, const QString& file, QObject* context,
    TProgress progress, std::function<void(TExport)> done)
{
    // Reset before posting and not in the work itself, so that a CancelExport that comes while the
    // export is still queued holds.
    m_exportCancelled = false;
    Post([this, filter, file, context, progress = std::move(progress), done = std::move(done)] {
        TExport result;
        QSqlDatabase db = Connection(m_connectionName, m_path, &result.Error);
        if (db.isValid()) {
            const TJournalExportResult written
                = ExportJournalCsv(db, filter, file, [&](std::int64_t rows, std::int64_t total) {
                      if (progress)
                          Deliver(context, [progress, rows, total] { progress(rows, total); });
                      return !m_exportCancelled.load();
                  });
            // The values are assigned by position, so their order must follow the fields of
            // TExport.
            result = { written.Ok, written.Cancelled, written.Rows, written.Error };
        }
        Deliver(context, [done, result] { done(result); });
    });
}
