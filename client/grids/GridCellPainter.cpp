/*
 * Measures, shortens and draws the text of one grid cell, and turns numbers into text that fits
 * it. The Format functions take their digits from FormatFixed and only return text; the caller
 * hands that to one of the Draw functions, which pick the x position and leave the drawing to
 * DrawAt. Widths go through TextWidth, which looks at the cell's last measurement first and then
 * at the shared TTextWidths, if MeasureWith has set one.
 */
#include "GridCellPainter.h"

#include "AlertFields.h"
#include "SystemText.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

void TTextWidths::Use(const QFont& font, const QPaintDevice& device)
{
    const qreal pixelRatio = device.devicePixelRatioF();
    // Both are compared because the pixel ratio can change while the logical DPI stays the same,
    // as on a move to another screen.
    if (font == m_font && device.logicalDpiX() == m_dpiX && device.logicalDpiY() == m_dpiY
        && pixelRatio == m_pixelRatio)
        return;
    m_widths.clear();
    m_font = font;
    m_dpiX = device.logicalDpiX();
    m_dpiY = device.logicalDpiY();
    m_pixelRatio = pixelRatio;
}

int TTextWidths::Width(const QFontMetrics& metrics, const QString& s)
{
    if (const auto found = m_widths.find(s); found != m_widths.end())
        return found->second;
    // Runs only on a miss, so the 4097th different text empties the store and is then kept alone.
    // The metrics are not part of the key: they must be those of the font last given to Use.
    if (m_widths.size() >= Capacity)
        m_widths.clear();
    const int width = metrics.horizontalAdvance(s);
    m_widths.emplace(s, width);
    return width;
}

// The metrics are taken once, here: a font set on the painter later changes neither the measured
// widths nor the text height used by DrawAt.
TGridCellPainter::TGridCellPainter(QPainter& painter, const QRect& textArea, TColor textColor)
    : m_painter(painter)
    , m_area(textArea)
    , m_textColor(textColor)
    , m_metrics(painter.fontMetrics())
{ }

QRect TGridCellPainter::TextAreaOf(const QRect& cellRect, bool header3D)
{
    QRect area = cellRect;
    if (header3D)
        area.adjust(1, 1, -1, -1);
    // Tests the width left after the header shrink: a header cell of 16 pixels comes down to 14
    // and keeps them all, one of 17 comes down to 15 and ends at 9.
    if (area.width() > MarginThreshold)
        area.adjust(3, 0, -3, 0);
    area.setWidth(std::max(area.width(), 0));
    area.setHeight(std::max(area.height(), 0));
    return area;
}

int TGridCellPainter::TextWidth(const QString& s) const
{
    // The -1 start value is needed because m_measuredText starts empty and would otherwise match
    // an empty s that was never measured.
    if (m_measuredWidth < 0 || s != m_measuredText) {
        m_measuredWidth = m_widths ? m_widths->Width(m_metrics, s) : m_metrics.horizontalAdvance(s);
        m_measuredText = s;
    }
    return m_measuredWidth;
}

qsizetype TGridCellPainter::Capacity() const
{
    // An area 50 pixels wide gives 4 x 51 = 204. The + 1 keeps the result at 4 or more even for an
    // empty area, so Visible can look at the character before the cut.
    return 4 * (static_cast<qsizetype>(std::max(m_area.width(), 0)) + 1);
}

QString TGridCellPainter::Visible(const QString& s) const
{
    qsizetype length = Capacity();
    if (s.size() <= length)
        return s;
    // A surrogate pair is one character and is never split.
    if (s.at(length - 1).isHighSurrogate())
        --length;
    return s.left(length);
}

QString TGridCellPainter::FromAlertText(std::string_view text) const
{
    // No character of a local code page takes more than four bytes: the bytes
    // kept hold at least Capacity() whole characters.
    const auto bytes = std::min(text.size(), static_cast<std::size_t>(4 * Capacity() + 4));
    // A character split at the byte limit comes after at least Capacity() whole ones, so Visible
    // cuts off whatever it decodes to.
    return Visible(FromSystemText(text.substr(0, bytes)));
}

QString TGridCellPainter::FitText(const QString& whole) const
{
    const QString s = Visible(whole);
    if (!TooWide(s))
        return s;
    const QString dots = QStringLiteral("...");
    // The dots are paid for first. With 60 pixels, dots of 12 and characters of 10, the budget of
    // 48 keeps four characters. If the dots alone are too wide the budget is negative, nothing is
    // kept, and DrawAt clips the dots.
    int budget = m_area.width() - TextWidth(dots);
    qsizetype kept = 0;
    while (kept < s.size()) {
        // A surrogate pair is one character and is never split.
        const qsizetype length = s.at(kept).isHighSurrogate() && kept + 1 < s.size() ? 2 : 1;
        const QString character = s.mid(kept, length);
        const int width
            = m_widths ? m_widths->Width(m_metrics, character) : m_metrics.horizontalAdvance(character);
        if (budget - width < 0)
            break;
        budget -= width;
        kept += length;
    }
    return s.left(kept) + dots;
}

void TGridCellPainter::DrawAt(int x, const QString& whole)
{
    // Nothing shows in a cell dragged too narrow to hold any text.
    if (m_area.isEmpty())
        return;
    const QString s = Visible(whole);
    // Recorded after the cut and after the empty-area test, so a cell with no area adds nothing to
    // the list.
    if (m_recorded)
        m_recorded->append(s);
    // Text taller than the area starts at its top and loses its bottom to the clip.
    const int y = m_area.top() + std::max(0, m_area.height() - m_metrics.height()) / 2;
    m_painter.save();
    // Intersecting keeps a clip the painter already has; save and restore stop this clip and pen
    // from reaching later drawing.
    m_painter.setClipRect(m_area, Qt::IntersectClip);
    m_painter.setPen(ToQColor(m_textColor));
    m_painter.drawText(QPoint(x, y + m_metrics.ascent()), s);
    m_painter.restore();
}

void TGridCellPainter::DrawLeftAligned(const QString& s)
{
    DrawAt(m_area.left(), s);
}

void TGridCellPainter::DrawRightAligned(const QString& s)
{
    // Measures the same cut text that DrawAt draws. Text wider than the area starts at the left
    // edge, so its beginning stays visible.
    DrawAt(m_area.left() + std::max(0, m_area.width() - TextWidth(Visible(s))), s);
}

void TGridCellPainter::DrawCentered(const QString& s)
{
    DrawAt(m_area.left() + std::max(0, m_area.width() - TextWidth(Visible(s))) / 2, s);
}

// Numbers are replaced whole, since their leading digits alone would read as another number.
QString TGridCellPainter::FitOrDots(const QString& s) const
{
    return TooWide(s) ? QStringLiteral("...") : s;
}

QString TGridCellPainter::FormatPrice(double x) const
{
    return FitOrDots(FormatFixed(x, 2, false));
}

QString TGridCellPainter::FormatTenths(double x) const
{
    return FitOrDots(FormatFixed(x, 1, false));
}

QString TGridCellPainter::FormatPercent(double x) const
{
    return FitOrDots(FormatFixed(x, 2, false) + QLatin1Char('%'));
}

QString TGridCellPainter::FormatVolume(std::int64_t n) const
{
    const QString full = FormatFixed(static_cast<double>(n), 0, true);
    if (!TooWide(full))
        return full;
    // Negative counts end here too, whatever their size.
    if (n < 1000)
        return QStringLiteral("...");
    // The unit is chosen before rounding, so 999,999 in a narrow cell is tried as 1,000.00K, not
    // as 1.00M.
    if (n < 1000000)
        return FormatScaled(static_cast<double>(n) / 1000, QLatin1Char('K'));
    return FormatScaled(static_cast<double>(n) / 1000000, QLatin1Char('M'));
}

QString TGridCellPainter::FormatScaled(double x, QChar letter) const
{
    // Each try rounds x itself, not the text before it: 1.449 gives 1.45M, then 1.4M, then 1M.
    for (int decimals = 2; decimals >= 0; --decimals) {
        const QString s = FormatFixed(x, decimals, true) + letter;
        if (!TooWide(s))
            return s;
    }
    return QStringLiteral("...");
}

QString TGridCellPainter::FormatFixed(double x, int decimals, bool thousands)
{
    if (!std::isfinite(x))
        return QLocale().toString(x);
    const TRegionalNumberSymbols& symbols = RegionalNumberSymbols();

    // Round the shortest decimal text that reads back as x: the number the
    // alert carried, so 0.125 and 1.005 both round up as written.
    char buffer[400];
    // The sign is left out here and added at the end, so halves move away from zero for negative
    // numbers too.
    const auto [end, error]
        = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(x), std::chars_format::fixed);
    std::string digits;
    std::string fraction;
    if (error == std::errc()) {
        const std::string text(buffer, end);
        const auto point = text.find('.');
        digits = text.substr(0, point);
        if (point != std::string::npos)
            fraction = text.substr(point + 1);
    } else {
        // Only magnitudes far below any shown decimal are this long.
        digits = "0";
    }

    bool roundUp = false;
    // The first dropped digit decides: 2.675 at two decimals drops a 5, so 267 becomes 268 and
    // shows as 2.68.
    if (static_cast<int>(fraction.size()) > decimals) {
        roundUp = fraction[static_cast<std::size_t>(decimals)] >= '5';
        fraction.resize(static_cast<std::size_t>(decimals));
    } else {
        fraction.append(static_cast<std::size_t>(decimals) - fraction.size(), '0');
    }
    std::string all = digits + fraction;
    if (roundUp) {
        // The carry runs through fraction and integer digits as one string: 9.996 leaves 999,
        // which turns to 000 and gains a leading 1. Splitting 1000 from the right then gives
        // 10.00.
        auto i = all.size();
        while (i > 0 && all[i - 1] == '9')
            all[--i] = '0';
        if (i == 0)
            all.insert(all.begin(), '1');
        else
            ++all[i - 1];
    }
    const std::string integerDigits = all.substr(0, all.size() - fraction.size());
    const std::string fractionDigits = all.substr(integerDigits.size());

    QString result;
    // Tested after rounding, so -0.004 at two decimals shows 0.00 without a sign, while -0.005
    // shows -0.01.
    const bool zero = all.find_first_not_of('0') == std::string::npos;
    if (std::signbit(x) && !zero)
        result += symbols.NegativeSign;
    for (std::size_t i = 0; i < integerDigits.size(); ++i) {
        // A separator goes before a digit when the digits left, itself included, are a multiple of
        // three: in 1234567 before the 2 and the 5.
        if (thousands && i > 0 && (integerDigits.size() - i) % 3 == 0)
            result += symbols.GroupSeparator;
        result += QLatin1Char(integerDigits[i]);
    }
    if (decimals > 0)
        result += symbols.DecimalPoint
            + QString::fromLatin1(fractionDigits.data(), static_cast<qsizetype>(fractionDigits.size()));
    return result;
}
