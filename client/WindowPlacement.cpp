/*
 * Captures a window's placement, stores and reads it by window id, and applies it so that the
 * window lands on a screen. PlacementOf produces the structure that WriteWindowPlacement saves;
 * ReadWindowPlacement rebuilds it, and ApplyPlacement sets geometry, visibility and state before a
 * final position check. That check, MakeFullyVisible, measures the outer frame and leaves the
 * arithmetic to FullyVisiblePosition, which works on plain rectangles and touches no window.
 */
#include "WindowPlacement.h"

#include "PlacementStore.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace {

qint64 IntersectionArea(const QRect& a, const QRect& b)
{
    const QRect common = a.intersected(b);
    // Widened before multiplying, because the product of two int sides can exceed 32 bits.
    return common.isEmpty() ? 0 : qint64(common.width()) * common.height();
}

// Squared gap between two rectangles; 0 when they touch or overlap.
qint64 SquaredDistance(const QRect& a, const QRect& b)
{
    // At most one of the two differences is positive, and overlap on this axis leaves 0. With a at
    // left 0, width 100, and b at left 150, dx is 50; if they overlap vertically the result is
    // 2500. Left plus width is used because QRect::right() is one less than that.
    const qint64 dx = std::max<qint64>({ 0, qint64(b.left()) - (qint64(a.left()) + a.width()),
        qint64(a.left()) - (qint64(b.left()) + b.width()) });
    const qint64 dy = std::max<qint64>({ 0, qint64(b.top()) - (qint64(a.top()) + a.height()),
        qint64(a.top()) - (qint64(b.top()) + b.height()) });
    return dx * dx + dy * dy;
}

int WindowStateNumber(const QWidget* window)
{
    // Tested first, so a window that is both minimised and maximised is recorded as 1.
    if (window->isMinimized())
        return 1;
    if (window->isMaximized())
        return 2;
    return 0;
}

Qt::WindowStates WindowStateFromNumber(int state)
{
    switch (state) {
    case 1:
        return Qt::WindowMinimized;
    case 2:
        return Qt::WindowMaximized;
    // The stored number is not range-checked on reading, so an unknown one such as 7 ends up here
    // as the normal state.
    default:
        return Qt::WindowNoState;
    }
}

} // namespace

TWindowPlacement ReadWindowPlacement(
    const TPlacementStore& store, const std::string& windowId, const TWindowPlacement& current)
{
    const QString section = TPlacementStore::WindowSection(windowId);
    TWindowPlacement placement;
    // Each value falls back on its own: with only Width stored as 800 and a current 640x480 at
    // (10, 20), the result is 800x480 at (10, 20).
    const int width = store.ReadInteger(section, QStringLiteral("Width"), current.Normal.width());
    const int height = store.ReadInteger(section, QStringLiteral("Height"), current.Normal.height());
    const int left = store.ReadInteger(section, QStringLiteral("Left"), current.Normal.left());
    const int top = store.ReadInteger(section, QStringLiteral("Top"), current.Normal.top());
    placement.Normal = QRect(left, top, width, height);
    placement.Visible = store.ReadBool(section, QStringLiteral("Visible"), current.Visible);
    placement.State = store.ReadInteger(section, QStringLiteral("State"), current.State);
    return placement;
}

void WriteWindowPlacement(TPlacementStore& store, const std::string& windowId, const TWindowPlacement& placement)
{
    const QString section = TPlacementStore::WindowSection(windowId);
    store.WriteInteger(section, QStringLiteral("Width"), placement.Normal.width());
    store.WriteInteger(section, QStringLiteral("Height"), placement.Normal.height());
    store.WriteInteger(section, QStringLiteral("Left"), placement.Normal.left());
    store.WriteInteger(section, QStringLiteral("Top"), placement.Normal.top());
    store.WriteInteger(section, QStringLiteral("State"), placement.State);
    store.WriteBool(section, QStringLiteral("Visible"), placement.Visible);
}

TWindowPlacement PlacementOf(const QWidget* window)
{
    TWindowPlacement placement;
    // The rectangle the window has (or will have again) in the normal state,
    // whether it is minimised or maximised now.
    placement.Normal = window->normalGeometry();
    // Qt can report an empty normal geometry, for instance before a window was ever shown; the
    // current geometry stands in for it.
    if (placement.Normal.isNull())
        placement.Normal = window->geometry();
    placement.State = WindowStateNumber(window);
    placement.Visible = window->isVisible();
    return placement;
}

void ApplyPlacement(QWidget* window, const TWindowPlacement& placement)
{
    window->setGeometry(placement.Normal);
    window->setVisible(placement.Visible);
    // Set after the geometry, so that the rectangle is given as the normal one before the window
    // is maximised or minimised.
    window->setWindowState(WindowStateFromNumber(placement.State));
    MakeFullyVisible(window);
}

void ApplyPlacement(QWidget* window, const TWindowPlacement& placement, const QList<QRect>& workAreas)
{
    // The rectangle is the normal one: set while the window is in that state.
    window->setWindowState(Qt::WindowNoState);
    window->setGeometry(placement.Normal);
    window->setVisible(placement.Visible);
    window->setWindowState(WindowStateFromNumber(placement.State));
    MakeFullyVisible(window, workAreas);
}

QPoint FullyVisiblePosition(const QRect& window, const QList<QRect>& workAreas)
{
    // With no area to fit into, the position stays as it is; the indexing below also relies on a
    // non-empty list.
    if (workAreas.isEmpty())
        return window.topLeft();

    // The area the window mostly covers, or the nearest one when it covers none.
    qsizetype best = -1;
    qint64 bestArea = 0;
    for (qsizetype i = 0; i < workAreas.size(); ++i) {
        const qint64 area = IntersectionArea(window, workAreas[i]);
        // Strictly greater, so the earlier area wins a tie and best stays -1 when nothing
        // overlaps.
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    if (best < 0) {
        qint64 bestDistance = std::numeric_limits<qint64>::max();
        for (qsizetype i = 0; i < workAreas.size(); ++i) {
            const qint64 distance = SquaredDistance(window, workAreas[i]);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
    }

    const QRect& area = workAreas[best];
    qint64 left = window.left();
    qint64 top = window.top();
    // The far edges come first: a 400 wide window at 1800 on an area from 0 to 1920 would end at
    // 2200, so left becomes 1520.
    if (left + window.width() > qint64(area.left()) + area.width())
        left = qint64(area.left()) + area.width() - window.width();
    if (top + window.height() > qint64(area.top()) + area.height())
        top = qint64(area.top()) + area.height() - window.height();
    // Applied last so that the left and top edges win: a 2000 wide window on that area gets -80
    // above and 0 here.
    left = std::max<qint64>(left, area.left());
    top = std::max<qint64>(top, area.top());
    return QPoint(static_cast<int>(left), static_cast<int>(top));
}

void MakeFullyVisible(QWidget* window, const QList<QRect>& workAreas)
{
    const QRect frame = window->frameGeometry();
    const QPoint target = FullyVisiblePosition(frame, workAreas);
    // Moves by the difference, so the client area shifts along with the frame, and a window
    // already in place is not touched.
    if (target != frame.topLeft())
        window->move(window->pos() + (target - frame.topLeft()));
}

void MakeFullyVisible(QWidget* window)
{
    QList<QRect> workAreas;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens)
        workAreas.append(screen->availableGeometry());
    const QRect frame = window->frameGeometry();
    const QPoint target = FullyVisiblePosition(frame, workAreas);
    if (target != frame.topLeft())
        window->move(window->pos() + (target - frame.topLeft()));
}
