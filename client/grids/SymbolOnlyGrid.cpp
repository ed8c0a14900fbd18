/*
 * Lays a list of entries over a field of cells used as a ring: m_newestCell is where entry 0 sits,
 * older entries lie in the cells before it, wrapping from cell 0 to the last one. SetEntries moves
 * that mark on by one cell per list and repaints the two cells concerned, while Relayout fits the
 * field to the control and counts the mark anew from cell 0. While the grid holds still,
 * SetEntries parks the list in m_waiting, and CatchUp takes it over later. Copying and the gap
 * line find their entry through CellToEntry.
 */
#include "SymbolOnlyGrid.h"

#include <QFontMetrics>
#include <QResizeEvent>

#include <algorithm>
#include <utility>

TSymbolOnlyGrid::TSymbolOnlyGrid(QWidget* owner)
    : TAlertGrid(owner, 1, QStringList(), goThumbTracking)
{
    SetVerticalScrollBar(false);
    // The column width must be set first, because Relayout divides by it. Without an owner the
    // layout waits, at the latest until SetEntries forces one for the first list that is not
    // empty.
    if (owner) {
        SizeDefaultColumn();
        Relayout(true);
    }
}

void TSymbolOnlyGrid::SizeDefaultColumn()
{
    const int padding = Ctl3D() ? ColumnPadding3D : ColumnPaddingFlat;
    SetDefaultColWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("Symbol")) + padding);
}

void TSymbolOnlyGrid::FontChanged()
{
    TAlertGrid::FontChanged();
    SizeDefaultColumn();
    Relayout(true);
}

void TSymbolOnlyGrid::Relayout(bool force)
{
    const int oldCols = ColCount();
    const int oldRows = RowCount();
    // At least one column and one data row remain however small the control is, so Cells() is not
    // 0 when SetEntries divides by it. A width of 250 with columns of 60 gives 4 columns.
    SetColCount(std::max(width() / DefaultColWidth(), 1));
    SetRowCount(std::max(height() / DefaultRowHeight(), FixedRows + 1));
    if (force || ColCount() != oldCols || RowCount() != oldRows) {
        // The oldest entry that fits lands in cell 0: with 12 cells, 30 entries put the newest in
        // cell 11, 5 entries put it in cell 4, and an empty list gives -1.
        m_newestCell = std::min(m_entries.Count(), Cells()) - 1;
        // Every cell may show another symbol now.
        ClearSelection();
        Invalidate();
    }
}

bool TSymbolOnlyGrid::CellToEntry(int col, int row, int& index) const
{
    if (col < 0 || col >= ColCount() || row < FixedRows || row >= RowCount())
        return false;
    // With 4 data rows, the second data row of column 2 is cell 1 + 4 * 2 = 9.
    const int cell = (row - FixedRows) + (RowCount() - FixedRows) * col;
    // The distance back from the newest cell is the entry's index. With 12 cells and the newest in
    // cell 3, cell 1 shows entry 2, while cell 4 gives -1 and wraps to 11, the oldest place. An
    // index beyond the list means the cell is still empty.
    index = m_newestCell - cell;
    if (index < 0)
        index += Cells();
    return index >= 0 && index < m_entries.Count();
}

void TSymbolOnlyGrid::SetEntries(const TQuickStrikeEntries& list, TListChange change)
{
    // New entries are counted against the last list received, which is the parked one if there is
    // one, so alerts counted during the hold are not counted again. With no count to be had, the
    // change passes for one alert.
    const std::optional<std::size_t> added = list.PushedFrontSince(m_waiting ? *m_waiting : m_entries);
    const int alerts = change == TListChange::Window ? 0 : added ? static_cast<int>(*added) : 1;
    if (HoldBack(alerts)) {
        m_waiting = list;
        return;
    }
    m_waiting.reset();
    if (list.empty()) {
        m_entries = list;
        ClearGap();
        Relayout(true);
        return;
    }
    // This runs before the new list is stored, so the mark still fits the old entries and the step
    // below moves it on by one: from -1 to cell 0 for a first entry.
    if (!m_laidOut) {
        Relayout(true);
        m_laidOut = true;
    }
    m_entries = list;
    // Only the cell that takes the new symbol and the one that showed the
    // newest change; the others keep their symbols.
    const int rows = RowCount() - FixedRows;
    if (m_newestCell >= 0)
        InvalidateCell(m_newestCell / rows, FixedRows + m_newestCell % rows);
    // After the last cell the mark wraps to cell 0: with 12 cells, 11 is followed by 0.
    m_newestCell = (m_newestCell + 1) % Cells();
    GapPushed(1, m_entries.Count());
    const int col = m_newestCell / rows;
    const int row = FixedRows + m_newestCell % rows;
    InvalidateCell(col, row);
    // The current cell's symbol was overwritten: the trader has not seen the new one there.
    if (Col() == col && Row() == row)
        ClearSelection();
}

void TSymbolOnlyGrid::CatchUp()
{
    // The exchange empties m_waiting, so that the next SetEntries compares with m_entries again.
    std::optional<TQuickStrikeEntries> waiting = std::exchange(m_waiting, std::nullopt);
    if (!waiting)
        return;
    // The count must be taken before m_entries is replaced. When it cannot be had, the place of
    // the gap is unknown and the mark is dropped.
    const std::optional<std::size_t> added = waiting->PushedFrontSince(m_entries);
    m_entries = *waiting;
    if (added)
        GapPushed(static_cast<int>(*added), m_entries.Count());
    else
        ClearGap();
    // Several symbols at once: the field is laid out again in arrival order.
    Relayout(true);
}

QRect TSymbolOnlyGrid::GapLineAt(int index) const
{
    // Across the bottom of the cell of the newest entry from before the mark:
    // the next cell in order holds the first entry after it.
    for (int col = 0; col < ColCount(); ++col) {
        for (int row = FixedRows; row < RowCount(); ++row) {
            int shown = -1;
            if (CellToEntry(col, row, shown) && shown == index) {
                const QRect cell = CellRect(col, row);
                // Two pixels high from bottom() - 1, the line covers the last two pixel rows of
                // the cell.
                return cell.isEmpty() ? QRect() : QRect(cell.left(), cell.bottom() - 1, cell.width(), 2);
            }
        }
    }
    return {};
}

QRect TSymbolOnlyGrid::CurrentMarkRect() const
{
    return CellRect(Col(), Row());
}

std::string TSymbolOnlyGrid::EntrySymbol(int index) const
{
    return m_entries[static_cast<std::size_t>(index)].symbol;
}

bool TSymbolOnlyGrid::CellEntry(int col, int row, int& index) const
{
    return CellToEntry(col, row, index);
}

bool TSymbolOnlyGrid::SameClickTarget(TGridCoord pressed, TGridCoord released) const
{
    return pressed.X == released.X && pressed.Y == released.Y;
}

QString TSymbolOnlyGrid::HeaderText(int) const
{
    return QStringLiteral("Symbol");
}

void TSymbolOnlyGrid::CellColors(int, int, int index, bool header, TCellColors& colors) const
{
    // The newest symbol stands out inverted.
    if (!header && index == 0) {
        colors.Background = BaseColor();
        colors.Text = ColorBlack;
    }
}

void TSymbolOnlyGrid::DrawDataCell(TGridCellPainter& cell, int, int, int index, TGridDrawState)
{
    cell.DrawLeftAligned(cell.FitText(cell.FromAlertText(m_entries[static_cast<std::size_t>(index)].symbol)));
}

void TSymbolOnlyGrid::resizeEvent(QResizeEvent* event)
{
    TAlertGrid::resizeEvent(event);
    Relayout(false);
}

void SymbolOnlyUpdate(TQuickStrikeEntries& entries, TSymbolOnlyGrid& grid, const tHashTable& alert)
{
    entries.PushFront(QuickStrikeEntryFromAlert(alert), TQuickStrikeGrid::EntriesCap);
    grid.SetEntries(entries);
}

QString TSymbolOnlyGrid::CopyText(bool)
{
    int index = -1;
    if (Row() < FixedRows || !CellEntry(Col(), Row(), index))
        return {};
    return FromSystemText(EntrySymbol(index));
}
