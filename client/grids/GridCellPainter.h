#pragma once

#include "ColorTools.h"
#include "SystemText.h"

#include <QFont>
#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QStringList>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>

// Widths of texts measured in one font on one device, kept so that a text
// drawn again (a row repainted, a row pushed down and uncovered, a number
// measured to fit and again to align) is shaped for drawing only.
class TTextWidths {
public:
    // Keeps at most this many texts; a full store starts afresh.
    static constexpr std::size_t Capacity = 4096;

    // Forgets every width unless it was measured in this font at this
    // resolution.
    void Use(const QFont& font, const QPaintDevice& device);
    int Width(const QFontMetrics& metrics, const QString& s);

private:
    QFont m_font;
    int m_dpiX = 0;
    int m_dpiY = 0;
    qreal m_pixelRatio = 0;
    std::unordered_map<QString, int> m_widths;
};

// The per-cell routines every grid shares. One painter serves one cell: it
// knows the cell's text area, draws text transparently in one colour, clipped
// to that area, and measures text in the painter's current font.
class TGridCellPainter {
public:
    // Cells narrower than this keep no side margins in their text area.
    static constexpr int MarginThreshold = 14;

    TGridCellPainter(QPainter& painter, const QRect& textArea, TColor textColor);

    // The cell rectangle shrunk by 1 pixel on every side for a 3-D header
    // cell, then by 3 more pixels left and right when wider than 14 pixels.
    // A cell dragged narrower than its margins gets an empty area, never a
    // negative one.
    static QRect TextAreaOf(const QRect& cellRect, bool header3D);

    // Alert text (8-bit text in the local code page) as far as this cell could
    // show it: see Visible.
    QString FromAlertText(std::string_view text) const;
    // s cut to the most characters the text area could show, so that a huge
    // value costs no more to measure and draw than one that just overflows. It
    // keeps 4 x (width + 1) characters: any character that advances the pen by a
    // quarter pixel or more lies beyond the area after that many, so what is
    // measured and drawn in the area does not change.
    QString Visible(const QString& s) const;

    const QRect& TextArea() const { return m_area; }
    QPainter& Painter() { return m_painter; }
    TColor TextColor() const { return m_textColor; }
    void SetTextColor(TColor color) { m_textColor = color; }

    // Measuring shapes the text, about as costly as drawing it; a number is
    // measured to see whether it fits and again to align it, so the cell keeps
    // its last measurement.
    int TextWidth(const QString& s) const;
    bool TooWide(const QString& s) const { return TextWidth(Visible(s)) > m_area.width(); }
    // s itself when it fits, else as many leading characters as fit with "...".
    QString FitText(const QString& s) const;

    // Every text drawn from now on is also appended to texts (the copy
    // command reads a row's cells this way, exactly as they are drawn).
    void RecordTextsInto(QStringList* texts) { m_recorded = texts; }
    // Widths come from there when set; its Use must have been called with the
    // painter's font and device.
    void MeasureWith(TTextWidths* widths) { m_widths = widths; }

    void DrawLeftAligned(const QString& s);
    void DrawRightAligned(const QString& s);
    void DrawCentered(const QString& s);

    // Numbers in the user's separators, halves rounded away from zero; "..."
    // (or an abbreviated form, for volumes) when the text does not fit.
    QString FormatPrice(double x) const;
    QString FormatTenths(double x) const;
    QString FormatPercent(double x) const;
    QString FormatVolume(std::int64_t n) const;
    QString FormatScaled(double x, QChar letter) const;

    // x with exactly `decimals` decimals, halves away from zero, in the user's
    // decimal separator, with or without thousands separators. Needs no cell.
    static QString FormatFixed(double x, int decimals, bool thousands);

    // Whether two values of a cell look the same: every NaN is an empty cell,
    // and -0 may show a sign that 0 does not.
    static bool SameShownNumber(double a, double b)
    {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b)
            || (std::isnan(a) && std::isnan(b));
    }

private:
    void DrawAt(int x, const QString& s);
    qsizetype Capacity() const;
    QString FitOrDots(const QString& s) const;

    QPainter& m_painter;
    QRect m_area;
    TColor m_textColor;
    QFontMetrics m_metrics;
    mutable QString m_measuredText;
    mutable int m_measuredWidth = -1;
    QStringList* m_recorded = nullptr;
    TTextWidths* m_widths = nullptr;
};
