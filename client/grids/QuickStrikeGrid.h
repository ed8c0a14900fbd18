#pragma once

#include "EntryListGrid.h"

#include <cstddef>
#include <limits>
#include <string>

class tHashTable;

// One alert of a quick-strike or symbol-only window.
struct TQuickStrikeEntry {
    std::string symbol;
    double last = std::numeric_limits<double>::quiet_NaN();
    double prev_close = std::numeric_limits<double>::quiet_NaN();
    double sma_divergence = std::numeric_limits<double>::quiet_NaN();
    std::string time;
};

// Newest alert first.
using TQuickStrikeEntries = TEntryList<TQuickStrikeEntry>;

// The default window's grid: one row per alert, newest on top and inverted,
// with last price, change, percent change, SMA divergence and time.
class TQuickStrikeGrid : public TEntryListGrid<TQuickStrikeEntry> {
public:
    // The most alerts a quick-strike or symbol-only window keeps.
    static constexpr std::size_t EntriesCap = 1000;

    explicit TQuickStrikeGrid(QWidget* owner);

protected:
    QString HeaderText(int col) const override;
    void CellColors(int col, int row, int index, bool header, TCellColors& colors) const override;
    void DrawDataCell(TGridCellPainter& cell, int col, int row, int index, TGridDrawState state) override;
    int NewestEntriesMarked() const override { return 1; }
};

// The entry an alert's "symbol", "last", "prev_close", "sma_divergence" and
// "time" make; absent or unparsable numbers are NaN.
TQuickStrikeEntry QuickStrikeEntryFromAlert(const tHashTable& alert);

// One alert that passed the exclude test: a new row on top, at most 1000
// rows, then shown.
void QuickStrikeUpdate(TQuickStrikeEntries& entries, TQuickStrikeGrid& grid, const tHashTable& alert);
