#pragma once

#include "CompactText.h"
#include "EntryListGrid.h"

#include <cstdint>
#include <limits>

class tHashTable;

// One alert of a "zandor-simplelist" window; kept small, like TGrollaEntry,
// since the list grows by one row per alert for the whole day.
struct TZandorEntry {
    TCompactText time;
    TCompactText symbol;
    double change = std::numeric_limits<double>::quiet_NaN();
    double bb = std::numeric_limits<double>::quiet_NaN();
    std::int32_t volume = 0;
    std::int32_t count = 0;
    // How far the row's background moves from white towards BaseColor.
    double rank = 0;
    double rv = std::numeric_limits<double>::quiet_NaN();
};

// Newest alert first; nothing caps it.
using TZandorEntries = TEntryList<TZandorEntry>;

// Time, symbol, percent change, volume, "RV", "BB" and count; each row is
// tinted by its rank and the count cell turns yellow from 10 on.
class TZandorGrid : public TEntryListGrid<TZandorEntry> {
public:
    // Counts from this on get the yellow cell.
    static constexpr std::int32_t HighCount = 10;

    explicit TZandorGrid(QWidget* owner);

protected:
    QString HeaderText(int col) const override;
    void CellColors(int col, int row, int index, bool header, TCellColors& colors) const override;
    void DrawDataCell(TGridCellPainter& cell, int col, int row, int index, TGridDrawState state) override;
};

// The entry an alert's "time", "symbol", "change", "count", "volume", "bb",
// "rank" and "rv" make.
TZandorEntry ZandorEntryFromAlert(const tHashTable& alert);

// One alert: a new row on top, then shown. The cost does not grow with the list.
void ZandorSimpleListUpdate(TZandorEntries& entries, TZandorGrid& grid, const tHashTable& alert);
