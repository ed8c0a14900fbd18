/*
 * Sets up a symbol-only window's grid and routes alerts and clearing to it. Entries and grid
 * pointer both live in the window, and Create must precede Apply and Clear, which dereference the
 * pointer.
 */
#include "AlertWindowKinds.h"
#include "AlertWindowUnit.h"

namespace SymbolOnlyKind {

void Create(TAlertForm& window, TColor color)
{
    window.symbol_grid = new TSymbolOnlyGrid(&window);
    window.symbol_grid->setObjectName(QStringLiteral("SymbolOnlyGrid"));
    window.symbol_grid->SetBaseColor(color);
    window.SetContent(window.symbol_grid);
    window.SetContextMenu(window.ClearPopup);
}

void Apply(TAlertForm& window, const tHashTable& alert)
{
    SymbolOnlyUpdate(window.symbol_entries, *window.symbol_grid, alert);
}

void Clear(TAlertForm& window)
{
    ClearEntries(window.symbol_entries, *window.symbol_grid);
}

} // namespace SymbolOnlyKind
