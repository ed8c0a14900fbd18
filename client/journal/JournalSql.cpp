/*
 * Connects the TJournal interface to the writer and the history window, and runs the export
 * command. Record stamps an alert and pushes it to TJournalWriter, whose thread stores it; what
 * that thread reports comes back through the application's event queue. If the writer cannot be
 * opened, m_writer stays null for good: alerts are then ignored and Clear reports failure, while
 * the program goes on. The export command uses none of this and reads through a connection of its
 * own.
 */
#include "Journal.h"

#include "DebugLog.h"
#include "JournalCommand.h"
#include "JournalDatabase.h"
#include "JournalExport.h"
#include "JournalHistoryWindow.h"
#include "JournalWriter.h"
#include "LocalZone.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>

namespace {

// Writes a line to the debug log on the GUI thread, whichever thread has it.
void LogOnGuiThread(const std::string& line)
{
    QCoreApplication* application = QCoreApplication::instance();
    // Without an application there is no event loop to queue to, so the line is logged on the
    // calling thread.
    if (!application) {
        DebugLog(line);
        return;
    }
    QMetaObject::invokeMethod(
        application, [line] { DebugLog(line); }, Qt::QueuedConnection);
}

// Unlike a log line, the call is dropped when there is no application object.
void OnGuiThread(std::function<void()> call)
{
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, std::move(call), Qt::QueuedConnection);
}

class TSqlJournal : public TJournal {
public:
    explicit TSqlJournal(const TJournalSettings& settings)
        : m_path(settings.Path.isEmpty() ? JournalDefaultPath() : settings.Path)
    {
        TJournalWriterOptions options;
        options.Path = m_path;
        options.MaxAgeDays = settings.MaxAgeDays;
        options.MaxBytes = settings.MaxBytes;
        options.Log = LogOnGuiThread;
        QString error;
        // Open returns only after the writer's thread has tried to open the database, so a failure
        // is already known here.
        m_writer = TJournalWriter::Open(std::move(options), &error);
        if (!m_writer) {
            m_problem = QStringLiteral("The journal is not recording: ") + error;
            DebugLog("Alert journal: not recording, the journal cannot be opened: " + error.toStdString());
        }
    }

    bool Available() const override { return m_writer != nullptr; }
    QString Problem() const override { return m_problem; }
    // Switching off stops new alerts only; those already queued are still written.
    void SetEnabled(bool enabled) override { m_enabled = enabled; }
    bool Enabled() const override { return m_enabled; }

    void Record(const std::string& windowId, const QString& title, std::string_view block) override
    {
        if (!m_enabled || !m_writer)
            return;
        // One reading serves both the time and the zone offset, so the two agree even around a
        // clock change.
        const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
        // The entry holds views of the arguments, which is enough because Push copies them before
        // it returns. Its result is not needed: the writer counts the alerts it drops and leaves a
        // mark for them.
        m_writer->Push({ now, windowId, title, block, LocalZoneOffsetSeconds(now) });
    }

    void Clear(
        std::function<void(std::int64_t, std::int64_t)> progress, std::function<void(bool)> finished) override
    {
        // Here finished is called before Clear returns; with a writer it comes later, from the
        // event loop.
        if (!m_writer) {
            if (finished)
                finished(false);
            return;
        }
        // The writer's thread calls back; the caller hears of it on the GUI thread.
        m_writer->StartClear(
            [progress](std::int64_t done, std::int64_t total) {
                if (progress)
                    OnGuiThread([progress, done, total] { progress(done, total); });
            },
            [finished](bool ok) {
                if (finished)
                    OnGuiThread([finished, ok] { finished(ok); });
            });
    }

    // Needs only the path, so a window is made even when the writer could not be opened.
    QWidget* CreateHistoryWindow(std::function<void(const std::string&)> handOver) override
    {
        // The window reads what is written; the writer is not waited for.
        return new TJournalHistoryWindow(m_path, std::move(handOver));
    }

private:
    QString m_path;
    QString m_problem;
    // Destroying it waits for the writer's thread, which works off its queue first.
    std::unique_ptr<TJournalWriter> m_writer;
    bool m_enabled = true;
};

} // namespace

std::unique_ptr<TJournal> TJournal::Open(const TJournalSettings& settings)
{
    return std::make_unique<TSqlJournal>(settings);
}

// Returns 0 when exported, 1 when the journal cannot be read or the file not written, and 2 for
// bad arguments.
int ExportJournalCommand(const QStringList& arguments, const QString& journalPath, QTextStream& message)
{
    QString error;
    const std::optional<TExportJournalArguments> parsed = ParseExportJournalArguments(arguments, &error);
    if (!parsed) {
        message << error << Qt::endl << ExportJournalUsage() << Qt::endl;
        return 2;
    }
    const QString connection = QStringLiteral("journal-export");
    // Declared outside the block, which ends the life of db: Qt wants no handle left on a
    // connection when it is removed.
    TJournalExportResult result;
    {
        QSqlDatabase db = JournalDatabase::Open(connection, journalPath, true, &error);
        if (!db.isValid()) {
            message << "Cannot read the journal " << journalPath << ": " << error << Qt::endl;
            return 1;
        }
        result = ExportJournalCsv(db, parsed->Filter, parsed->File);
    }
    JournalDatabase::Close(connection);
    if (!result.Ok) {
        message << "Cannot write " << parsed->File << ": " << result.Error << Qt::endl;
        return 1;
    }
    message << "Exported " << result.Rows << " alerts to " << parsed->File << Qt::endl;
    return 0;
}
