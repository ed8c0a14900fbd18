/*
 * Builds a quick-strike window's grid, adds alerts to the window's entry list and empties that
 * list. Create must run first, since Apply and Clear dereference the grid it stores in the window.
 */
#include "AlertWindowKinds.h"
#include "AlertWindowUnit.h"
#include "QuickstrikeExcludeList.h"
#include "StringStringHashtables.h"

namespace QuickStrikeKind {

void Create(TAlertForm& window, TColor color)
{
    window.quick_strike_grid = new TQuickStrikeGrid(&window);
    window.quick_strike_grid->setObjectName(QStringLiteral("QuickStrikeGrid"));
    window.quick_strike_grid->SetBaseColor(color);
    window.SetContent(window.quick_strike_grid);
    window.SetContextMenu(window.ClearPopup);
}

void Apply(TAlertForm& window, const tHashTable& alert)
{
    // The set is consulted as each alert arrives; excluding a symbol later removes no row here.
    if (!QuickstrikeExcludeList().Contains(std::string(alert.Get("symbol"))))
        QuickStrikeUpdate(window.quick_strike_entries, *window.quick_strike_grid, alert);
}

void Clear(TAlertForm& window)
{
    ClearEntries(window.quick_strike_entries, *window.quick_strike_grid);
}

} // namespace QuickStrikeKind
