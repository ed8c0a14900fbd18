/*
 * Provides TJournal::Open and ExportJournalCommand without storing anything; JournalSql.cpp
 * defines the same two functions, so a program links only one of the files.
 */
#include "Journal.h"

#include "DebugLog.h"

#include <QTextStream>

namespace {

const char* const UnavailableMessage
    = "Alert journal: unavailable in this build (no Qt SQL); alerts are not recorded";

// A build without Qt SQL: the program runs, the journal says it is missing.
class TUnavailableJournal : public TJournal {
public:
    // Logged once here, because Record drops alerts silently.
    TUnavailableJournal() { DebugLog(UnavailableMessage); }
    bool Available() const override { return false; }
    QString Problem() const override { return QString::fromLatin1(UnavailableMessage); }
    void SetEnabled(bool) override { }
    bool Enabled() const override { return false; }
    void Record(const std::string&, const QString&, std::string_view) override { }
    void Clear(std::function<void(std::int64_t, std::int64_t)>, std::function<void(bool)> finished) override
    {
        // Answered at once with a failure, so that a caller waiting for the end is not left
        // hanging.
        if (finished)
            finished(false);
    }
    // Callers must expect null here.
    QWidget* CreateHistoryWindow(std::function<void(const std::string&)>) override { return nullptr; }
};

} // namespace

std::unique_ptr<TJournal> TJournal::Open(const TJournalSettings&)
{
    return std::make_unique<TUnavailableJournal>();
}

int ExportJournalCommand(const QStringList&, const QString&, QTextStream& message)
{
    message << UnavailableMessage << Qt::endl;
    // The arguments are not looked at, so 2 is never returned.
    return 1;
}
