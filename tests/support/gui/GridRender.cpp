/*
 * Turns widgets into images and examines their pixels, feeds widgets made-up pointer events, and
 * records text drawn through a painter. The area checks first clip the area to the image, then
 * scan it row by row. The pointer helpers send their events directly, so the widget has handled
 * them on return. TextRecordingDevice gives painters an engine that keeps text and drops other
 * drawing.
 */
#include "GridRender.h"

#include <QApplication>
#include <QFontInfo>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QStringList>
#include <QWidget>

#include <cstdlib>

QFont FixedPitchTestFont(int pixelSize)
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    // The hint and the fixed-pitch flag steer Qt to another monospaced font where DejaVu Sans Mono
    // is not installed.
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
    // RGB32 pixels read back with alpha 255, just as QColor::rgb() returns its value, so the
    // checks below can compare whole pixels.
    return grid.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

int CountPixelsNot(const QImage& image, const QRect& area, const QColor& color)
{
    // Clipping keeps pixel() within range. An area wholly outside the image becomes an empty
    // rectangle with bottom below top, so the loops do not run and the count is 0.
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
    // An area that misses the image is not uniform; its count of 0 alone would let it pass.
    return !area.intersected(image.rect()).isEmpty() && CountPixelsNot(image, area, color) == 0;
}

QRect InkBounds(const QImage& image, const QRect& area, const QColor& color)
{
    const QRect clipped = area.intersected(image.rect());
    const QRgb background = color.rgb();
    // Uniting a null rectangle with another gives the other, so the first differing pixel sets the
    // bounds and later ones stretch them. Pixels at (2, 3) and (5, 4) give x 2, y 3, width 4,
    // height 2.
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
    // The held buttons describe the state after the event: a press includes its own button, a
    // release no longer does.
    const Qt::MouseButtons held = eventType == QEvent::MouseButtonPress || eventType == QEvent::MouseMove
        ? Qt::MouseButtons(button)
        : Qt::MouseButtons(Qt::NoButton);
    QMouseEvent event(
        eventType, QPointF(pos), target->mapToGlobal(QPointF(pos)), button, held, Qt::NoModifier);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack.
    QApplication::sendEvent(target, &event);
}

void PointerEnters(QWidget* target, QPoint pos)
{
    const QPointF local(pos);
    QEnterEvent event(local, local, target->mapToGlobal(local));
    QApplication::sendEvent(target, &event);
}

void PointerMoves(QWidget* target, QPoint pos)
{
    SendMouseEvent(target, QEvent::MouseMove, pos, Qt::NoButton);
}

void PointerLeaves(QWidget* target)
{
    QEvent event(QEvent::Leave);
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
            // Each channel must be less than 96 away. For red (255, 0, 0), the pixel (200, 90, 90)
            // counts, while (150, 0, 0) does not, being 105 off in red.
            if (std::abs(pixel.red() - color.red()) < 96 && std::abs(pixel.green() - color.green()) < 96
                && std::abs(pixel.blue() - color.blue()) < 96)
                return true;
        }
    return false;
}

// Claims all features so that QPainter hands drawing over as it is instead of emulating it through
// other calls. Texts grows by one entry per text item, in drawing order.
class TextRecordingDevice::Engine : public QPaintEngine {
public:
    Engine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    { }
    // The painter becomes active only if this returns true.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override { }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { }
    void drawPath(const QPainterPath&) override { }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override { }
    void drawTextItem(const QPointF&, const QTextItem& item) override { Texts.append(item.text()); }
    Type type() const override { return QPaintEngine::User; }

    QStringList Texts;
};

TextRecordingDevice::TextRecordingDevice(QSize size)
    : m_engine(std::make_unique<Engine>())
    , m_size(size)
{ }

TextRecordingDevice::~TextRecordingDevice() = default;

QPaintEngine* TextRecordingDevice::paintEngine() const
{
    // Successive painters share this one engine, so their texts add up until Clear().
    return m_engine.get();
}

const QStringList& TextRecordingDevice::DrawnTexts() const
{
    return m_engine->Texts;
}

qsizetype TextRecordingDevice::DrawnLength() const
{
    qsizetype length = 0;
    // Lengths are in UTF-16 units, so a character outside the Basic Multilingual Plane counts as
    // 2.
    for (const QString& text : m_engine->Texts)
        length += text.size();
    return length;
}

void TextRecordingDevice::Clear()
{
    m_engine->Texts.clear();
}

int TextRecordingDevice::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
    case PdmWidth:
        return m_size.width();
    case PdmHeight:
        return m_size.height();
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        // A fixed 96 dpi keeps point-sized fonts independent of the screen: 12 points are 12 * 96
        // / 72 = 16 pixels.
        return 96;
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        // Qt divides this value by the same scale, so returning the scale itself means a ratio of
        // 1.
        return static_cast<int>(devicePixelRatioFScale());
    default:
        return QPaintDevice::metric(metric);
    }
}
