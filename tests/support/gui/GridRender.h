#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPaintDevice>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>
#include <memory>

class QWidget;

// Headless rendering of grids for pixel checks.

// A fixed-pitch font of the given pixel size, so that text widths in tests
// depend on the number of characters only (at 10 px each advance is nearly
// a whole 6 pixels).
QFont FixedPitchTestFont(int pixelSize = 10);

// Resizes and shows the widget, lets pending events run, and returns what it
// paints, as RGB32. Viewport coordinates equal widget coordinates in grids.
QImage RenderGrid(QWidget& grid, QSize size);

// Whether every pixel of the area has the colour.
bool AreaIsUniform(const QImage& image, const QRect& area, const QColor& color);
// Number of pixels of the area that differ from the colour.
int CountPixelsNot(const QImage& image, const QRect& area, const QColor& color);
// Smallest rectangle holding every pixel of the area that differs from the
// colour; empty when there is none.
QRect InkBounds(const QImage& image, const QRect& area, const QColor& color);
// Whether any pixel of the area has exactly the colour.
bool AreaContains(const QImage& image, const QRect& area, const QColor& color);

QColor PixelColor(const QImage& image, QPoint point);
// Whether the area holds a pixel close to the colour: text is antialiased, so
// its colour shows fully only near the middle of its strokes.
bool AreaHasInkOf(const QImage& image, const QRect& area, const QColor& color);

// Sends a mouse press/release pair (a click) or one event to a widget,
// at widget-local coordinates.
void SendMouseEvent(QWidget* target, int type, QPoint pos, Qt::MouseButton button);
void ClickAt(QWidget* target, QPoint pos, Qt::MouseButton button = Qt::LeftButton);
// The pointer comes into the widget at pos, moves over it (no button held), or leaves it.
void PointerEnters(QWidget* target, QPoint pos);
void PointerMoves(QWidget* target, QPoint pos);
void PointerLeaves(QWidget* target);

// A paint device that keeps the text drawn on it, one string per text item,
// and nothing else: it shows what a routine hands to the painter.
class TextRecordingDevice : public QPaintDevice {
public:
    explicit TextRecordingDevice(QSize size);
    ~TextRecordingDevice() override;

    QPaintEngine* paintEngine() const override;
    const QStringList& DrawnTexts() const;
    // Total length of the texts drawn.
    qsizetype DrawnLength() const;
    void Clear();

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    class Engine;
    std::unique_ptr<Engine> m_engine;
    QSize m_size;
};
