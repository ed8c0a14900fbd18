#include "AlertWindowKinds.h"
#include "AlertWindowUnit.h"

namespace {

// "pointslist" and "simplelist" windows share the points grid.
void CreatePointsGrid(TAlertForm& window, TColor color)
{
    window.points_grid = new TPointsTopListGrid(&window);
    window.points_grid->setObjectName(QStringLiteral("PointsTopListGrid"));
    window.points_grid->SetBaseColor(color);
    window.SetContent(window.points_grid);
}

} // namespace

namespace PointsListKind {

// The list is the server's whole list, so the window offers no Clear Window.
void Create(TAlertForm& window, TColor color)
{
    CreatePointsGrid(window, color);
}

void Apply(TAlertForm& window, const tHashTable& alert)
{
    PointsListUpdate(window.points_entries, *window.points_grid, alert);
}

} // namespace PointsListKind

namespace SimpleListKind {

void Create(TAlertForm& window, TColor color)
{
    CreatePointsGrid(window, color);
    window.SetContextMenu(window.ClearPopup);
}

void Apply(TAlertForm& window, const tHashTable& alert)
{
    SimpleListUpdate(window.points_entries, *window.points_grid, alert);
}

void Clear(TAlertForm& window)
{
    ClearEntries(window.points_entries, *window.points_grid);
}

} // namespace SimpleListKind
