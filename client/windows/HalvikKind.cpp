#include "AlertWindowKinds.h"
#include "AlertWindowUnit.h"
#include "IniFile.h"

#include <QAbstractEventDispatcher>
#include <QAction>

THalvikKind::THalvikKind(const TAlertWindowKindSetup& setup)
    : halvik_grid(setup.Window.MakeGrid<THalvikTopListFullGrid>("HalvikTopListFullGrid"))
{
    TAlertForm& window = setup.Window;
    halvik_grid->OnSymbolSelected = window.Services().SendSelectedSymbol;
    window.SetContextMenu(window.HalvikMenu);
    halvik_grid->SetColumns(setup.Ini.ReadString(setup.Section, "columns", ""));
    halvik_grid->SetIgnoreSortTimer(setup.Ini.ReadString(setup.Section, "ignore_sort_timer", "") == "1");
    // Re-sorts are timed on the window's clock, which tests may replace.
    halvik_grid->SetClock([&window] { return window.MonotonicNow(); });

    window.FreezeAction->setVisible(true);
    window.FreezeAction->setEnabled(true);
    window.SortNowAction->setVisible(true);
    // Like the menu opening, the program going idle brings the actions up to date.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &window,
            [&window] { window.UpdateHalvikActions(); });
    }
}

void THalvikKind::Apply(const tHashTable& alert)
{
    HalvikFullUpdate(halvik_entries, *halvik_grid, alert);
}

void THalvikKind::Tick()
{
    halvik_grid->SortIfDue();
}
