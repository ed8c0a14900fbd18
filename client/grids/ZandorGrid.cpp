/*
 * Turns alerts into rows and paints them over a background chosen by rank and count.
 * ZandorSimpleListUpdate converts an alert, pushes the entry to the front of the caller's list and
 * gives the list to the grid. DrawDataCell leaves a cell blank for NaN and for a volume or count
 * that is not positive, so the values ZandorEntryFromAlert stores decide what shows.
 */
#include "ZandorGrid.h"

#include "AlertFields.h"
#include "StringStringHashtables.h"

#include <cmath>

namespace {

// The enumerators are the column indexes; the texts in ZandorWidthSamples follow the same order
// and must change along with them.
enum TZandorColumn {
    TimeColumn,
    SymbolColumn,
    ChangeColumn,
    VolumeColumn,
    RvColumn,
    BbColumn,
    CountColumn,
    ZandorColumnCount
};

QStringList ZandorWidthSamples()
{
    return { QStringLiteral("00:00"), QStringLiteral("Symbol"), QStringLiteral("-1.93"),
        QStringLiteral("100,000,000"), QStringLiteral("10.00"), QStringLiteral("100.00"), QStringLiteral("10") };
}

} // namespace

TZandorGrid::TZandorGrid(QWidget* owner)
    : TEntryListGrid(owner, ZandorColumnCount, ZandorWidthSamples())
{
    HookFontChanges();
}

QString TZandorGrid::HeaderText(int col) const
{
    switch (col) {
    case TimeColumn:
        return QStringLiteral("Time");
    case SymbolColumn:
        return QStringLiteral("Symbol");
    case ChangeColumn:
        return QStringLiteral("%Chg");
    case VolumeColumn:
        return QStringLiteral("Volume");
    case RvColumn:
        return QStringLiteral("RV");
    case BbColumn:
        return QStringLiteral("BB");
    case CountColumn:
        return QStringLiteral("#");
    default:
        return {};
    }
}

void TZandorGrid::CellColors(int col, int, int index, bool header, TCellColors& colors) const
{
    // A header cell or a negative index has no entry, so this test must stay ahead of
    // Entry(index).
    if (header || index < 0)
        return;
    const TZandorEntry& entry = Entry(index);
    // The yellow count cell wins over the tint: with count 12 and rank 0.5, that cell is yellow
    // and the rest of the row gets the blend. A rank of 0 leaves the colours as they were passed
    // in.
    if (col == CountColumn && entry.count >= HighCount) {
        colors.Background = ColorYellow;
        colors.Text = ColorBlack;
    } else if (entry.rank != 0 && !std::isnan(entry.rank)) {
        colors.Background = BlendColor(ColorWhite, BaseColor(), entry.rank);
        colors.Text = ColorBlack;
    }
}

void TZandorGrid::DrawDataCell(TGridCellPainter& cell, int col, int, int index, TGridDrawState)
{
    const TZandorEntry& entry = Entry(index);
    switch (col) {
    case TimeColumn:
        cell.DrawRightAligned(cell.FitText(cell.FromAlertText(entry.time.View())));
        break;
    case SymbolColumn:
        cell.DrawLeftAligned(cell.FitText(cell.FromAlertText(entry.symbol.View())));
        break;
    case ChangeColumn:
        if (!std::isnan(entry.change))
            cell.DrawRightAligned(cell.FormatTenths(entry.change));
        break;
    case VolumeColumn:
        // An integer has no NaN to stand for a missing value, so zero and negative volumes are
        // left blank; the count below follows the same rule.
        if (entry.volume > 0)
            cell.DrawRightAligned(cell.FormatVolume(entry.volume));
        break;
    case RvColumn:
        if (!std::isnan(entry.rv))
            cell.DrawRightAligned(cell.FormatPrice(entry.rv));
        break;
    case BbColumn:
        if (!std::isnan(entry.bb))
            cell.DrawRightAligned(cell.FormatPrice(entry.bb));
        break;
    case CountColumn:
        if (entry.count > 0)
            cell.DrawRightAligned(cell.FormatVolume(entry.count));
        break;
    default:
        break;
    }
}

TZandorEntry ZandorEntryFromAlert(const tHashTable& alert)
{
    TZandorEntry entry;
    entry.time = alert.Get("time");
    entry.symbol = alert.Get("symbol");
    entry.change = AlertDouble(alert, "change");
    entry.count = AlertInteger(alert, "count");
    entry.volume = AlertInteger(alert, "volume");
    entry.bb = AlertDouble(alert, "bb");
    // Unlike the other doubles, a missing rank becomes 0, which CellColors takes as no tint.
    const double rank = AlertDouble(alert, "rank");
    entry.rank = std::isnan(rank) ? 0 : rank;
    entry.rv = AlertDouble(alert, "rv");
    return entry;
}

void ZandorSimpleListUpdate(TZandorEntries& entries, TZandorGrid& grid, const tHashTable& alert)
{
    // The push comes before SetEntries, so the list the grid gets already has the new row at index
    // 0.
    entries.PushFront(ZandorEntryFromAlert(alert));
    grid.SetEntries(entries);
}
