#include "BollingerGrid.h"

#include "AlertFields.h"
#include "StringStringHashtables.h"
#include "SystemText.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace {

enum TBollingerColumn { SymbolColumn, LastColumn, ChangeColumn, ExtraColumn, BollingerColumnCount };

constexpr TColor PositiveColor = 0x64FF64; // light green
constexpr TColor NegativeColor = 0x4B4BFF; // light red

QStringList BollingerWidthSamples()
{
    return { QStringLiteral("Symbol"), QStringLiteral("100.00"), QStringLiteral("-1.93"),
        QStringLiteral("-13.3%") };
}

// The set follows the list, so a symbol is listed exactly when an entry has it.
void RebuildSymbols(const TBollingerEntries& entries, TSortedStringSet& symbols)
{
    symbols.Clear();
    for (const TBollingerEntry& entry : entries)
        symbols.Add(entry.symbol);
}

// After the entry of symbol has left the list: its member leaves the set unless
// another entry, spelled with other letter cases, still stands for it.
void ForgetSymbol(const TBollingerEntries& entries, TSortedStringSet& symbols, const std::string& symbol)
{
    // One member more than entries: every entry has a member of its own, so
    // the symbol's member stands for nothing else now. The usual case, and cheap.
    if (symbols.Count() > entries.size()) {
        symbols.Remove(symbol);
        return;
    }
    TSortedStringSet probe;
    probe.Add(symbol);
    const bool stillListed = std::any_of(entries.begin(), entries.end(),
        [&](const TBollingerEntry& entry) { return probe.Contains(entry.symbol); });
    if (!stillListed)
        symbols.Remove(symbol);
}

// The place of the symbol's entry, spelled exactly so; -1 when it has none.
// The set answers first, so a symbol not listed costs no scan of the list.
std::ptrdiff_t FindSymbol(
    const TBollingerEntries& entries, const TSortedStringSet& symbols, const std::string& symbol)
{
    if (!symbols.Contains(symbol))
        return -1;
    const auto found = std::find_if(
        entries.begin(), entries.end(), [&](const TBollingerEntry& entry) { return entry.symbol == symbol; });
    return found == entries.end() ? -1 : found - entries.begin();
}

} // namespace

TBollingerGrid::TBollingerGrid(QWidget* owner)
    : TEntryListGrid(owner, BollingerColumnCount, BollingerWidthSamples())
{
    SetExtra("BBand");
}

void TBollingerGrid::SetExtra(const std::string& text)
{
    m_extraHeader = FromSystemText(text);
    InvalidateCell(ExtraColumn, 0);
}

TColor TBollingerGrid::SignColor(double x)
{
    if (x > 0)
        return PositiveColor;
    if (x < 0)
        return NegativeColor;
    return ColorWhite;
}

QString TBollingerGrid::HeaderText(int col) const
{
    switch (col) {
    case SymbolColumn:
        return QStringLiteral("Symbol");
    case LastColumn:
        return QStringLiteral("Last");
    case ChangeColumn:
        return QStringLiteral("Chg");
    case ExtraColumn:
        return m_extraHeader;
    default:
        return {};
    }
}

void TBollingerGrid::CellColors(int col, int, int index, bool header, TCellColors& colors) const
{
    if (header)
        return;
    // This grid has no base colour: text is white unless a sign colours it.
    colors.Text = ColorWhite;
    if (index < 0)
        return;
    const TBollingerEntry& entry = Entry(index);
    switch (col) {
    case LastColumn:
        colors.Text = SignColor(entry.last);
        break;
    case ChangeColumn:
        colors.Text = SignColor(entry.last - entry.prev_close);
        break;
    case ExtraColumn:
        colors.Text = SignColor(entry.dist_from_bb);
        break;
    default:
        break;
    }
}

void TBollingerGrid::DrawDataCell(TGridCellPainter& cell, int col, int, int index, TGridDrawState)
{
    const TBollingerEntry& entry = Entry(index);
    switch (col) {
    case SymbolColumn:
        cell.DrawLeftAligned(cell.FitText(cell.FromAlertText(entry.symbol)));
        break;
    case LastColumn:
        if (!std::isnan(entry.last))
            cell.DrawRightAligned(cell.FormatPrice(entry.last));
        break;
    case ChangeColumn:
        if (!std::isnan(entry.last) && !std::isnan(entry.prev_close))
            cell.DrawRightAligned(cell.FormatPrice(entry.last - entry.prev_close));
        break;
    case ExtraColumn:
        if (!std::isnan(entry.dist_from_bb))
            cell.DrawRightAligned(cell.FormatPrice(entry.dist_from_bb));
        break;
    default:
        break;
    }
}

bool BollingerPrecedes(const TBollingerEntry& a, const TBollingerEntry& b)
{
    const double ma = std::fabs(a.dist_from_bb);
    const double mb = std::fabs(b.dist_from_bb);
    const bool aMissing = std::isnan(ma);
    const bool bMissing = std::isnan(mb);
    if (aMissing != bMissing)
        return aMissing;
    if (!aMissing && ma != mb)
        return ma > mb;
    // std::string compares bytes as unsigned values.
    return a.symbol < b.symbol;
}

void BollingerUpdate(TBollingerEntries& entries, TSortedStringSet& symbols, TBollingerGrid& grid,
    const tHashTable& alert, std::int64_t nowMs)
{
    TBollingerEntry entry;
    entry.symbol = alert.Get("symbol");
    entry.received_at = nowMs;
    const std::string_view action = alert.Get("action");
    if (action == "add") {
        entry.last = AlertDouble(alert, "last");
        entry.prev_close = AlertDouble(alert, "prev_close");
        entry.dist_from_bb = AlertDouble(alert, "dist_from_bb");
        // Taking the old record out and scanning the rest for the first entry
        // that does not precede the new one gives the same place as moving
        // the entries between the old and the new place by one.
        const std::string symbol = entry.symbol;
        const std::ptrdiff_t f = FindSymbol(entries, symbols, entry.symbol);
        // A newcomer to a full list that would stand last goes again at once:
        // nothing changes, and nothing need be copied to find that out.
        if (f < 0 && entries.size() >= BollingerListCap && !BollingerPrecedes(entry, entries.back())) {
            grid.SetEntries(entries);
            return;
        }
        std::vector<TBollingerEntry> items = entries.ToVector();
        if (f >= 0)
            items.erase(items.begin() + f);
        // The list is kept in display order, so the first entry that does not
        // precede the new one is found by halving.
        const auto place = std::partition_point(items.begin(), items.end(),
            [&](const TBollingerEntry& listed) { return BollingerPrecedes(listed, entry); });
        items.insert(place, std::move(entry));
        // Past the cap the entry nearest its band, the last in the order, goes.
        std::optional<std::string> dropped;
        if (items.size() > BollingerListCap) {
            dropped = std::move(items.back().symbol);
            items.pop_back();
        }
        entries = TBollingerEntries(std::move(items));
        symbols.Add(symbol);
        if (dropped)
            ForgetSymbol(entries, symbols, *dropped);
    } else if (action == "delete") {
        const std::ptrdiff_t f = FindSymbol(entries, symbols, entry.symbol);
        if (f < 0)
            return;
        entries.Erase(static_cast<std::size_t>(f));
        ForgetSymbol(entries, symbols, entry.symbol);
    }
    grid.SetEntries(entries);
}

bool ExpireBollingers(
    TBollingerEntries& entries, TSortedStringSet& symbols, TBollingerGrid& grid, std::int64_t nowMs)
{
    std::vector<TBollingerEntry> kept;
    kept.reserve(entries.size());
    for (const TBollingerEntry& entry : entries) {
        // Kept while its last add lies less than the lifetime back.
        if (nowMs - entry.received_at < BollingerLifetimeMs)
            kept.push_back(entry);
    }
    if (kept.size() == entries.size())
        return false;
    entries = TBollingerEntries(std::move(kept));
    RebuildSymbols(entries, symbols);
    grid.SetEntries(entries, TListChange::Window);
    return true;
}

bool SameOnScreen(const TBollingerEntry& a, const TBollingerEntry& b)
{
    return a.symbol == b.symbol && TGridCellPainter::SameShownNumber(a.last, b.last)
        && TGridCellPainter::SameShownNumber(a.prev_close, b.prev_close)
        && TGridCellPainter::SameShownNumber(a.dist_from_bb, b.dist_from_bb);
}
