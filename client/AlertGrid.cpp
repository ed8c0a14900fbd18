/*
 * Draws alert entries below a header and hands an entry's symbol to the linking unit when its row
 * is clicked. Derived grids supply entries, header texts and colours through hooks; CellEntry
 * turns a row into an entry index for both painting and clicking. A click spans two events:
 * MouseDown remembers the cell and symbol, and MouseUp sends the symbol if the release matches.
 */
#include "AlertGrid.h"

#include "ExternalLinkingUnit.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <exception>

TAlertGrid::TAlertGrid(QWidget* owner, int colCount, const QStringList& widthSamples, TGridOptions options)
    : TDrawGrid(nullptr)
    , m_widthSamples(widthSamples)
{
    SetColor(ColorBlack);
    SetColCount(colCount);
    SetRowCount(FixedRows + 1);
    SetOptions(options);
    // The font comes from the owner, so sizes are measured after setParent; without an owner
    // nothing is measured here.
    if (owner) {
        setParent(owner);
        MeasureSizes();
    }
}

void TAlertGrid::SetBaseColor(TColor color)
{
    m_baseColor = color;
    Invalidate();
}

QFont TAlertGrid::CellFont() const
{
    QFont cellFont = font();
    cellFont.setBold(false);
    cellFont.setItalic(false);
    cellFont.setUnderline(false);
    cellFont.setStrikeOut(false);
    return cellFont;
}

void TAlertGrid::SizeColumn(int index, const QString& sample)
{
    const int padding = Ctl3D() ? ColumnPadding3D : ColumnPaddingFlat;
    SetColWidths(index, QFontMetrics(font()).horizontalAdvance(sample) + padding);
}

void TAlertGrid::MeasureSizes()
{
    // The height of "Xy()" is the font's ascent plus descent, whatever the letters.
    SetDefaultRowHeight(QFontMetrics(font()).height() + 4);
    // Columns beyond the samples, or with an empty sample, keep their width.
    const int columns = std::min(ColCount(), static_cast<int>(m_widthSamples.size()));
    for (int col = 0; col < columns; ++col) {
        if (!m_widthSamples.at(col).isEmpty())
            SizeColumn(col, m_widthSamples.at(col));
    }
}

void TAlertGrid::FontChanged()
{
    MeasureSizes();
    Invalidate();
}

void TAlertGrid::changeEvent(QEvent* event)
{
    TDrawGrid::changeEvent(event);
    if (event->type() == QEvent::FontChange && m_hooksFontChanges)
        FontChanged();
}

void TAlertGrid::EntriesChanged(int count)
{
    // One data row stays even with no entries: 0 and 1 both give FixedRows + 1 rows, and CellEntry
    // reports the row of an empty list as showing nothing.
    SetRowCount(std::max(count, 1) + FixedRows);
    Invalidate();
}

bool TAlertGrid::CellEntry(int, int row, int& index) const
{
    index = row - FixedRows;
    return row >= FixedRows && index < EntryCount();
}

bool TAlertGrid::SameClickTarget(TGridCoord pressed, TGridCoord released) const
{
    // Only the row counts here: pressing in column 0 and releasing in column 3 of one row is a
    // click.
    return pressed.Y == released.Y;
}

bool TAlertGrid::IsHeaderCell(int, int, TGridDrawState state) const
{
    return state.Fixed;
}

void TAlertGrid::CellColors(int, int, int, bool, TCellColors&) const
{ }

void TAlertGrid::DrawCell(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state)
{
    const bool header = IsHeaderCell(col, row, state);
    int index = -1;
    const bool showsEntry = !header && CellEntry(col, row, index);
    // CellEntry sets the index even when it returns false, so it is reset before the colour hook
    // sees it.
    if (!showsEntry)
        index = -1;

    TCellColors colors;
    colors.Background = header ? FixedColor() : Color();
    colors.Text = header ? ColorBlack : m_baseColor;
    // The defaults are filled in first, so a hook need change only the colours it cares about.
    CellColors(col, row, index, header, colors);

    painter.setFont(CellFont());
    painter.fillRect(rect, ToQColor(colors.Background));
    const bool bevel = header && Ctl3D();
    if (bevel) {
        // A raised inner edge: light on the top and left, dark on the bottom and right.
        const QRect edge = rect;
        painter.setPen(palette().color(QPalette::Light));
        painter.drawLine(edge.topLeft(), edge.topRight());
        painter.drawLine(edge.topLeft(), edge.bottomLeft());
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawLine(edge.bottomLeft(), edge.bottomRight());
        painter.drawLine(edge.topRight(), edge.bottomRight());
    }

    TGridCellPainter cell(painter, TGridCellPainter::TextAreaOf(rect, bevel), colors.Text);
    if (header)
        cell.DrawCentered(cell.FitText(HeaderText(col)));
    else if (showsEntry)
        DrawDataCell(cell, col, row, index, state);
}

TGridCoord TAlertGrid::PointerCell(int x, int y) const
{
    TGridCoord cell = MouseCoord(x, y);
    // A pointer beside the grid gets row -1, which no data row matches, so a release there sends
    // nothing.
    if (x < 0 || x >= viewport()->width())
        cell.Y = -1;
    return cell;
}

void TAlertGrid::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y)
{
    TDrawGrid::MouseDown(button, modifiers, x, y);
    if (button != Qt::LeftButton)
        return;
    m_pressedSymbol.reset();
    m_pressedCell = PointerCell(x, y);
    int index = -1;
    // The symbol is taken at the press: if the list changes before the release, the symbol the
    // user pressed is still the one sent.
    if (m_pressedCell.Y >= FixedRows && CellEntry(m_pressedCell.X, m_pressedCell.Y, index))
        m_pressedSymbol = EntrySymbol(index);
}

void TAlertGrid::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y)
{
    TDrawGrid::MouseUp(button, modifiers, x, y);
    if (button != Qt::LeftButton)
        return;
    std::optional<std::string> symbol;
    // The swap empties the stored symbol before any test, so one press sends at most once.
    symbol.swap(m_pressedSymbol);
    if (!symbol || !LeftClickCompleted() || !SameClickTarget(m_pressedCell, PointerCell(x, y)))
        return;
    // The linking unit shows its own failures; nothing may leave a Qt event handler.
    try {
        SendSymbol(*symbol);
    } catch (const std::exception& error) {
        ReportLinkingError(error.what());
    }
}
