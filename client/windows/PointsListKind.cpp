/*
 * Feeds alerts into points_entries and the grid that shows it, with the update function chosen by
 * the kind. TSimpleListKind reuses the base's list and grid, and adds a context menu and a Clear
 * that empties both together.
 */
#include "AlertWindowKinds.h"
#include "AlertWindowUnit.h"

// "pointslist" and "simplelist" windows share the points grid.
TPointsListKind::TPointsListKind(const TAlertWindowKindSetup& setup)
    : points_grid(setup.Window.MakeGrid<TPointsTopListGrid>("PointsTopListGrid"))
{
    points_grid->SetBaseColor(setup.Color);
}

void TPointsListKind::Apply(const tHashTable& alert)
{
    PointsListUpdate(points_entries, *points_grid, alert);
}

TSimpleListKind::TSimpleListKind(const TAlertWindowKindSetup& setup)
    : TPointsListKind(setup)
{
    setup.Window.SetContextMenu(setup.Window.ClearPopup);
}

void TSimpleListKind::Apply(const tHashTable& alert)
{
    SimpleListUpdate(points_entries, *points_grid, alert);
}

void TSimpleListKind::Clear()
{
    ClearEntries(points_entries, *points_grid);
}
