/*
 * Turns Qt's screen signals into one change call and lists the screens' rectangles. Signals from
 * the application and from the single screens all end in Changed(). ScreenSetKey turns a list of
 * rectangles into text, so that two sets of screens can be compared as strings.
 */
#include "Screens.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

#include <algorithm>

TSystemScreens::TSystemScreens()
{
    // m_context is the receiver of every connection here, so they end with this object and no
    // lambda, not even a queued one, runs on a destroyed one.
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, &m_context, [this](QScreen* screen) {
        Watch(screen);
        Changed();
    });
    // Called while the screen is still listed: the change is looked at once
    // the system has let it go.
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, &m_context, [this] {
        QMetaObject::invokeMethod(
            &m_context, [this] { Changed(); }, Qt::QueuedConnection);
    });
    for (QScreen* screen : QGuiApplication::screens())
        Watch(screen);
}

void TSystemScreens::Watch(QScreen* screen)
{
    QObject::connect(screen, &QScreen::geometryChanged, &m_context, [this] { Changed(); });
    QObject::connect(screen, &QScreen::availableGeometryChanged, &m_context, [this] { Changed(); });
}

QList<QRect> TSystemScreens::Geometries() const
{
    QList<QRect> geometries;
    for (const QScreen* screen : QGuiApplication::screens())
        geometries.append(screen->geometry());
    return geometries;
}

QList<QRect> TSystemScreens::WorkAreas() const
{
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}

QString ScreenSetKey(const QList<QRect>& geometries)
{
    QList<QRect> sorted = geometries;
    // Left decides first, then top, width and height: full HD screens listed with left 1920 before
    // left 0 still give "1920x1080+0+0,1920x1080+1920+0".
    std::sort(sorted.begin(), sorted.end(), [](const QRect& a, const QRect& b) {
        if (a.left() != b.left())
            return a.left() < b.left();
        if (a.top() != b.top())
            return a.top() < b.top();
        if (a.width() != b.width())
            return a.width() < b.width();
        return a.height() < b.height();
    });
    QStringList parts;
    for (const QRect& r : sorted)
        parts.append(QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.left()).arg(r.top()));
    return parts.join(QLatin1Char(','));
}
