#pragma once

#include "EntryListGrid.h"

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

// Whether the two entries draw alike, so that a replaced row need not be painted.
bool SameOnScreen(const TPointsTopListEntry& a, const TPointsTopListEntry& b);

using TPointsTopListEntries = TEntryList<TPointsTopListEntry>;

// Symbol, last price and change; the grid of the "pointslist" and
// "simplelist" windows.
class TPointsTopListGrid : public TEntryListGrid<TPointsTopListEntry> {
public:
    static constexpr std::size_t SimpleListCap = 1000;

    explicit TPointsTopListGrid(QWidget* owner);

protected:
    QString HeaderText(int col) const override;
    void DrawDataCell(TGridCellPainter& cell, int col, int row, int index, TGridDrawState state) override;
};

// "pointslist": the list is rebuilt from symbol0/last0/change0, symbol1, ...
// up to the first incomplete row, then shown.
void PointsListUpdate(TPointsTopListEntries& entries, TPointsTopListGrid& grid, const tHashTable& alert);
// "simplelist": one new row on top, at most 1000 rows, then shown.
void SimpleListUpdate(TPointsTopListEntries& entries, TPointsTopListGrid& grid, const tHashTable& alert);
