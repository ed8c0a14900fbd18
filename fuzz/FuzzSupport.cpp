#include "FuzzSupport.h"

#include "AlertWindowUnit.h"
#include "DebugLog.h"
#include "IniFile.h"

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

void InitializeFuzzApplication(int* argc, char*** argv)
{
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Lives until the process ends, like the program's own application object.
    // Qt's warnings about odd input would flood the output; a fatal message still ends the run.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
            std::abort();
        }
    });
    static QApplication* application = new QApplication(*argc, *argv);
    (void)application;
    // Errors from outside input are expected and only logged; an assertion is
    // a programming error, whichever input leads to it.
    SetDebugLogSink([](const std::string& line) {
        FuzzCheck(line.find("Class=EAssertionFailed") == std::string::npos, "no assertion fails");
    });
}

void DrainEvents()
{
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

std::uint8_t TFuzzInput::Byte()
{
    if (m_data.empty())
        return 0;
    const auto value = static_cast<std::uint8_t>(m_data.front());
    m_data.remove_prefix(1);
    return value;
}

std::string_view TFuzzInput::Take(std::size_t count)
{
    const std::string_view taken = m_data.substr(0, std::min(count, m_data.size()));
    m_data.remove_prefix(taken.size());
    return taken;
}

std::string_view TFuzzInput::Rest()
{
    return Take(m_data.size());
}

void SendPostedEvents()
{
    QCoreApplication::sendPostedEvents();
}

namespace {
const char* const EveryKindIni = R"([Alert Window 0]
subscription=QS_NEW_HIGH
color=$00E6F5E6
[Alert Window 1]
subscription=SO_NEW_LOW
color=$00E6E6FA
display=symbol
[Alert Window 2]
subscription=PL_TOP_GAINERS
color=$00FFF0E0
display=pointslist
[Alert Window 3]
subscription=SL_VOLUME_SPIKE
color=16777215
display=simplelist
[Alert Window 4]
subscription=BB_OUTSIDE_BANDS
display=set
extra=Dist
[Alert Window 5]
subscription=GR_UNUSUAL_VOLUME
color=$0080FFFF
display=grolla-simplelist
[Alert Window 6]
subscription=ZA_RELATIVE_VOLUME
color=$004040FF
display=zandor-simplelist
[Alert Window 7]
subscription=HV_TOP_MOVERS
display=halvik
columns=0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15
)";

// Read once: the configuration is the same for every input.
const TIniFile& EveryKindConfiguration()
{
    static const TIniFile ini = [] {
        static QTemporaryDir directory;
        const QString path = directory.filePath(QStringLiteral("Mevra.ini"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(EveryKindIni) < 0)
            FuzzCheck(false, "the windows' Mevra.ini can be written");
        file.close();
        return TIniFile(path);
    }();
    return ini;
}
} // namespace

const char* const TEveryKindWindows::Subscriptions[Count] = { "QS_NEW_HIGH", "SO_NEW_LOW", "PL_TOP_GAINERS",
    "SL_VOLUME_SPIKE", "BB_OUTSIDE_BANDS", "GR_UNUSUAL_VOLUME", "ZA_RELATIVE_VOLUME", "HV_TOP_MOVERS" };

TEveryKindWindows::TEveryKindWindows(TMainConnection& connection)
{
    const TIniFile& ini = EveryKindConfiguration();
    for (std::size_t i = 0; i < Count; ++i) {
        m_windows.push_back(std::make_unique<TAlertForm>(connection));
        ConfigureAlertWindow(*m_windows.back(), ini, "Alert Window " + std::to_string(i));
        FuzzCheck(m_windows.back()->subscription == Subscriptions[i], "every window is configured");
        // A fixed clock: the same input always ages and sorts the same way.
        m_windows.back()->MonotonicNow = [] { return std::int64_t { 1'000'000 }; };
    }
}

TEveryKindWindows::~TEveryKindWindows() = default;

void TEveryKindWindows::EmptyLists() const
{
    for (const auto& window : m_windows) {
        TAlertForm& w = *window;
        if (w.quick_strike_grid)
            ClearEntries(w.quick_strike_entries, *w.quick_strike_grid);
        if (w.symbol_grid)
            ClearEntries(w.symbol_entries, *w.symbol_grid);
        if (w.points_grid)
            ClearEntries(w.points_entries, *w.points_grid);
        if (w.zandor_grid)
            ClearEntries(w.zandor_entries, *w.zandor_grid);
        if (w.grolla_grid)
            ClearEntries(w.grolla_entries, *w.grolla_grid);
        if (w.bollinger_grid) {
            w.bollinger_symbols.Clear();
            ClearEntries(w.bollinger_entries, *w.bollinger_grid);
        }
        if (w.halvik_grid) {
            // The empty list is shown at once, and freezing and thawing an
            // up-to-date grid forgets its last sort, so the next list is sorted
            // at once too, as in a new window.
            w.halvik_entries.Clear();
            w.halvik_grid->SetEntries(w.halvik_entries);
            w.halvik_grid->SortNow();
            w.halvik_grid->SetFrozen(true);
            w.halvik_grid->SetFrozen(false);
        }
    }
}

bool PaintThisInput(unsigned every)
{
    static unsigned inputs = 0;
    return inputs++ % every == 0;
}

void FuzzCheck(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}
