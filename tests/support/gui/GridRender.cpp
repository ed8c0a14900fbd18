#include "GridRender.h"

#include <QApplication>
#include <QFontInfo>
#include <QMouseEvent>
#include <QWidget>

#include <cstdlib>

QFont FixedPitchTestFont(int pixelSize)
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(pixelSize);
    return font;
}

QImage RenderGrid(QWidget& grid, QSize size)
{
    grid.resize(size);
    grid.show();
    QApplication::processEvents();
    return grid.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

int CountPixelsNot(const QImage& image, const QRect& area, const QColor& color)
{
    const QRect clipped = area.intersected(image.rect());
    const QRgb wanted = color.rgb();
    int count = 0;
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            if (image.pixel(x, y) != wanted)
                ++count;
    return count;
}

bool AreaIsUniform(const QImage& image, const QRect& area, const QColor& color)
{
    return !area.intersected(image.rect()).isEmpty() && CountPixelsNot(image, area, color) == 0;
}

QRect InkBounds(const QImage& image, const QRect& area, const QColor& color)
{
    const QRect clipped = area.intersected(image.rect());
    const QRgb background = color.rgb();
    QRect bounds;
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            if (image.pixel(x, y) != background)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

bool AreaContains(const QImage& image, const QRect& area, const QColor& color)
{
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            if (image.pixel(x, y) == color.rgb())
                return true;
    return false;
}

QColor PixelColor(const QImage& image, QPoint point)
{
    return QColor(image.pixel(point));
}

void SendMouseEvent(QWidget* target, int type, QPoint pos, Qt::MouseButton button)
{
    const auto eventType = static_cast<QEvent::Type>(type);
    const Qt::MouseButtons held = eventType == QEvent::MouseButtonPress || eventType == QEvent::MouseMove
        ? Qt::MouseButtons(button)
        : Qt::MouseButtons(Qt::NoButton);
    QMouseEvent event(
        eventType, QPointF(pos), target->mapToGlobal(QPointF(pos)), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void ClickAt(QWidget* target, QPoint pos, Qt::MouseButton button)
{
    SendMouseEvent(target, QEvent::MouseButtonPress, pos, button);
    SendMouseEvent(target, QEvent::MouseButtonRelease, pos, button);
}

bool AreaHasInkOf(const QImage& image, const QRect& area, const QColor& color)
{
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            const QColor pixel = PixelColor(image, QPoint(x, y));
            if (std::abs(pixel.red() - color.red()) < 96 && std::abs(pixel.green() - color.green()) < 96
                && std::abs(pixel.blue() - color.blue()) < 96)
                return true;
        }
    return false;
}
