#pragma once

#include "CompactText.h"
#include "EntryListGrid.h"

#include <cstdint>
#include <limits>

class tHashTable;

// One alert of a "grolla-simplelist" window. A day can bring a million of
// them into one window, so the record is small: its texts usually fit in
// place, and the two changes are worked out from last and prev_close when
// shown instead of being stored a second time.
struct TGrollaEntry {
    TCompactText time;
    TCompactText symbol;
    double last = std::numeric_limits<double>::quiet_NaN();
    std::int32_t volume = 0;
    std::int32_t count = 0;
    double prev_close = 0;

    // Both are NaN (blank) unless last and prev_close are numbers above 0:
    // without both prices there is no change to show.
    double percent_change() const;
    double dollar_change() const;
    bool HasChange() const;
};

// Newest alert first; nothing caps it.
using TGrollaEntries = TEntryList<TGrollaEntry>;

// Time, symbol, last price, percent and dollar change, volume and count; the
// count cell turns yellow from 10 on.
class TGrollaGrid : public TEntryListGrid<TGrollaEntry> {
public:
    // Counts from this on get the yellow cell.
    static constexpr std::int32_t HighCount = 10;

    explicit TGrollaGrid(QWidget* owner);

protected:
    QString HeaderText(int col) const override;
    void CellColors(int col, int row, int index, bool header, TCellColors& colors) const override;
    void DrawDataCell(TGridCellPainter& cell, int col, int row, int index, TGridDrawState state) override;
};

// The entry an alert's "time", "symbol", "last", "prev_close", "volume" and
// "count" make.
TGrollaEntry GrollaEntryFromAlert(const tHashTable& alert);

// One alert: a new row on top, then shown. The cost does not grow with the list.
void GrollaSimpleListUpdate(TGrollaEntries& entries, TGrollaGrid& grid, const tHashTable& alert);
