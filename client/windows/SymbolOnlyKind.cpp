/*
 * Shows symbol-only alerts: each one updates symbol_entries and its grid together, and Clear
 * empties both, so neither is changed without the other.
 */
#include "AlertWindowKinds.h"
#include "AlertWindowUnit.h"

TSymbolOnlyKind::TSymbolOnlyKind(const TAlertWindowKindSetup& setup)
    : symbol_grid(setup.Window.MakeGrid<TSymbolOnlyGrid>("SymbolOnlyGrid"))
{
    symbol_grid->SetBaseColor(setup.Color);
    setup.Window.SetContextMenu(setup.Window.ClearPopup);
}

void TSymbolOnlyKind::Apply(const tHashTable& alert)
{
    SymbolOnlyUpdate(symbol_entries, *symbol_grid, alert);
}

void TSymbolOnlyKind::Clear()
{
    ClearEntries(symbol_entries, *symbol_grid);
}
