/*
 * Passes each alert to the Grolla entries and their grid, whose base colour is set once at
 * construction.
 */
#include "AlertWindowKinds.h"
#include "AlertWindowUnit.h"

TGrollaSimpleListKind::TGrollaSimpleListKind(const TAlertWindowKindSetup& setup)
    : grolla_grid(setup.Window.MakeGrid<TGrollaGrid>("GrollaGrid"))
{
    grolla_grid->SetBaseColor(setup.Color);
}

void TGrollaSimpleListKind::Apply(const tHashTable& alert)
{
    GrollaSimpleListUpdate(grolla_entries, *grolla_grid, alert);
}
