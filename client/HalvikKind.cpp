#include "AlertWindowKinds.h"
#include "AlertWindowUnit.h"
#include "IniFile.h"

#include <QAbstractEventDispatcher>
#include <QAction>

namespace HalvikKind {

void Create(TAlertForm& window, const TIniFile& ini, const std::string& section)
{
    // The full top list keeps white text: the window's colour does not apply.
    window.halvik_grid = new THalvikTopListFullGrid(&window);
    window.halvik_grid->setObjectName(QStringLiteral("HalvikTopListFullGrid"));
    window.SetContent(window.halvik_grid);
    window.SetContextMenu(window.HalvikMenu);
    window.halvik_grid->SetColumns(ini.ReadString(section, "columns", ""));
    window.halvik_grid->SetIgnoreSortTimer(ini.ReadString(section, "ignore_sort_timer", "") == "1");
    // Re-sorts are timed on the window's clock, which tests may replace.
    window.halvik_grid->SetClock([&window] { return window.MonotonicNow(); });

    window.FreezeAction->setVisible(true);
    window.FreezeAction->setEnabled(true);
    window.SortNowAction->setVisible(true);
    window.UpdateHalvikActions();
    // Like the menu opening, the program going idle brings the actions up to date.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &window,
            [&window] { window.UpdateHalvikActions(); });
    }
}

void Apply(TAlertForm& window, const tHashTable& alert)
{
    HalvikFullUpdate(window.halvik_entries, *window.halvik_grid, alert);
}

void Tick(TAlertForm& window)
{
    if (window.halvik_grid)
        window.halvik_grid->SortIfDue();
}

} // namespace HalvikKind
