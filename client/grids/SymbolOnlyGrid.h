#pragma once

#include "AlertGrid.h"
#include "QuickStrikeGrid.h"

#include <optional>

class tHashTable;

// The "symbol" window's grid: a fixed field of cells filling the window, with
// no scroll bars. Data cells are numbered down each column, then left to
// right; each new symbol takes the next cell, overwriting the oldest one
// shown, and the newest is inverted. After a resize that changes the number
// of cells, the shown entries are laid out again from cell 0 in arrival order.
class TSymbolOnlyGrid : public TAlertGrid {
public:
    explicit TSymbolOnlyGrid(QWidget* owner);

    // An empty list clears every cell and starts again at cell 0; any other
    // list is taken to hold exactly one new entry on top of the last one.
    void SetEntries(const TQuickStrikeEntries& list, TListChange change = TListChange::Alert);
    const TQuickStrikeEntries& Entries() const { return m_entries; }

    // Fits the columns and rows to the control's size; when forced, or when
    // either count changed, lays the entries out again from cell 0.
    void Relayout(bool force);
    // Whether the cell shows an entry, and which one.
    bool CellToEntry(int col, int row, int& index) const;

    // Number of the cell that shows entry 0; -1 when none does.
    int NewestCell() const { return m_newestCell; }
    bool LaidOut() const { return m_laidOut; }
    // Number of data cells.
    int Cells() const { return (RowCount() - FixedRows) * ColCount(); }

    // Row height and the one column width from the font, then a forced relayout.
    void FontChanged() override;
    // Every cell is an entry of its own: the current cell's symbol, with no header.
    QString CopyText(bool withHeader) override;

protected:
    int EntryCount() const override { return m_entries.Count(); }
    std::string EntrySymbol(int index) const override;
    bool CellEntry(int col, int row, int& index) const override;
    // Each cell shows its own entry: a click must end in the cell it began in.
    bool SameClickTarget(TGridCoord pressed, TGridCoord released) const override;
    QString HeaderText(int col) const override;
    void CellColors(int col, int row, int index, bool header, TCellColors& colors) const override;
    void DrawDataCell(TGridCellPainter& cell, int col, int row, int index, TGridDrawState state) override;
    // The current cell alone is framed.
    QRect CurrentMarkRect() const override;
    void CatchUp() override;
    QRect GapLineAt(int index) const override;

    void resizeEvent(QResizeEvent* event) override;

private:
    void SizeDefaultColumn();

    int m_newestCell = -1;
    TQuickStrikeEntries m_entries;
    // The newest list, while the grid holds still.
    std::optional<TQuickStrikeEntries> m_waiting;
    bool m_laidOut = false;
};

// One alert of a "symbol" window (no exclude test): a new entry on top, at
// most 1000, then shown.
void SymbolOnlyUpdate(TQuickStrikeEntries& entries, TSymbolOnlyGrid& grid, const tHashTable& alert);
