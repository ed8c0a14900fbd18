#include "FuzzSupport.h"

#include "AlertWindowKinds.h"
#include "AlertWindowUnit.h"
#include "IniFile.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

void InitializeFuzzApplication(int* argc, char*** argv)
{
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    PrepareFuzzProcess();
    // Lives until the process ends, like the program's own application object.
    static QApplication* application = new QApplication(*argc, *argv);
    (void)application;
    RouteFuzzDebugLog();
}

namespace {
const char* const EveryKindIni = R"([quickstrike]
subscription=QS_NEW_HIGH
color=$00E6F5E6
[symbol]
subscription=SO_NEW_LOW
color=$00E6E6FA
display=symbol
[pointslist]
subscription=PL_TOP_GAINERS
color=$00FFF0E0
display=pointslist
[simplelist]
subscription=SL_VOLUME_SPIKE
color=16777215
display=simplelist
[set]
subscription=BB_OUTSIDE_BANDS
display=set
extra=Dist
[grolla]
subscription=GR_UNUSUAL_VOLUME
color=$0080FFFF
display=grolla-simplelist
[zandor]
subscription=ZA_RELATIVE_VOLUME
color=$004040FF
display=zandor-simplelist
[halvik]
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

TEveryKindWindows::TEveryKindWindows(TMainConnection& connection)
{
    const TIniFile& ini = EveryKindConfiguration();
    for (const TAlertWindowKindRow& kind : AlertWindowKinds()) {
        m_windows.push_back(std::make_unique<TAlertForm>(connection));
        ConfigureAlertWindow(*m_windows.back(), ini, kind.Name);
        FuzzCheck(!m_windows.back()->subscription.empty() && m_windows.back()->KindRow() == &kind,
            "every kind of window has its section in the fuzz configuration");
        m_subscriptions.push_back(m_windows.back()->subscription);
        // A fixed clock: the same input always ages and sorts the same way.
        m_windows.back()->MonotonicNow = [] { return std::int64_t { 1'000'000 }; };
    }
}

TEveryKindWindows::~TEveryKindWindows() = default;

void TEveryKindWindows::EmptyLists() const
{
    for (const auto& window : m_windows) {
        // Clear Window empties the rolling lists; the kinds that keep theirs are
        // emptied here by hand.
        window->ClearWindow();
        if (auto* points = window->KindAs<TPointsListKind>())
            ClearEntries(points->points_entries, *points->points_grid);
        if (auto* zandor = window->KindAs<TZandorSimpleListKind>())
            ClearEntries(zandor->zandor_entries, *zandor->zandor_grid);
        if (auto* grolla = window->KindAs<TGrollaSimpleListKind>())
            ClearEntries(grolla->grolla_entries, *grolla->grolla_grid);
        if (auto* bollinger = window->KindAs<TBollingerKind>()) {
            bollinger->bollinger_symbols.Clear();
            ClearEntries(bollinger->bollinger_entries, *bollinger->bollinger_grid);
        }
        if (auto* halvik = window->KindAs<THalvikKind>()) {
            // The empty list is shown at once, and freezing and thawing an
            // up-to-date grid forgets its last sort, so the next list is sorted
            // at once too, as in a new window.
            halvik->halvik_entries.Clear();
            halvik->halvik_grid->SetEntries(halvik->halvik_entries);
            halvik->halvik_grid->SortNow();
            halvik->halvik_grid->SetFrozen(true);
            halvik->halvik_grid->SetFrozen(false);
        }
    }
}

bool PaintThisInput(unsigned every)
{
    static unsigned inputs = 0;
    return inputs++ % every == 0;
}
