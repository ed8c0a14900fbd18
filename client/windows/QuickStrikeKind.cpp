/*
 * Keeps the quick-strike list and its grid in step, after dropping alerts whose symbol is on the
 * shared exclude list.
 */
#include "AlertWindowKinds.h"
#include "AlertWindowUnit.h"
#include "StringStringHashtables.h"

TQuickStrikeKind::TQuickStrikeKind(const TAlertWindowKindSetup& setup)
    : quick_strike_grid(setup.Window.MakeGrid<TQuickStrikeGrid>("QuickStrikeGrid"))
    , m_excluded(setup.Window.Services().QuickstrikeExcludeList)
{
    quick_strike_grid->SetBaseColor(setup.Color);
    setup.Window.SetContextMenu(setup.Window.ClearPopup);
}

void TQuickStrikeKind::Apply(const tHashTable& alert)
{
    // Without a list nothing is filtered. An excluded symbol returns before quick_strike_entries
    // is touched, so rows already listed stay.
    if (m_excluded && m_excluded->Contains(std::string(alert.Get("symbol"))))
        return;
    QuickStrikeUpdate(quick_strike_entries, *quick_strike_grid, alert);
}

void TQuickStrikeKind::Clear()
{
    ClearEntries(quick_strike_entries, *quick_strike_grid);
}
