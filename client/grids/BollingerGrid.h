#pragma once

#include "EntryListGrid.h"
#include "SortedStringSet.h"

#include <cstdint>
#include <limits>
#include <string>

class tHashTable;

// One listed symbol of a "set" window.
struct TBollingerEntry {
    std::string symbol;
    double last = std::numeric_limits<double>::quiet_NaN();
    double prev_close = std::numeric_limits<double>::quiet_NaN();
    // Distance from the Bollinger band, signed, as sent.
    double dist_from_bb = std::numeric_limits<double>::quiet_NaN();
    // When the last add of the symbol was handled, in milliseconds of the
    // window's monotonic clock.
    std::int64_t received_at = 0;
};

// In display order: entries without a distance first, then by descending
// magnitude of the distance, equal magnitudes by symbol in byte order.
using TBollingerEntries = TEntryList<TBollingerEntry>;

// Whether the two entries draw alike, so that a replaced row need not be painted.
bool SameOnScreen(const TBollingerEntry& a, const TBollingerEntry& b);

// Symbol, last price, change and distance from the band, each number in the
// colour of its sign.
class TBollingerGrid : public TEntryListGrid<TBollingerEntry> {
public:
    explicit TBollingerGrid(QWidget* owner);

    // Header of the fourth column; "BBand" until set.
    const QString& ExtraHeader() const { return m_extraHeader; }
    void SetExtra(const std::string& text);

    // Light green above zero, white at zero, light red below (NaN: white).
    static TColor SignColor(double x);

protected:
    QString HeaderText(int col) const override;
    void CellColors(int col, int row, int index, bool header, TCellColors& colors) const override;
    void DrawDataCell(TGridCellPainter& cell, int col, int row, int index, TGridDrawState state) override;

private:
    QString m_extraHeader;
};

// Whether a precedes b in the display order. A total order, so NaN
// distances never break the scan for an entry's place.
bool BollingerPrecedes(const TBollingerEntry& a, const TBollingerEntry& b);

// One alert at monotonic time nowMs. "add" lists or refreshes the symbol at
// its place in the order; "delete" removes it, and changes and repaints
// nothing when it is not listed; any other action only repaints. symbols
// always holds the symbols of entries afterwards.
void BollingerUpdate(TBollingerEntries& entries, TSortedStringSet& symbols, TBollingerGrid& grid,
    const tHashTable& alert, std::int64_t nowMs);

// The most symbols listed at once. A set far longer than any window shows would
// only make every add slower; the entries nearest their band go first.
constexpr std::size_t BollingerListCap = 1000;

// How long an entry stays listed after its last add.
constexpr std::int64_t BollingerLifetimeMs = 2 * 60 * 1000;

// Drops the entries added BollingerLifetimeMs or more before nowMs, keeping
// the order, and rebuilds symbols from the rest; the grid is told only when
// something expired. Returns whether something did.
bool ExpireBollingers(
    TBollingerEntries& entries, TSortedStringSet& symbols, TBollingerGrid& grid, std::int64_t nowMs);
