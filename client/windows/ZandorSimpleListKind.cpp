/*
 * Passes each alert with zandor_entries and its grid to the update function; no context menu is
 * set here.
 */
#include "AlertWindowKinds.h"
#include "AlertWindowUnit.h"

TZandorSimpleListKind::TZandorSimpleListKind(const TAlertWindowKindSetup& setup)
    : zandor_grid(setup.Window.MakeGrid<TZandorGrid>("ZandorGrid"))
{
    zandor_grid->SetBaseColor(setup.Color);
}

void TZandorSimpleListKind::Apply(const tHashTable& alert)
{
    ZandorSimpleListUpdate(zandor_entries, *zandor_grid, alert);
}
