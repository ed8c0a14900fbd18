#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

#include <string>

class QWidget;
class TPlacementStore;

// A window's placement as kept between runs: the rectangle it has (or will
// have again) in the normal state, its state (0 normal, 1 minimised,
// 2 maximised) and whether it is shown.
struct TWindowPlacement {
    QRect Normal;
    int State = 0;
    bool Visible = false;
};

// The placement stored for the alert window with this id; what is missing
// comes from the given current placement.
TWindowPlacement ReadWindowPlacement(
    const TPlacementStore& store, const std::string& windowId, const TWindowPlacement& current);
void WriteWindowPlacement(TPlacementStore& store, const std::string& windowId, const TWindowPlacement& placement);

// A top-level window's placement as it is now, and applying one to it.
TWindowPlacement PlacementOf(const QWidget* window);
void ApplyPlacement(QWidget* window, const TWindowPlacement& placement);
// The same for a window that may be maximised or minimised now, kept on the
// given work areas.
void ApplyPlacement(QWidget* window, const TWindowPlacement& placement, const QList<QRect>& workAreas);

// Where a window's outer rectangle must move so that it lies wholly on the
// work area it mostly covers (the nearest one when it covers none). Its size
// never changes; a window larger than the area ends on the area's left and top
// edges.
QPoint FullyVisiblePosition(const QRect& window, const QList<QRect>& workAreas);

// Moves a top-level window onto the screens as FullyVisiblePosition says.
void MakeFullyVisible(QWidget* window);
// The same onto the given work areas.
void MakeFullyVisible(QWidget* window, const QList<QRect>& workAreas);
