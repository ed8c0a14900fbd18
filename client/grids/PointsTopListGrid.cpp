/*
 * Shows a three-column list of symbol, last price and change, and fills it from alerts in two
 * ways. PointsListUpdate replaces the whole list from numbered keys, while SimpleListUpdate adds
 * one entry at the front; both change the caller's list first and then pass it to the grid.
 */
#include "PointsTopListGrid.h"

#include "AlertFields.h"
#include "StringStringHashtables.h"

#include <cmath>
#include <string>

namespace {

// PointsColumnCount must stay last, as its value is the number of columns; a new column also needs
// a width sample at the same position.
enum TPointsColumn { SymbolColumn, LastColumn, ChangeColumn, PointsColumnCount };

QStringList PointsWidthSamples()
{
    return { QStringLiteral("Symbol"), QStringLiteral("100.00"), QStringLiteral("-1.93") };
}

} // namespace

TPointsTopListGrid::TPointsTopListGrid(QWidget* owner)
    : TEntryListGrid(owner, PointsColumnCount, PointsWidthSamples())
{ }

QString TPointsTopListGrid::HeaderText(int col) const
{
    switch (col) {
    case SymbolColumn:
        return QStringLiteral("Symbol");
    case LastColumn:
        return QStringLiteral("Last");
    case ChangeColumn:
        return QStringLiteral("Chg");
    default:
        return {};
    }
}

void TPointsTopListGrid::DrawDataCell(TGridCellPainter& cell, int col, int, int index, TGridDrawState)
{
    const TPointsTopListEntry& entry = Entry(index);
    switch (col) {
    case SymbolColumn:
        cell.DrawLeftAligned(cell.FitText(cell.FromAlertText(entry.symbol)));
        break;
    case LastColumn:
        if (!std::isnan(entry.last))
            cell.DrawRightAligned(cell.FormatPrice(entry.last));
        break;
    case ChangeColumn:
        // The change is shown only beside a last price, so a row without one leaves both cells
        // blank.
        if (!std::isnan(entry.last) && !std::isnan(entry.change))
            cell.DrawRightAligned(cell.FormatPrice(entry.change));
        break;
    default:
        break;
    }
}

void PointsListUpdate(TPointsTopListEntries& entries, TPointsTopListGrid& grid, const tHashTable& alert)
{
    entries.Clear();
    for (int n = 0;; ++n) {
        const std::string suffix = std::to_string(n);
        TPointsTopListEntry entry;
        entry.symbol = alert.Get("symbol" + suffix);
        entry.last = AlertDouble(alert, "last" + suffix);
        entry.change = AlertDouble(alert, "change" + suffix);
        // The first incomplete row ends the list: if change2 reads as NaN, rows 0 and 1 are kept
        // and row 3 is not looked at.
        if (entry.symbol.empty() || std::isnan(entry.last) || std::isnan(entry.change))
            break;
        entries.PushBack(std::move(entry));
    }
    grid.SetEntries(entries);
}

void SimpleListUpdate(TPointsTopListEntries& entries, TPointsTopListGrid& grid, const tHashTable& alert)
{
    TPointsTopListEntry entry;
    entry.symbol = alert.Get("symbol");
    entry.last = AlertDouble(alert, "last");
    entry.change = AlertDouble(alert, "change");
    // The newest alert comes first, and the cap goes with the call to bound a list that otherwise
    // grows with each alert.
    entries.PushFront(std::move(entry), TPointsTopListGrid::SimpleListCap);
    grid.SetEntries(entries);
}

bool SameOnScreen(const TPointsTopListEntry& a, const TPointsTopListEntry& b)
{
    return a.symbol == b.symbol && TGridCellPainter::SameShownNumber(a.last, b.last)
        && TGridCellPainter::SameShownNumber(a.change, b.change);
}
