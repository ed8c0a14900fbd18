#pragma once

#include "JournalRecord.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QTextStream;
class QWidget;

// Where the journal lives and how much it keeps.
struct TJournalSettings {
    QString Path; // empty: JournalDefaultPath()
    int MaxAgeDays = 30;
    std::int64_t MaxBytes = 1024LL * 1024 * 1024;
};

// The alert journal as the program sees it: every alert delivered to a window
// is recorded, unless the user turned the journal off. Created on the GUI
// thread; a journal that cannot be opened says why once in the debug log and
// records nothing, and the program runs on without it.
class TJournal {
public:
    // The Qt SQL journal, or, in a build without Qt SQL, one that says it is unavailable.
    static std::unique_ptr<TJournal> Open(const TJournalSettings& settings);
    virtual ~TJournal() = default;

    // Whether a journal file is open and being written.
    virtual bool Available() const = 0;
    // Why the journal is not available, for the main window; empty when it is.
    virtual QString Problem() const = 0;
    // The user's switch; off, nothing is written.
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool Enabled() const = 0;

    // From the alert path: one alert block delivered to a window. Never waits for the disk.
    virtual void Record(const std::string& windowId, const QString& title, std::string_view block) = 0;
    // Removes every record recorded so far, off the GUI thread: progress(done,
    // total) as it goes and finished(ok) at the end, both on the GUI thread.
    // Without a journal, finished(false) at once.
    virtual void Clear(std::function<void(std::int64_t done, std::int64_t total)> progress,
        std::function<void(bool ok)> finished)
        = 0;
    // The History window, searching this journal and handing symbols over
    // through handOver; null when the journal is unavailable. It deletes
    // itself when closed.
    virtual QWidget* CreateHistoryWindow(std::function<void(const std::string&)> handOver) = 0;
};

// The journal's file in the user's data folder.
QString JournalDefaultPath();

// The command line "--export-journal FILE [--from T --to T --symbol S]": writes
// the journal's records to a CSV file. Returns the exit status: 0 written,
// 1 failed, 2 bad arguments; what happened goes to the message stream.
// Times are ISO 8601 dates or date-times (local time when no zone is given).
int ExportJournalCommand(const QStringList& arguments, const QString& journalPath, QTextStream& message);
