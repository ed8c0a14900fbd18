#include "JournalCommand.h"

#include "Journal.h"

#include <QDate>
#include <QDateTime>
#include <QStandardPaths>

namespace {

// An ISO 8601 date-time, or a date: its start (or, for the end of a range,
// the start of the next day).
std::optional<std::int64_t> ParseTime(const QString& text, bool endOfRange)
{
    // QDate's reader would take the date of a date-time as well.
    const QDate day = text.size() == 10 ? QDate::fromString(text, Qt::ISODate) : QDate();
    if (day.isValid())
        return (endOfRange ? day.addDays(1) : day).startOfDay().toMSecsSinceEpoch();
    const QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!moment.isValid())
        return std::nullopt;
    return moment.toMSecsSinceEpoch();
}

// Qt's own options, which a command line may carry for the application
// object (as "-platform offscreen" in a script): those with a value, and those without.
const char* const QtValueOptions[] = { "platform", "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "geometry", "qwindowicon", "icon", "qwindowtitle", "title", "display", "style",
    "stylesheet", "session", "name" };
const char* const QtFlagOptions[] = { "reverse", "widgetcount", "nograb", "dograb", "sync" };

// 2 for a Qt option with its value, 1 for one without, 0 for anything else.
int QtOptionLength(const QString& argument)
{
    if (!argument.startsWith(u'-') || argument.startsWith(QStringLiteral("--export")))
        return 0;
    const QString name = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1);
    for (const char* option : QtValueOptions) {
        if (name == QLatin1String(option))
            return 2;
    }
    for (const char* option : QtFlagOptions) {
        if (name == QLatin1String(option))
            return 1;
    }
    return name.startsWith(QStringLiteral("qmljsdebugger=")) ? 1 : 0;
}

} // namespace

QString JournalDefaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/journal.sqlite");
}

QString ExportJournalUsage()
{
    return QStringLiteral(
        "usage: RavelleAlerts --export-journal FILE [--from TIME] [--to TIME] [--symbol PREFIX]");
}

std::optional<TExportJournalArguments> ParseExportJournalArguments(
    const QStringList& arguments, QString* error)
{
    TExportJournalArguments parsed;
    // The first argument is the program.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& name = arguments[i];
        if (const int qtOption = QtOptionLength(name)) {
            i += qtOption - 1;
            continue;
        }
        if (i + 1 >= arguments.size()) {
            *error = QStringLiteral("%1 needs a value").arg(name);
            return std::nullopt;
        }
        const QString& value = arguments[++i];
        if (name == QStringLiteral("--export-journal")) {
            parsed.File = value;
        } else if (name == QStringLiteral("--symbol")) {
            parsed.Filter.SymbolPrefix = value;
        } else if (name == QStringLiteral("--from") || name == QStringLiteral("--to")) {
            const bool end = name == QStringLiteral("--to");
            const std::optional<std::int64_t> time = ParseTime(value, end);
            if (!time) {
                *error = QStringLiteral("%1 is not an ISO 8601 date or date-time: %2").arg(name, value);
                return std::nullopt;
            }
            (end ? parsed.Filter.ToMs : parsed.Filter.FromMs) = time;
        } else {
            *error = QStringLiteral("unknown argument %1").arg(name);
            return std::nullopt;
        }
    }
    if (parsed.File.isEmpty()) {
        *error = QStringLiteral("--export-journal needs a file");
        return std::nullopt;
    }
    return parsed;
}
