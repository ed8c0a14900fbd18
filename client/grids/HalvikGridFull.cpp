/*
 * Shows a ranked list of symbols in the chosen columns and decides when a newly received order may
 * replace the one on screen. HalvikFullUpdate reads an alert into a list and passes it to
 * SetEntries, which stores it as pending and takes one of three paths: ApplyPending when the
 * symbols match row for row, SortNow when a re-sort is due, otherwise MergePending, which
 * refreshes rows in place. The pending flag survives a merge, so SortIfDue or SortNow can show the
 * list later. Painting takes its rows from m_entries, not from the pending list, and SelectCell
 * reports newly selected symbols through OnSymbolSelected.
 */
#include "HalvikGridFull.h"

#include "AlertFields.h"
#include "DebugLog.h"
#include "Errors.h"
#include "IniFile.h"
#include "StringStringHashtables.h"
#include "SystemText.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace {

struct TColumnCode {
    const char* Header;
    // Empty for the pie columns, which are as wide as a row is high.
    const char* WidthSample;
};

// Indexed by column code, so the order must match TColumnCodeName; an entry moved in one place
// only would give a column another one's header and width.
constexpr TColumnCode ColumnCodes[THalvikTopListFullGrid::ColumnCodeCount] = {
    { "Symbol", "XXXXX" },
    { "PrSpk", "99.9" },
    { "IPR", "99.9" },
    { "TRang", "99.9" },
    { "ORang", "99.9" },
    { "Strnth", "-99.9" },
    { "Up Tr", "-99.9" },
    { "Nr Hi", "99.9" },
    { "H", "" },
    { "Nr Lo", "99.9" },
    { "L", "" },
    { "Last", "999.9" },
    { "%Chg", "-1.93" },
    { "Volume", "100,000,000" },
    { "#", "100" },
};

// These numbers are what the columns setting holds, so renumbering them would change what existing
// settings show.
enum TColumnCodeName {
    SymbolCode = 0,
    PriceSpikeCode = 1,
    VolRateCode = 2,
    TodaysRangeCode = 3,
    OpeningRangeCode = 4,
    StrengthCode = 5,
    UpTrendCode = 6,
    NearHighCode = 7,
    NewHighCode = 8,
    NearLowCode = 9,
    NewLowCode = 10,
    LastCode = 11,
    ChangeCode = 12,
    VolumeCode = 13,
    CountCode = 14,
};

constexpr int DefaultColumnCount = 11;
constexpr double PriceSpikeHighlight = 7;
constexpr int PieScale = 3;
// The square a pie is drawn in must be larger than this, in work pixels.
constexpr int SmallestPieSide = 6;
// Qt measures arcs in sixteenths of a degree, from three o'clock, counter-clockwise.
constexpr int FullCircleArc = 360 * 16;
constexpr int TwelveOClockArc = 90 * 16;

const std::string SeparatorSymbol = "-";

QWidget* RequireOwner(QWidget* owner)
{
    // Runs while the base class's constructor arguments are evaluated, so a null owner is caught
    // before the base grid is built on it.
    Assert(owner != nullptr);
    return owner;
}

// Blue below half the usual volume rate, black at the usual rate, growing to
// red at three and a half times it.
TColor VolRateColor(double volRate)
{
    constexpr TColor blue = 0xFF0000;
    constexpr TColor red = 0x0000FF;
    if (std::isnan(volRate))
        return ColorBlack;
    if (volRate <= 0.5)
        return blue;
    if (volRate >= 3.5)
        return red;
    // Maps 1 to 3.5 onto a share of 0 to 1: a rate of 2.25 gives 1.25 / 2.5 = 0.5, halfway from
    // black to red. Below 1 the blue share grows as the rate falls: 0.75 gives 0.25 * 2 = 0.5.
    if (volRate >= 1)
        return BlendColor(ColorBlack, red, (volRate - 1) / 2.5);
    return BlendColor(ColorBlack, blue, (1 - volRate) * 2);
}

// Symbols are matched without regard to letter case; one key serves both
// sorting the index and searching it, so the two can never disagree.
QString LookupKey(const std::string& symbol)
{
    return FromSystemText(symbol).toCaseFolded();
}

// The columns setting is trimmed of spaces and control characters alike.
bool IsSpaceOrControl(char c)
{
    // The cast matters: where char is signed, bytes of 0x80 and up, such as those of UTF-8
    // letters, would be negative and count as blanks.
    return static_cast<unsigned char>(c) <= ' ' && c != '\0';
}

} // namespace

// Each pass reads one item, then the blanks and at most one comma after it: "3, 4 5" gives 3, 4
// and 5, while "1,,2" gives 1, an empty item and 2. A pass always consumes at least one character,
// which is what ends the loop.
std::vector<std::string> SplitColumnItems(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsSpaceOrControl(text[begin]))
        ++begin;
    while (end > begin && IsSpaceOrControl(text[end - 1]))
        --end;

    std::vector<std::string> items;
    std::size_t i = begin;
    while (i < end) {
        std::string item;
        if (text[i] == '"') {
            ++i;
            while (i < end) {
                if (text[i] == '"') {
                    // A doubled quote adds one quote and stays inside the item; a single one
                    // closes it. Without a closing quote the item runs to the end of the text.
                    if (i + 1 < end && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            while (i < end && !IsSpaceOrControl(text[i]) && text[i] != ',')
                item += text[i++];
        }
        items.push_back(std::move(item));
        while (i < end && IsSpaceOrControl(text[i]))
            ++i;
        if (i < end && text[i] == ',') {
            // "5," gives 5 and an empty item. Trailing blanks were cut off at the start, so a
            // final comma really is the last character here.
            if (i + 1 == end)
                items.emplace_back();
            ++i;
            while (i < end && IsSpaceOrControl(text[i]))
                ++i;
        }
    }
    return items;
}

// Row 3 is read from symbol3, price_spike3 and so on. An entry with an empty symbol is returned
// too; the caller takes it as the end of the list.
THalvikTopListEntry HalvikEntryFromAlert(const tHashTable& alert, int row)
{
    const std::string n = std::to_string(row);
    THalvikTopListEntry entry;
    entry.symbol = alert.Get("symbol" + n);
    entry.price_spike = AlertDouble(alert, "price_spike" + n);
    entry.vol_rate = AlertDouble(alert, "vol_rate" + n);
    entry.todays_range = AlertDouble(alert, "todays_range" + n);
    entry.opening_range = AlertDouble(alert, "opening_range" + n);
    entry.strength = AlertDouble(alert, "strength" + n);
    entry.up_trend = AlertDouble(alert, "up_trend" + n);
    entry.near_high = AlertDouble(alert, "near_high" + n);
    entry.near_low = AlertDouble(alert, "near_low" + n);
    entry.new_high = AlertDouble(alert, "new_high" + n);
    entry.new_low = AlertDouble(alert, "new_low" + n);
    entry.last = AlertDouble(alert, "last" + n);
    entry.change = AlertDouble(alert, "change" + n);
    entry.volume = AlertInteger(alert, "volume" + n);
    entry.count = AlertInteger(alert, "count" + n);
    return entry;
}

void HalvikFullUpdate(THalvikTopListEntries& entries, THalvikTopListFullGrid& grid, const tHashTable& alert)
{
    // Straight into the list's own storage, which grows in blocks: a long list
    // is never held twice while it is read.
    THalvikTopListEntries list;
    // A gap ends the list: with symbol0, symbol1 and symbol3 present, two rows are read. An empty
    // symbol0 gives an empty list, which still replaces the old one.
    for (int n = 0;; ++n) {
        THalvikTopListEntry entry = HalvikEntryFromAlert(alert, n);
        if (entry.symbol.empty())
            break;
        list.PushBack(std::move(entry));
    }
    entries = std::move(list);
    grid.SetEntries(entries);
}

THalvikTopListFullGrid::THalvikTopListFullGrid(QWidget* owner)
    : TAlertGrid(RequireOwner(owner), 1, {})
    , m_clock(SteadyClockMilliseconds)
{
    SetVerticalScrollBar(false);
    ApplyColumns();
    SetOptions(DefaultOptions | goRowSelect);
    // Here selection, not a key, hands symbols over: row 1 starts current.
    PlaceCurrent(0, FixedRows);
    HookFontChanges();
}

int THalvikTopListFullGrid::CodeOf(int col) const
{
    return col >= 0 && col < static_cast<int>(m_columns.size()) ? m_columns[static_cast<std::size_t>(col)]
                                                                : -1;
}

void THalvikTopListFullGrid::SetColumns(const std::string& text)
{
    const std::vector<std::string> items = SplitColumnItems(text);
    m_columns.clear();
    if (items.empty()) {
        for (int code = 0; code < DefaultColumnCount; ++code)
            m_columns.push_back(code);
    } else {
        // Codes are kept as given, repeats and unknown ones included: "0,0,99" makes three
        // columns, the last with no header and no data.
        for (const std::string& item : items)
            m_columns.push_back(ParseConfigInteger(item, 0));
    }
    ApplyColumns();
}

void THalvikTopListFullGrid::ApplyColumns()
{
    if (m_columns.empty())
        m_columns = { 0 };
    SetColCount(static_cast<int>(m_columns.size()));
    for (int col = 0; col < ColCount(); ++col) {
        const int code = CodeOf(col);
        if (code == NewHighCode || code == NewLowCode)
            SetColWidths(col, DefaultRowHeight());
        else if (code >= 0 && code < ColumnCodeCount)
            SizeColumn(col, QString::fromLatin1(ColumnCodes[code].WidthSample));
    }
    Invalidate();
}

void THalvikTopListFullGrid::FontChanged()
{
    TAlertGrid::FontChanged();
    ApplyColumns();
}

void THalvikTopListFullGrid::SetEntries(const THalvikTopListEntries& list)
{
    // The flag is set before the choice below, since ApplyPending asserts it and SortIsDue needs
    // it. A list with the same symbols in the same order is applied even while frozen, as no row
    // moves.
    m_pendingEntries = list;
    m_pending = true;
    if (SameSymbols())
        ApplyPending();
    else if (SortIsDue())
        SortNow();
    else
        MergePending();
}

bool THalvikTopListFullGrid::SameSymbols() const
{
    if (m_pendingEntries.size() != m_entries.size())
        return false;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_pendingEntries[i].symbol != m_entries[i].symbol)
            return false;
    }
    return true;
}

bool THalvikTopListFullGrid::SortIsDue() const
{
    if (!m_pending || m_frozen)
        return false;
    // Strictly later than the interval: after a sort at 1,000 ms, 31,000 is still too early and
    // 31,001 is due.
    return m_ignoreSortTimer || !m_sortedOnce || m_clock() > m_lastSortTime + SortIntervalMs;
}

void THalvikTopListFullGrid::SortNow()
{
    if (!m_pending)
        return;
    ApplyPending();
    // Only this path restarts the interval; value refreshes that SetEntries sends straight to
    // ApplyPending do not put off the next re-sort.
    m_lastSortTime = m_clock();
    m_sortedOnce = true;
}

void THalvikTopListFullGrid::SortIfDue()
{
    if (SortIsDue())
        SortNow();
}

void THalvikTopListFullGrid::SetFrozen(bool value)
{
    if (value == m_frozen)
        return;
    m_frozen = value;
    Invalidate();
    // Makes a sort due at once after unfreezing, even if the last one was moments ago; with no
    // list waiting, the next one in a new order is shown without delay. While freezing, m_frozen
    // still makes SortIsDue say no.
    m_sortedOnce = false;
    SortIfDue();
}

// Replaces the rows on screen with the pending list, repaints those that look different and
// settles what becomes of the selection. m_pendingEntries keeps its copy; the cleared flag alone
// says that nothing waits.
void THalvikTopListFullGrid::ApplyPending()
{
    Assert(m_pending);
    m_pending = false;
    const bool missedBefore = m_missingCount > 0;
    m_missingCount = 0;
    m_missingText.clear();
    const THalvikTopListEntries old = std::exchange(m_entries, m_pendingEntries);

    // The row count change may move the current row; that is no selection by the user.
    m_notifySelection = false;
    // An empty list still gets one row below the header, a blank one.
    SetRowCount(std::max(m_entries.Count(), 1) + FixedRows);
    m_notifySelection = true;
    // The header, and the separator rows drawn in its colours, change colour.
    if (missedBefore) {
        Invalidate();
    } else {
        // Going from 3 entries to 5, indexes 3 and 4 exist only in the new list, so their rows are
        // repainted if in sight; an index outside both lists needs nothing.
        for (int row = TopRow(); RowInSight(row); ++row) {
            const std::size_t index = static_cast<std::size_t>(row - FixedRows);
            const bool both = index < old.size() && index < m_entries.size();
            if (both ? !SameOnScreen(old[index], m_entries[index]) : (index < old.size() || index < m_entries.size()))
                InvalidateRow(row);
        }
    }

    // The selection stays only where its symbol stays. No current row at all
    // reads as -1, so any row outside the list means "no selection"; scrolling
    // to the top never moves the current row, so nothing is handed over unasked.
    const int s = Row() - FixedRows;
    const bool inList = s >= 0 && s < m_entries.Count();
    if (inList && m_entries[static_cast<std::size_t>(s)].symbol == m_selectedSymbol)
        return;
    if (inList)
        ClearSelection();
    // Once forgotten, the same symbol is handed over anew when it is selected again.
    m_selectedSymbol.clear();
    SetTopRow(FixedRows);
}

// Updates the rows already on screen and collects the pending symbols that have no row. Rows
// absent from the pending list keep their old values, no row is added, moved or removed, and
// m_pending stays set for a later sort.
void THalvikTopListFullGrid::MergePending()
{
    const bool missedBefore = m_missingCount > 0;
    m_missingCount = 0;
    m_missingText.clear();

    // Rows are refreshed in place: a long list is not copied for a few changes.
    std::vector<std::pair<QString, std::size_t>> index;
    index.reserve(m_entries.size());
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        index.emplace_back(LookupKey(m_entries[i].symbol), i);
    // Pairs with equal keys sort by position, so the search below lands on the first row of a
    // repeated symbol, such as the separator.
    std::sort(index.begin(), index.end());

    for (const THalvikTopListEntry& pending : m_pendingEntries) {
        const QString key = LookupKey(pending.symbol);
        const auto found = std::lower_bound(index.begin(), index.end(), key,
            [](const std::pair<QString, std::size_t>& item, const QString& wanted) {
                return item.first < wanted;
            });
        if (found != index.end() && found->first == key) {
            if (!SameOnScreen(m_entries[found->second], pending))
                InvalidateRow(static_cast<int>(found->second) + FixedRows);
            // Stored even when nothing visible changed. The repaint test has to come first, while
            // the old values are still there; the index stays valid because both symbols fold to
            // the same key.
            m_entries.Set(found->second, pending);
            continue;
        }
        ++m_missingCount;
        if (m_missingCount == 1)
            m_missingText = pending.symbol;
        else if (m_missingCount <= 5)
            m_missingText += ", " + pending.symbol;
    }
    // With seven missing symbols the text names five and ends in " and 2 more"; a repeated symbol
    // counts each time.
    if (m_missingCount > 5)
        m_missingText += " and " + std::to_string(m_missingCount - 5) + " more";
    // The header, and the separator rows drawn in its colours, change colour.
    if (missedBefore != (m_missingCount > 0))
        Invalidate();
}

bool SameOnScreen(const THalvikTopListEntry& a, const THalvikTopListEntry& b)
{
    const auto same = [](double x, double y) { return TGridCellPainter::SameShownNumber(x, y); };
    // Every field that DrawDataCell or CellColors uses has to be compared here: rows found equal
    // are not repainted, so one left out would leave stale cells on screen.
    return a.symbol == b.symbol && same(a.price_spike, b.price_spike) && same(a.vol_rate, b.vol_rate)
        && same(a.todays_range, b.todays_range) && same(a.opening_range, b.opening_range)
        && same(a.strength, b.strength) && same(a.up_trend, b.up_trend) && same(a.near_high, b.near_high)
        && same(a.near_low, b.near_low) && same(a.new_high, b.new_high) && same(a.new_low, b.new_low)
        && same(a.last, b.last) && same(a.change, b.change) && a.volume == b.volume && a.count == b.count;
}

std::string THalvikTopListFullGrid::EntrySymbol(int index) const
{
    return m_entries[static_cast<std::size_t>(index)].symbol;
}

bool THalvikTopListFullGrid::IsHeaderCell(int col, int row, TGridDrawState state) const
{
    if (state.Fixed)
        return true;
    int index = -1;
    // Separator rows count as header cells, which gives them the header's colours. The index is
    // used only once CellEntry has reported an entry.
    return CellEntry(col, row, index) && m_entries[static_cast<std::size_t>(index)].symbol == SeparatorSymbol;
}

QString THalvikTopListFullGrid::HeaderText(int col) const
{
    const int code = CodeOf(col);
    if (code < 0 || code >= ColumnCodeCount)
        return {};
    return QString::fromLatin1(ColumnCodes[code].Header);
}

void THalvikTopListFullGrid::CellColors(int col, int, int index, bool header, TCellColors& colors) const
{
    if (header) {
        // Frozen wins over missing symbols. A pending list that merely reorders the rows has no
        // missing symbols and leaves the normal colour.
        colors.Background = m_frozen ? FrozenHeaderColor
            : m_missingCount > 0     ? MissingHeaderColor
                                     : NormalHeaderColor;
        colors.Text = ColorBlack;
        return;
    }
    // A row without an entry is coloured as for a rate of NaN, black, in the Symbol and IPR
    // columns. Columns not handled below keep the colours the caller put in.
    const THalvikTopListEntry* entry = index >= 0 ? &m_entries[static_cast<std::size_t>(index)] : nullptr;
    const int code = CodeOf(col);
    if (code == SymbolCode || code == VolRateCode) {
        colors.Text = ColorWhite;
        colors.Background = VolRateColor(entry ? entry->vol_rate : std::nan(""));
    } else if (code == PriceSpikeCode && entry && entry->price_spike >= PriceSpikeHighlight) {
        colors.Background = ColorYellow;
        colors.Text = ColorBlack;
    }
}

void THalvikTopListFullGrid::DrawDataCell(
    TGridCellPainter& cell, int col, int row, int index, TGridDrawState state)
{
    const THalvikTopListEntry& entry = m_entries[static_cast<std::size_t>(index)];
    const auto tenths = [&cell](double value) {
        if (std::isfinite(value))
            cell.DrawRightAligned(cell.FormatTenths(value));
    };
    const auto pie = [&](TPieBitmaps& bitmaps, double value, TColor fill) {
        TCellColors colors;
        colors.Background = Color();
        colors.Text = BaseColor();
        // The pie is painted as a whole rectangle, so it needs the cell's own background, which
        // CellColors works out again here.
        CellColors(col, row, index, false, colors);
        DrawPie(cell.Painter(), bitmaps, value, fill, colors.Background, cell.TextArea());
    };

    switch (CodeOf(col)) {
    case SymbolCode:
        cell.DrawLeftAligned(cell.FitText(cell.FromAlertText(entry.symbol)));
        if (state.Selected) {
            // The selected row is marked in its Symbol cell only.
            QPainter& painter = cell.Painter();
            painter.save();
            painter.setPen(ToQColor(cell.TextColor()));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(CellRect(col, row).adjusted(0, 0, -1, -1));
            painter.restore();
        }
        break;
    case PriceSpikeCode:
        tenths(entry.price_spike);
        break;
    case VolRateCode:
        tenths(entry.vol_rate);
        break;
    case TodaysRangeCode:
        tenths(entry.todays_range);
        break;
    case OpeningRangeCode:
        tenths(entry.opening_range);
        break;
    case StrengthCode:
        tenths(entry.strength);
        break;
    case UpTrendCode:
        tenths(entry.up_trend);
        break;
    case NearHighCode:
        tenths(entry.near_high);
        break;
    case NewHighCode:
        pie(m_highPie, entry.new_high, HighPieColor);
        break;
    case NearLowCode:
        tenths(entry.near_low);
        break;
    case NewLowCode:
        pie(m_lowPie, entry.new_low, LowPieColor);
        break;
    case LastCode:
        if (std::isfinite(entry.last))
            cell.DrawRightAligned(cell.FormatPrice(entry.last));
        break;
    case ChangeCode:
        tenths(entry.change);
        break;
    case VolumeCode:
        if (entry.volume > 0)
            cell.DrawRightAligned(cell.FormatVolume(entry.volume));
        break;
    case CountCode:
        if (entry.count > 0)
            cell.DrawRightAligned(cell.FormatVolume(entry.count));
        break;
    default:
        break;
    }
}

// Draws enlarged and shrinks the result, which smooths the pie's edge. A text area of 20 x 14 is
// drawn on 60 x 42, where strips of 9 on the left and right leave a square of 42 x 42.
void THalvikTopListFullGrid::DrawPie(QPainter& painter, TPieBitmaps& bitmaps, double value, TColor fill,
    TColor background, const QRect& textArea)
{
    if (textArea.width() <= 0 || textArea.height() <= 0)
        return;
    const QSize workSize(textArea.width() * PieScale, textArea.height() * PieScale);
    if (bitmaps.Work.size() != workSize)
        bitmaps.Work = QImage(workSize, QImage::Format_RGB888);
    // A new image starts with undefined pixels and a reused one with the last pie, so the fill
    // must come before any drawing.
    bitmaps.Work.fill(ToQColor(background));

    // NaN fails this test too, so it never reaches the arc arithmetic.
    if (value > 0) {
        int left = 0;
        int top = 0;
        int right = workSize.width();
        int bottom = workSize.height();
        const int d = (bottom - top) - (right - left);
        // Trims the longer side to the shorter one. The two halves round differently so that their
        // sum is exact: with d = 3, one pixel goes at the top and two at the bottom.
        if (d > 0) {
            top += d / 2;
            bottom -= (d + 1) / 2;
        } else if (d < 0) {
            left += -d / 2;
            right -= (-d + 1) / 2;
        }
        const QRect square(left, top, right - left, bottom - top);
        if (square.width() > SmallestPieSide) {
            // This painter ends with the block, before ShrinkBitmap reads the image.
            QPainter work(&bitmaps.Work);
            work.setPen(Qt::NoPen);
            work.setBrush(ToQColor(fill));
            if (value >= 1) {
                work.drawEllipse(square);
            } else {
                // A wedge of value x 360 degrees from twelve o'clock towards
                // nine; a wedge too thin to measure is not drawn, where rays
                // that coincide would draw the whole circle.
                const int span = static_cast<int>(std::lround(value * FullCircleArc));
                if (span > 0)
                    work.drawPie(square, TwelveOClockArc, span);
            }
        }
    }

    ShrinkBitmap(bitmaps.Work, bitmaps.Result, PieScale, PieScale);
    painter.drawImage(textArea.topLeft(), bitmaps.Result);
}

bool THalvikTopListFullGrid::SelectCell(int col, int row)
{
    // The flag is false until the first ApplyPending has run and again while it changes the row
    // count, so moves made then are not reported.
    if (!m_notifySelection)
        return TAlertGrid::SelectCell(col, row);
    // Nothing here may stop the selection: a failed hand-over goes no further.
    GuardedCall("HalvikGridFull, THalvikTopListFullGrid.SelectCell", [&] {
        const int index = row - FixedRows;
        const std::string symbol = index >= 0 && index < m_entries.Count()
            ? m_entries[static_cast<std::size_t>(index)].symbol
            : "";
        // Compared with the last symbol handed over, not with the previous row: selecting AAA,
        // then a separator, then AAA again reports AAA once.
        if (symbol != m_selectedSymbol && !symbol.empty() && symbol != SeparatorSymbol) {
            // Stored before the call, so if the receiver throws, selecting the same symbol again
            // does not call it a second time.
            m_selectedSymbol = symbol;
            if (OnSymbolSelected)
                OnSymbolSelected(symbol);
        }
    });
    return TAlertGrid::SelectCell(col, row);
}

void THalvikTopListFullGrid::ActivateCurrentRow()
{
    if (Row() >= FixedRows)
        MoveCurrent(std::max(Col(), 0), Row());
}

void THalvikTopListFullGrid::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y)
{
    // Calls TDrawGrid directly and so leaves out whatever TAlertGrid does when a button is
    // released.
    TDrawGrid::MouseUp(button, modifiers, x, y);
}
