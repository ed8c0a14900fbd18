/*
 * Turns alerts into entries and shows them in a seven-column grid, newest on top.
 * GrollaSimpleListUpdate builds an entry, pushes it onto the caller's list and hands that list to
 * the grid, which draws from its own snapshot through Entry. Values without meaning, such as a NaN
 * price or a count of 0, are kept in the entry and become blank cells only in DrawDataCell.
 */
#include "GrollaGrid.h"

#include "AlertFields.h"
#include "StringStringHashtables.h"

#include <cmath>

namespace {

// The order is shared with GrollaWidthSamples, which matches columns by position: a new column
// needs its sample at the same place there, besides its cases in HeaderText and DrawDataCell.
// GrollaColumnCount must stay last, as it is the number of columns given to the base class.
enum TGrollaColumn {
    TimeColumn,
    SymbolColumn,
    LastColumn,
    PercentColumn,
    DollarColumn,
    VolumeColumn,
    CountColumn,
    GrollaColumnCount
};

QStringList GrollaWidthSamples()
{
    // The Last column keeps the default width, also after a font change.
    return { QStringLiteral("00:00"), QStringLiteral("Symbol"), QString(), QStringLiteral("-1.93"),
        QStringLiteral("-1.93"), QStringLiteral("100,000,000"), QStringLiteral("10") };
}

} // namespace

double TGrollaEntry::percent_change() const
{
    if (!HasChange())
        return std::numeric_limits<double>::quiet_NaN();
    // HasChange has ruled out a prev_close of 0, so this never divides by zero. A last of 10.50
    // against 10 gives 5, and dollar_change gives 0.50.
    return (last - prev_close) / prev_close * 100;
}

double TGrollaEntry::dollar_change() const
{
    if (!HasChange())
        return std::numeric_limits<double>::quiet_NaN();
    return last - prev_close;
}

bool TGrollaEntry::HasChange() const
{
    // A price of 0 or less is no price, like a missing one (both tests fail for NaN).
    return last > 0 && prev_close > 0;
}

TGrollaGrid::TGrollaGrid(QWidget* owner)
    : TEntryListGrid(owner, GrollaColumnCount, GrollaWidthSamples())
{
    HookFontChanges();
}

QString TGrollaGrid::HeaderText(int col) const
{
    switch (col) {
    case TimeColumn:
        return QStringLiteral("Time");
    case SymbolColumn:
        return QStringLiteral("Symbol");
    case LastColumn:
        return QStringLiteral("Last");
    case PercentColumn:
        return QStringLiteral("%Chg");
    case DollarColumn:
        return QStringLiteral("$Chg");
    case VolumeColumn:
        return QStringLiteral("Volume");
    case CountColumn:
        return QStringLiteral("#");
    default:
        return {};
    }
}

void TGrollaGrid::CellColors(int col, int, int index, bool header, TCellColors& colors) const
{
    // The header and index tests must come before Entry, whose cast would turn a negative index
    // into a huge one. Other cells keep the colours passed in.
    if (!header && index >= 0 && col == CountColumn && Entry(index).count >= HighCount) {
        colors.Background = ColorYellow;
        colors.Text = ColorBlack;
    }
}

// The index must be that of an entry, as it is used untested. Texts too long for the cell keep
// their first characters before the dots; numbers do not.
void TGrollaGrid::DrawDataCell(TGridCellPainter& cell, int col, int, int index, TGridDrawState)
{
    const TGrollaEntry& entry = Entry(index);
    switch (col) {
    case TimeColumn:
        cell.DrawRightAligned(cell.FitText(cell.FromAlertText(entry.time.View())));
        break;
    case SymbolColumn:
        cell.DrawLeftAligned(cell.FitText(cell.FromAlertText(entry.symbol.View())));
        break;
    case LastColumn:
        // Only NaN is blank here: a last of 0 is drawn as 0.00, although both change cells of that
        // row stay empty.
        if (!std::isnan(entry.last))
            cell.DrawRightAligned(cell.FormatPrice(entry.last));
        break;
    case PercentColumn:
        if (const double change = entry.percent_change(); !std::isnan(change))
            cell.DrawRightAligned(cell.FormatTenths(change));
        break;
    case DollarColumn:
        if (const double change = entry.dollar_change(); !std::isnan(change))
            cell.DrawRightAligned(cell.FormatPrice(change));
        break;
    case VolumeColumn:
        if (entry.volume > 0)
            cell.DrawRightAligned(cell.FormatVolume(entry.volume));
        break;
    case CountColumn:
        // Sharing FormatVolume means a large count is shortened in a narrow cell as well, 1,234 to
        // 1.23K.
        if (entry.count > 0)
            cell.DrawRightAligned(cell.FormatVolume(entry.count));
        break;
    default:
        break;
    }
}

TGrollaEntry GrollaEntryFromAlert(const tHashTable& alert)
{
    TGrollaEntry entry;
    entry.time = alert.Get("time");
    entry.symbol = alert.Get("symbol");
    entry.last = AlertDouble(alert, "last");
    const double prevClose = AlertDouble(alert, "prev_close");
    // A NaN becomes 0, the field's default, and HasChange rejects both alike. In last the NaN is
    // kept, because the Last column tests for it.
    entry.prev_close = std::isnan(prevClose) ? 0 : prevClose;
    entry.count = AlertInteger(alert, "count");
    entry.volume = AlertInteger(alert, "volume");
    return entry;
}

void GrollaSimpleListUpdate(TGrollaEntries& entries, TGrollaGrid& grid, const tHashTable& alert)
{
    entries.PushFront(GrollaEntryFromAlert(alert));
    // Must follow the push: given the list as it was, SetEntries would find the snapshot it
    // already has and return without showing the alert.
    grid.SetEntries(entries);
}
