#pragma once

#include "AlertGrid.h"
#include "EntryList.h"

#include <cmath>
#include <limits>
#include <string>

class tHashTable;

// One row of a points list or a simple list.
struct TPointsTopListEntry {
    std::string symbol;
    double last = std::numeric_limits<double>::quiet_NaN();
    double change = std::numeric_limits<double>::quiet_NaN();
};

using TPointsTopListEntries = TEntryList<TPointsTopListEntry>;

// Symbol, last price and change; the grid of the "pointslist" and
// "simplelist" windows.
class TPointsTopListGrid : public TAlertGrid {
public:
    static constexpr std::size_t SimpleListCap = 1000;

    explicit TPointsTopListGrid(QWidget* owner);

    // Takes a snapshot of the window's list and repaints.
    void SetEntries(const TPointsTopListEntries& list);
    const TPointsTopListEntries& Entries() const { return m_entries; }

protected:
    int EntryCount() const override { return m_entries.Count(); }
    std::string EntrySymbol(int index) const override;
    QString HeaderText(int col) const override;
    void DrawDataCell(TGridCellPainter& cell, int col, int row, int index, TGridDrawState state) override;

private:
    TPointsTopListEntries m_entries;
};

// "pointslist": the list is rebuilt from symbol0/last0/change0, symbol1, ...
// up to the first incomplete row, then shown.
void PointsListUpdate(TPointsTopListEntries& entries, TPointsTopListGrid& grid, const tHashTable& alert);
// "simplelist": one new row on top, at most 1000 rows, then shown.
void SimpleListUpdate(TPointsTopListEntries& entries, TPointsTopListGrid& grid, const tHashTable& alert);
