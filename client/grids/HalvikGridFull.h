#pragma once

#include "AlertGrid.h"
#include "EntryList.h"
#include "MonotonicClock.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

class tHashTable;

// One row of a full top list. A row whose symbol is "-" separates groups.
struct THalvikTopListEntry {
    std::string symbol;
    double price_spike = std::numeric_limits<double>::quiet_NaN();
    double vol_rate = std::numeric_limits<double>::quiet_NaN();
    double todays_range = std::numeric_limits<double>::quiet_NaN();
    double opening_range = std::numeric_limits<double>::quiet_NaN();
    double strength = std::numeric_limits<double>::quiet_NaN();
    double up_trend = std::numeric_limits<double>::quiet_NaN();
    double near_high = std::numeric_limits<double>::quiet_NaN();
    double near_low = std::numeric_limits<double>::quiet_NaN();
    // Fractions from 0 to 1, drawn as pies.
    double new_high = std::numeric_limits<double>::quiet_NaN();
    double new_low = std::numeric_limits<double>::quiet_NaN();
    double last = std::numeric_limits<double>::quiet_NaN();
    double change = std::numeric_limits<double>::quiet_NaN();
    std::int32_t volume = 0;
    std::int32_t count = 0;
};

using THalvikTopListEntries = TEntryList<THalvikTopListEntry>;

// The "halvik" window's grid: a ranked list that the server sends whole, with
// the columns the user chose. Rows keep their place on screen: a list in a new
// order waits (the header turns pink) and is shown at most every 30 seconds,
// or never while frozen, while the rows on screen are refreshed in place.
// Selecting a row, by mouse or keyboard, hands its symbol over.
class THalvikTopListFullGrid : public TAlertGrid {
public:
    // Number of column codes; codes outside 0 to this - 1 show an empty column.
    static constexpr int ColumnCodeCount = 15;
    static constexpr int HighPieCode = 8;
    static constexpr int LowPieCode = 10;
    static constexpr std::int64_t SortIntervalMs = 30000;

    static constexpr TColor FrozenHeaderColor = 0xF8FE20;
    static constexpr TColor MissingHeaderColor = 0xC0C0FF;
    static constexpr TColor NormalHeaderColor = 0xD8E9EC;
    static constexpr TColor HighPieColor = 0x00FF00;
    static constexpr TColor LowPieColor = 0x0066FF;

    // An owner is required: without one EAssertionFailed is raised.
    explicit THalvikTopListFullGrid(QWidget* owner);

    // The window's "columns" setting: column codes separated by commas or
    // blanks, items optionally double-quoted; an item that is not an integer
    // reads as 0. Empty text gives the default columns 0 to 10.
    void SetColumns(const std::string& text);
    const std::vector<int>& Columns() const { return m_columns; }

    bool IgnoreSortTimer() const { return m_ignoreSortTimer; }
    void SetIgnoreSortTimer(bool value) { m_ignoreSortTimer = value; }

    // A new list received: shown at once when only values changed or a sort
    // is due, otherwise kept pending while the rows on screen are refreshed.
    void SetEntries(const THalvikTopListEntries& list);
    // Puts the pending list on screen, frozen or not; nothing when none waits.
    void SortNow();
    // SortNow when a list waits, the grid is not frozen and the last sort is
    // 30 seconds past (or the sort timer is ignored).
    void SortIfDue();
    // Unfreezing shows a waiting list at once; freezing never sorts.
    void SetFrozen(bool value);

    bool Frozen() const { return m_frozen; }
    bool Pending() const { return m_pending; }
    int MissingCount() const { return m_missingCount; }
    // Up to five symbols not on screen, then " and N more".
    const std::string& MissingText() const { return m_missingText; }
    const THalvikTopListEntries& Entries() const { return m_entries; }
    const THalvikTopListEntries& PendingEntries() const { return m_pendingEntries; }
    bool NotifySelection() const { return m_notifySelection; }
    const std::string& SelectedSymbol() const { return m_selectedSymbol; }

    // Where the symbol of a row the trader selects goes, besides the click's
    // OnSymbolChosen. What it throws is written to the debug window and the
    // selection goes ahead; unset, nothing is sent.
    std::function<void(const std::string& symbol)> OnSymbolSelected;

    // The clock that times re-sorts; tests hand in a fake one.
    void SetClock(TMonotonicClock clock) { m_clock = std::move(clock); }

    void FontChanged() override;

protected:
    int EntryCount() const override { return m_entries.Count(); }
    std::string EntrySymbol(int index) const override;
    bool IsHeaderCell(int col, int row, TGridDrawState state) const override;
    QString HeaderText(int col) const override;
    void CellColors(int col, int row, int index, bool header, TCellColors& colors) const override;
    void DrawDataCell(TGridCellPainter& cell, int col, int row, int index, TGridDrawState state) override;
    // The selected row is marked in its Symbol cell, by DrawDataCell.
    QRect CurrentMarkRect() const override { return {}; }
    // The selection hook: a newly selected symbol goes to the linking window.
    bool SelectCell(int col, int row) override;
    // Symbols are handed over on selection, not on every click.
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y) override;
    // As a click on the current row: selecting it again, which hands over its
    // symbol only when that differs from the last one handed over.
    void ActivateCurrentRow() override;

private:
    // A bitmap pair of one pie column: drawn at three times the cell size,
    // reduced into the result.
    struct TPieBitmaps {
        QImage Work;
        QImage Result;
    };

    // The code column `col` shows; -1 outside the columns.
    int CodeOf(int col) const;
    void ApplyColumns();
    bool SameSymbols() const;
    bool SortIsDue() const;
    void ApplyPending();
    void MergePending();
    void DrawPie(QPainter& painter, TPieBitmaps& bitmaps, double value, TColor fill, TColor background,
        const QRect& textArea);

    THalvikTopListEntries m_entries;
    THalvikTopListEntries m_pendingEntries;
    bool m_pending = false;
    int m_missingCount = 0;
    std::string m_missingText;
    bool m_ignoreSortTimer = false;
    bool m_frozen = false;
    // When a list was last put on screen by SortNow, on m_clock; meaningless
    // until m_sortedOnce, which freezing and unfreezing clear again.
    std::int64_t m_lastSortTime = 0;
    bool m_sortedOnce = false;
    TPieBitmaps m_highPie;
    TPieBitmaps m_lowPie;
    std::vector<int> m_columns { 0 };
    bool m_notifySelection = false;
    std::string m_selectedSymbol;
    TMonotonicClock m_clock;
};

// Whether two entries draw the same row.
bool SameOnScreen(const THalvikTopListEntry& a, const THalvikTopListEntry& b);

// Splits a "columns" setting into its items: blanks and commas separate, an
// item may be double-quoted ("" inside stands for one quote), and an empty
// item between commas or after a final comma counts.
std::vector<std::string> SplitColumnItems(const std::string& text);

// Reads the fifteen keys of one row, with the row number appended to each key.
THalvikTopListEntry HalvikEntryFromAlert(const tHashTable& alert, int row);

// One "halvik" alert: the whole list symbol0, symbol1, ... up to the first
// empty symbol replaces the window's list, which then goes to the grid.
void HalvikFullUpdate(THalvikTopListEntries& entries, THalvikTopListFullGrid& grid, const tHashTable& alert);
