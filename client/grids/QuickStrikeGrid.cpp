/*
 * Turns alerts into rows and paints them. QuickStrikeUpdate converts an alert's text fields into
 * an entry, pushes it to the front of the caller's list and hands that list to the grid, whose
 * overrides supply header texts, colours and cell contents by column and entry index. Missing
 * numbers travel as NaN from the alert to DrawDataCell, which leaves their cells blank. Change and
 * percent are worked out while painting and not stored.
 */
#include "QuickStrikeGrid.h"

#include "AlertFields.h"
#include "StringStringHashtables.h"

#include <cmath>
#include <utility>

namespace {

// The enumerators are the column indexes, so their order is the order of the columns.
// QuickStrikeWidthSamples lists its texts in the same order: a column added here needs a text
// there and a case in both HeaderText and DrawDataCell.
enum TQuickStrikeColumn {
    SymbolColumn,
    LastColumn,
    ChangeColumn,
    PercentColumn,
    DivergenceColumn,
    TimeColumn,
    QuickStrikeColumnCount
};

QStringList QuickStrikeWidthSamples()
{
    return { QStringLiteral("Symbol"), QStringLiteral("100.00"), QStringLiteral("-1.93"),
        QStringLiteral("-13.3%"), QStringLiteral("-0.12"), QStringLiteral("00:00:00") };
}

} // namespace

TQuickStrikeGrid::TQuickStrikeGrid(QWidget* owner)
    : TEntryListGrid(owner, QuickStrikeColumnCount, QuickStrikeWidthSamples())
{ }

QString TQuickStrikeGrid::HeaderText(int col) const
{
    switch (col) {
    case SymbolColumn:
        return QStringLiteral("Symbol");
    case LastColumn:
        return QStringLiteral("Last");
    case ChangeColumn:
        return QStringLiteral("Chg");
    case PercentColumn:
        return QStringLiteral("%Chg");
    case DivergenceColumn:
        return QStringLiteral("Divrg");
    case TimeColumn:
        return QStringLiteral("Time");
    default:
        return {};
    }
}

void TQuickStrikeGrid::CellColors(int, int, int index, bool header, TCellColors& colors) const
{
    // The newest alert stands out inverted.
    if (!header && index == 0) {
        colors.Background = BaseColor();
        colors.Text = ColorBlack;
    }
}

void TQuickStrikeGrid::DrawDataCell(TGridCellPainter& cell, int col, int, int index, TGridDrawState)
{
    const TQuickStrikeEntry& entry = Entry(index);
    // Both derived columns need both prices: last 99.50 with prev_close 100.00 gives a change of
    // -0.50 and a percent of -0.5.
    const bool haveChange = !std::isnan(entry.last) && !std::isnan(entry.prev_close);
    switch (col) {
    case SymbolColumn:
        cell.DrawLeftAligned(cell.FitText(cell.FromAlertText(entry.symbol)));
        break;
    case LastColumn:
        if (!std::isnan(entry.last))
            cell.DrawRightAligned(cell.FormatPrice(entry.last));
        break;
    case ChangeColumn:
        if (haveChange)
            cell.DrawRightAligned(cell.FormatPrice(entry.last - entry.prev_close));
        break;
    case PercentColumn:
        // A previous close of zero would divide by zero, so the percent stays blank while the
        // change is still drawn.
        if (haveChange && entry.prev_close != 0)
            cell.DrawRightAligned(
                cell.FormatPercent((entry.last - entry.prev_close) / entry.prev_close * 100));
        break;
    case DivergenceColumn:
        if (!std::isnan(entry.sma_divergence))
            cell.DrawRightAligned(cell.FormatPrice(entry.sma_divergence));
        break;
    case TimeColumn:
        // The time is shown as received; what does not fit is clipped, not cut.
        cell.DrawLeftAligned(cell.FromAlertText(entry.time));
        break;
    default:
        break;
    }
}

TQuickStrikeEntry QuickStrikeEntryFromAlert(const tHashTable& alert)
{
    TQuickStrikeEntry entry;
    entry.symbol = alert.Get("symbol");
    entry.last = AlertDouble(alert, "last");
    entry.prev_close = AlertDouble(alert, "prev_close");
    entry.sma_divergence = AlertDouble(alert, "sma_divergence");
    entry.time = alert.Get("time");
    return entry;
}

void QuickStrikeUpdate(TQuickStrikeEntries& entries, TQuickStrikeGrid& grid, const tHashTable& alert)
{
    // The push comes first, so that the list given to the grid has the new entry at index 0, the
    // one CellColors inverts.
    entries.PushFront(QuickStrikeEntryFromAlert(alert), TQuickStrikeGrid::EntriesCap);
    grid.SetEntries(entries);
}
