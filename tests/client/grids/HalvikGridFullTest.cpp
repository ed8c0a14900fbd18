/*
 * Checks a top list grid that takes whole lists and decides when to show them in their new order.
 * Alert parses key=value text and runs the full update of m_entries and the grid, while Show and
 * SetEntries give the grid a list directly. A list in a different order waits as pending until
 * more than 30 seconds have passed on the fake clock and SortIfDue is called, or until SortNow or
 * unfreezing shows it; meanwhile rows on screen take new values by symbol. Further fixtures add a
 * linking window, to see which symbols a selection hands over, and rendering, to check colours and
 * pies.
 */
#include "HalvikGridFull.h"

#include "DebugLogRecorder.h"
#include "Errors.h"
#include "EventLoop.h"
#include "ExternalLinkingUnit.h"
#include "FakeMonotonicClock.h"
#include "GridFixture.h"
#include "KeyValueParsing.h"
#include "RecordingConnector.h"
#include "StringStringHashtables.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWidget>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Marks a number that is missing. Checks on it use std::isnan, as NaN compares unequal even to
// itself.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// An entry with a symbol and, if given, a vol_rate. The rate lets a test tell refreshed values
// from old ones without a change of order.
THalvikTopListEntry Row(const std::string& symbol, double volRate = NaN)
{
    THalvikTopListEntry entry;
    entry.symbol = symbol;
    entry.vol_rate = volRate;
    return entry;
}

THalvikTopListEntries List(const std::vector<std::string>& symbols)
{
    std::vector<THalvikTopListEntry> rows;
    for (const std::string& symbol : symbols)
        rows.push_back(Row(symbol));
    return THalvikTopListEntries(std::move(rows));
}

// Reduces a list to its symbols in order, so that one comparison covers both content and order.
std::vector<std::string> Symbols(const THalvikTopListEntries& entries)
{
    std::vector<std::string> symbols;
    for (const THalvikTopListEntry& entry : entries)
        symbols.push_back(entry.symbol);
    return symbols;
}

// A grid in its window, timed by a fake monotonic clock.
class HalvikFixture : public GridFixture<THalvikTopListFullGrid, THalvikTopListEntries> {
protected:
    HalvikFixture()
        : GridFixture({ .FontPixelSize = 20 })
    {
        // Must come before the first list, so that each sort is timed by the fake clock and tests
        // can move time without waiting.
        m_grid->SetClock(m_clock.Function());
    }

    // Takes the whole path of an alert, from text through the table to m_entries and the grid.
    void Alert(const std::string& keyValues)
    {
        tHashTable table(0);
        ParseKeyValues(keyValues, table);
        HalvikFullUpdate(m_entries, *m_grid, table);
    }
    // Leaves m_entries alone, so tests that use it look at the grid's own entries.
    void Show(const std::vector<std::string>& symbols) { m_grid->SetEntries(List(symbols)); }
    // The order the grid shows now, which differs from the last list given while that one is
    // pending.
    std::vector<std::string> OnScreen() const { return Symbols(m_grid->Entries()); }

    FakeMonotonicClock m_clock;
};

TEST(HalvikGridConstruction, NeedsAnOwner)
{
    EXPECT_THROW(THalvikTopListFullGrid grid(nullptr), EAssertionFailed);
}

TEST_F(HalvikFixture, ListMaintenanceReadsEveryKeyOfEveryRowUpToTheFirstEmptySymbol)
{
    // Row 0 sets each key. Row 1 has a volume one above the largest 32-bit integer, a count and a
    // price that are not numbers, and no other values. The empty symbol2 ends the list, so symbol3
    // is not read although it has a name.
    Alert("symbol0=AAPL&price_spike0=7.5&vol_rate0=1.25&todays_range0=3&opening_range0=4&strength0=-5"
          "&up_trend0=6&near_high0=7&near_low0=8&new_high0=0.25&new_low0=0.5&last0=123.45&change0=-1.5"
          "&volume0=2147483647&count0=12"
          "&symbol1=B&volume1=2147483648&count1=x&last1=abc"
          "&symbol2=&symbol3=NEVER");
    ASSERT_EQ(Symbols(m_entries), (std::vector<std::string> { "AAPL", "B" }));
    const THalvikTopListEntry& a = m_entries[0];
    EXPECT_EQ(a.price_spike, 7.5);
    EXPECT_EQ(a.vol_rate, 1.25);
    EXPECT_EQ(a.todays_range, 3);
    EXPECT_EQ(a.opening_range, 4);
    EXPECT_EQ(a.strength, -5);
    EXPECT_EQ(a.up_trend, 6);
    EXPECT_EQ(a.near_high, 7);
    EXPECT_EQ(a.near_low, 8);
    EXPECT_EQ(a.new_high, 0.25);
    EXPECT_EQ(a.new_low, 0.5);
    EXPECT_EQ(a.last, 123.45);
    EXPECT_EQ(a.change, -1.5);
    EXPECT_EQ(a.volume, 2147483647);
    EXPECT_EQ(a.count, 12);
    // A volume past 32 bits is not an integer; absent or bad values are missing.
    const THalvikTopListEntry& b = m_entries[1];
    EXPECT_EQ(b.volume, 0);
    EXPECT_EQ(b.count, 0);
    EXPECT_TRUE(std::isnan(b.last));
    EXPECT_TRUE(std::isnan(b.price_spike));
    // This is the grid's first list, so it is shown without waiting.
    EXPECT_EQ(Symbols(m_grid->Entries()), Symbols(m_entries));
}

TEST_F(HalvikFixture, ListMaintenanceGrowsPastItsFirstLengthAndEmptiesWithoutSymbol0)
{
    std::string alert;
    for (int n = 0; n < 130; ++n)
        alert += "&symbol" + std::to_string(n) + "=S" + std::to_string(n);
    // Each piece begins with an ampersand, and substr(1) drops the first one.
    Alert(alert.substr(1));
    ASSERT_EQ(m_entries.size(), 130u);
    EXPECT_EQ(m_entries[129].symbol, "S129");
    // 130 entries and the header.
    EXPECT_EQ(m_grid->RowCount(), 131);

    // An empty list is a new order like any other: it empties the screen when due.
    Alert("symbol1=A&last0=3");
    EXPECT_TRUE(m_entries.empty());
    EXPECT_TRUE(m_grid->Pending());
    // Missing symbols are those of the waiting list that are not on screen. An empty list has
    // none, though it is pending.
    EXPECT_EQ(m_grid->MissingCount(), 0);
    m_clock.AdvanceSeconds(31);
    m_grid->SortIfDue();
    EXPECT_TRUE(m_grid->Entries().empty());
    // An empty grid still has two rows, the header and one below it.
    EXPECT_EQ(m_grid->RowCount(), 2);
}

// A columns setting as text and the column codes it must give, from left to right.
struct ColumnsCase {
    std::string setting;
    std::vector<int> codes;
};

void PrintTo(const ColumnsCase& c, std::ostream* os)
{
    *os << '"' << c.setting << '"';
}

class ColumnsCases : public HalvikFixture, public ::testing::WithParamInterface<ColumnsCase> { };

TEST_P(ColumnsCases, ReadsTheColumnsSetting)
{
    m_grid->SetColumns(GetParam().setting);
    EXPECT_EQ(m_grid->Columns(), GetParam().codes);
    EXPECT_EQ(m_grid->ColCount(), static_cast<int>(GetParam().codes.size()));
}

// A blank setting gives columns 0 to 10. Commas and white space separate items, and an item that
// is empty or not a number becomes 0, so "1,,2" gives 1, 0, 2. Quotes keep an item together: "1 2"
// in quotes is a single item, not a number, and so 0. A $ or 0x prefix means hexadecimal, which
// makes $C 12. Codes that name no column, such as 99 or -1, and repeated codes are kept.
INSTANTIATE_TEST_SUITE_P(Cases, ColumnsCases,
    ::testing::Values(ColumnsCase { "", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 } },
        ColumnsCase { "   ", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 } },
        ColumnsCase { "0,11,12,1,2,13", { 0, 11, 12, 1, 2, 13 } },
        ColumnsCase { " 13, x, 99 ", { 13, 0, 99 } }, ColumnsCase { "1 2\t3", { 1, 2, 3 } },
        ColumnsCase { "1,,2", { 1, 0, 2 } }, ColumnsCase { "1,", { 1, 0 } }, ColumnsCase { ",5", { 0, 5 } },
        ColumnsCase { "\"11\",\"1 2\",$C", { 11, 0, 12 } },
        ColumnsCase { "-1,$FFFF,0x0E", { -1, 65535, 14 } }, ColumnsCase { "2,2", { 2, 2 } }));

TEST_F(HalvikFixture, ColumnsTakeTheirSamplesPiesAreSquareAndUnknownCodesKeepTheDefaultWidth)
{
    const QFontMetrics metrics(m_owner.font());
    // Until SetColumns is called the grid has the single column 0, unlike after an empty setting,
    // which gives eleven.
    EXPECT_EQ(m_grid->Columns(), std::vector<int> { 0 });
    EXPECT_EQ(m_grid->ColWidths(0), metrics.horizontalAdvance(QStringLiteral("XXXXX")) + 16);

    // The x turns into column 0, hence the width of XXXXX at position 1. Codes 8 and 10 are pies
    // and take the row height as their width; 99 and -1 name no column.
    m_grid->SetColumns("13, x, 99, 8, 10, -1");
    EXPECT_EQ(m_grid->ColWidths(0), metrics.horizontalAdvance(QStringLiteral("100,000,000")) + 16);
    EXPECT_EQ(m_grid->ColWidths(1), metrics.horizontalAdvance(QStringLiteral("XXXXX")) + 16);
    EXPECT_EQ(m_grid->ColWidths(2), m_grid->DefaultColWidth());
    // The width equals the row height, which makes the cell square.
    EXPECT_EQ(m_grid->ColWidths(3), m_grid->DefaultRowHeight());
    EXPECT_EQ(m_grid->ColWidths(4), m_grid->DefaultRowHeight());

    // A new alert font re-measures rows and columns, pies included.
    m_owner.setFont(FixedPitchTestFont(30));
    RunEventLoopFor(10);
    const QFontMetrics larger(m_owner.font());
    EXPECT_EQ(m_grid->DefaultRowHeight(), larger.height() + 4);
    EXPECT_EQ(m_grid->ColWidths(0), larger.horizontalAdvance(QStringLiteral("100,000,000")) + 16);
    EXPECT_EQ(m_grid->ColWidths(3), m_grid->DefaultRowHeight());
}

// The re-sort rules, on the example of a screen A, B, C.
class PendingFixture : public HalvikFixture {
protected:
    // Shows the first list at once and so starts the 30 seconds from which the derived tests
    // count.
    PendingFixture()
    {
        Show({ "A", "B", "C" });
        EXPECT_FALSE(m_grid->Pending());
    }
};

TEST_F(PendingFixture, ANewOrderWaitsThirtySecondsWhileRowsOnScreenAreRefreshed)
{
    m_clock.AdvanceSeconds(10);
    THalvikTopListEntry b = Row("B", 2);
    THalvikTopListEntry a = Row("A", 3);
    THalvikTopListEntry d = Row("D", 4);
    // Against the screen A, B, C this list has another order, a new symbol D and no C. A and B
    // take their new rates in place, C stays on screen until the sort, and D is reported as
    // missing.
    m_grid->SetEntries(THalvikTopListEntries({ b, a, d }));
    EXPECT_EQ(OnScreen(), (std::vector<std::string> { "A", "B", "C" }));
    EXPECT_EQ(m_grid->Entries()[0].vol_rate, 3);
    EXPECT_EQ(m_grid->Entries()[1].vol_rate, 2);
    EXPECT_TRUE(std::isnan(m_grid->Entries()[2].vol_rate));
    EXPECT_TRUE(m_grid->Pending());
    EXPECT_EQ(m_grid->MissingCount(), 1);
    EXPECT_EQ(m_grid->MissingText(), "D");

    m_clock.AdvanceSeconds(20); // exactly 30 seconds after the sort: not yet
    m_grid->SortIfDue();
    EXPECT_TRUE(m_grid->Pending());
    // 31 seconds since the sort. The limit has to be exceeded, not just reached.
    m_clock.AdvanceSeconds(1);
    m_grid->SortIfDue();
    EXPECT_EQ(OnScreen(), (std::vector<std::string> { "B", "A", "D" }));
    EXPECT_FALSE(m_grid->Pending());
    EXPECT_EQ(m_grid->MissingCount(), 0);
    EXPECT_EQ(m_grid->MissingText(), "");
}

TEST_F(PendingFixture, TheSameOrderIsShownAtOnceEvenFrozenAndDoesNotCountAsASort)
{
    m_clock.AdvanceSeconds(29);
    // The same symbols in the same order, so the new values can be shown without moving a row.
    m_grid->SetEntries(THalvikTopListEntries({ Row("A", 1), Row("B", 2), Row("C", 3) }));
    EXPECT_FALSE(m_grid->Pending());
    EXPECT_EQ(m_grid->Entries()[2].vol_rate, 3);

    // The last sort is still the first list: a new order is due 30 seconds after it.
    Show({ "C", "B", "A" });
    EXPECT_TRUE(m_grid->Pending());
    // Now 29 + 2 = 31 seconds after the first list. Had the list in the same order counted as a
    // sort, just 2 seconds would have passed and the new order would still wait.
    m_clock.AdvanceSeconds(2);
    m_grid->SortIfDue();
    EXPECT_EQ(OnScreen(), (std::vector<std::string> { "C", "B", "A" }));

    m_grid->SetFrozen(true);
    // Freezing holds back a change of order, not new values: this list keeps C, B, A and is shown
    // at once.
    m_grid->SetEntries(THalvikTopListEntries({ Row("C", 4), Row("B"), Row("A") }));
    EXPECT_FALSE(m_grid->Pending());
    EXPECT_EQ(m_grid->Entries()[0].vol_rate, 4);
}

TEST_F(PendingFixture, IgnoringTheSortTimerShowsEveryListAtOnce)
{
    // The clock does not move in this test, so what shows the lists is this setting and not the
    // timer.
    m_grid->SetIgnoreSortTimer(true);
    Show({ "C", "A" });
    EXPECT_EQ(OnScreen(), (std::vector<std::string> { "C", "A" }));
    Show({ "X" });
    EXPECT_EQ(OnScreen(), std::vector<std::string> { "X" });
    // Frozen still holds the order.
    m_grid->SetFrozen(true);
    Show({ "Y" });
    EXPECT_EQ(OnScreen(), std::vector<std::string> { "X" });
}

TEST_F(PendingFixture, MissingTextNamesFiveSymbolsAndCountsTheRest)
{
    // A and B are on screen, which leaves seven of the nine missing: five are named in list order
    // and 7 - 5 = 2 are counted. C is on screen but not in the list, and does not count.
    Show({ "A", "G1", "G2", "B", "G3", "G4", "G5", "G6", "G7" });
    EXPECT_EQ(m_grid->MissingCount(), 7);
    EXPECT_EQ(m_grid->MissingText(), "G1, G2, G3, G4, G5 and 2 more");
    // Each new list recomputes it from the rows on screen.
    Show({ "B", "A", "Z" });
    EXPECT_EQ(m_grid->MissingText(), "Z");
    // A list can be pending with nothing missing, when it has the same symbols in another order.
    Show({ "C", "B", "A" });
    EXPECT_EQ(m_grid->MissingCount(), 0);
    EXPECT_EQ(m_grid->MissingText(), "");
    EXPECT_TRUE(m_grid->Pending());
}

TEST_F(HalvikFixture, MergeFindsSymbolsWhateverTheirLetterCaseAndOrder)
{
    // Case-blind order and byte order disagree on these three.
    Show({ "ABD", "Abe", "abc" });
    m_grid->SetEntries(THalvikTopListEntries({ Row("abc", 1), Row("abd", 2), Row("ABE", 3) }));
    EXPECT_EQ(m_grid->MissingCount(), 0);
    EXPECT_EQ(m_grid->MissingText(), "");
    // Rows keep their place and take the pending spelling; the order still waits.
    EXPECT_EQ(OnScreen(), (std::vector<std::string> { "abd", "ABE", "abc" }));
    EXPECT_EQ(m_grid->Entries()[0].vol_rate, 2);
    EXPECT_EQ(m_grid->Entries()[1].vol_rate, 3);
    EXPECT_EQ(m_grid->Entries()[2].vol_rate, 1);
    EXPECT_TRUE(m_grid->Pending());
}

TEST_F(PendingFixture, FreezingHoldsTheOrderAndUnfreezingShowsTheWaitingList)
{
    m_grid->SetFrozen(true);
    Show({ "C", "A" });
    // An hour is far past the 30 seconds, yet a frozen grid does not sort when SortIfDue is
    // called.
    m_clock.AdvanceSeconds(3600);
    m_grid->SortIfDue();
    EXPECT_EQ(OnScreen(), (std::vector<std::string> { "A", "B", "C" }));
    // Freezing a frozen grid again changes nothing; the waiting list is kept for the unfreezing
    // below.
    m_grid->SetFrozen(true);
    EXPECT_TRUE(m_grid->Pending());
    m_grid->SetFrozen(false);
    EXPECT_EQ(OnScreen(), (std::vector<std::string> { "C", "A" }));
    EXPECT_FALSE(m_grid->Frozen());

    // Unfreezing an unfrozen grid is no fresh start: a new order still waits.
    Show({ "A" });
    m_grid->SetFrozen(false);
    EXPECT_TRUE(m_grid->Pending());
}

TEST_F(PendingFixture, SortNowShowsTheWaitingListEvenFrozenAndDoesNothingWithoutOne)
{
    m_grid->SetFrozen(true);
    Show({ "B" });
    // Overrides both the freeze and the timer, since no time has passed here.
    m_grid->SortNow();
    EXPECT_EQ(OnScreen(), std::vector<std::string> { "B" });
    EXPECT_FALSE(m_grid->Pending());
    // With no list waiting the rows must stay as they are and not be replaced by an empty list.
    m_grid->SortNow();
    EXPECT_EQ(OnScreen(), std::vector<std::string> { "B" });
}

TEST(HalvikGridClock, TheFirstListIsShownAtOnceWhateverTheClockReads)
{
    QWidget owner;
    // The parent widget owns the grid and deletes it, so there is no delete here.
    auto* grid = new THalvikTopListFullGrid(&owner);
    // At a reading of 0 a grid that took 0 as the time of its last sort would hold the first list
    // back for 30 seconds.
    FakeMonotonicClock clock(0);
    grid->SetClock(clock.Function());
    grid->SetEntries(List({ "A" }));
    EXPECT_EQ(Symbols(grid->Entries()), std::vector<std::string> { "A" });
}

// Selections reach the connector through the linking window.
class SelectionFixture : public HalvikFixture {
protected:
    // The connector passes into the ownership of linking, while the plain pointer stays behind for
    // setting failures and reading results.
    SelectionFixture()
        : connector(new RecordingConnector)
        , linking(std::unique_ptr<TLinkingConnector>(connector))
    {
        m_grid->SetColumns("0,1");
        // The picture is not used. Rendering gives the grid a size of six rows, so that the cells
        // have places to click on.
        RenderGrid(*m_grid, QSize(300, 6 * m_grid->DefaultRowHeight()));
    }
    void Click(int row) { ClickAt(m_grid->viewport(), m_grid->CellRect(1, row).center()); }
    void Key(int key)
    {
        // Sent straight to the grid and handled before sendEvent returns, so neither the keyboard
        // focus nor the event loop matters.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(m_grid, &event);
    }

    // Must be declared before linking: members are initialised in the order of declaration, and
    // linking is built from this pointer.
    RecordingConnector* connector;
    TExternalLinkingWindow linking;
    LinkingErrorRecorder errors;
};

TEST_F(SelectionFixture, SelectingARowSendsEachNewSymbolOnce)
{
    Click(1); // before the first list nothing is passed on
    EXPECT_TRUE(connector->HandedOver.empty());

    // Rows 1 to 5 are A, B, a separator, B and C.
    Show({ "A", "B", "-", "B", "C" });
    Click(1);
    Click(1); // the same row again
    Click(2);
    Click(4); // another row of the same symbol
    Click(3); // a separator
    // The click on the separator moved to row 3 without sending anything. The first Down reaches
    // row 4, where B is still the symbol last handed over, and the second reaches C in row 5.
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    Click(0); // the header
    EXPECT_EQ(connector->HandedOver, (std::vector<std::string> { "A", "B", "C" }));
    EXPECT_EQ(m_grid->SelectedSymbol(), "C");
    EXPECT_EQ(m_grid->Row(), 5);
}

// Enter and the space bar do what a click on the current row does: nothing
// new for the symbol already handed over; Home and End select, and so send.
TEST_F(SelectionFixture, EnterActsAsAClickOnTheCurrentRow)
{
    // Rows 1 to 4 are A, a separator, B and C. B is sent once, when Down reaches row 3; Space and
    // Return there repeat it without effect. End then sends C from row 4 and Home sends A from row
    // 1.
    Show({ "A", "-", "B", "C" });
    Key(Qt::Key_Down); // onto the separator: nothing to send
    Key(Qt::Key_Return);
    Key(Qt::Key_Down);
    Key(Qt::Key_Space);
    Key(Qt::Key_Return);
    Key(Qt::Key_End);
    Key(Qt::Key_Home);
    EXPECT_EQ(connector->HandedOver, (std::vector<std::string> { "B", "C", "A" }));
    EXPECT_EQ(m_grid->Row(), 1);
}

TEST_F(SelectionFixture, AFailedHandOverIsDroppedAndTheSelectionGoesAhead)
{
    // Has to exist before the first failure, or the line logged for it would not be recorded.
    DebugLogRecorder log;
    Show({ "A", "B" });
    connector->FailWith = "connector gone";
    // The hand-over throws, yet the row and the selected symbol must change as if it had worked.
    Click(2);
    EXPECT_EQ(m_grid->Row(), 2);
    EXPECT_EQ(m_grid->SelectedSymbol(), "B");
    // An error of any kind, not only a std::exception.
    connector->FailWithNonStandardError = true;
    Click(1);
    EXPECT_EQ(m_grid->Row(), 1);
    EXPECT_EQ(m_grid->SelectedSymbol(), "A");
    // The failures go to the debug log checked below and not to the errors recorded for the
    // linking window.
    EXPECT_TRUE(errors.Errors().empty());
    EXPECT_EQ(log.Lines(),
        (std::vector<std::string> { "Class=Exception, Message=connector gone, Location=HalvikGridFull, "
                                    "THalvikTopListFullGrid.SelectCell",
            "Class=int, Message=an error of type int, which carries no message, Location=HalvikGridFull, "
            "THalvikTopListFullGrid.SelectCell" }));
}

TEST_F(SelectionFixture, ASelectionStaysWhereItsSymbolStaysThroughAReorder)
{
    // Without this each re-order would wait for the timer, and the selection could not be seen to
    // react.
    m_grid->SetIgnoreSortTimer(true);
    std::vector<std::string> many;
    for (int i = 0; i < 20; ++i)
        many.push_back("S" + std::to_string(i));
    Show(many);
    m_grid->SetTopRow(5);
    // Row 6 is entry 5, as row 0 is the header.
    Click(6); // S5
    ASSERT_EQ(m_grid->SelectedSymbol(), "S5");

    // Swaps rows 1 and 2, above the selection. S5 stays in row 6, so the selection and the scroll
    // position are kept.
    std::swap(many[0], many[1]);
    Show(many);
    EXPECT_EQ(m_grid->Row(), 6);
    EXPECT_EQ(m_grid->TopRow(), 5);
    EXPECT_EQ(m_grid->SelectedSymbol(), "S5");

    // Now S6 is in row 6. The selection does not follow S5 to row 7 but is dropped, so that row 6
    // does not stand for a symbol the user did not choose.
    std::swap(many[5], many[6]);
    Show(many);
    EXPECT_EQ(m_grid->Row(), -1);
    EXPECT_EQ(m_grid->TopRow(), 1);
    EXPECT_EQ(m_grid->SelectedSymbol(), "");

    // With no row selected every re-order scrolls back to the top, and none
    // hands a symbol over.
    m_grid->SetTopRow(4);
    std::swap(many[2], many[3]);
    Show(many);
    EXPECT_EQ(m_grid->Row(), -1);
    EXPECT_EQ(m_grid->TopRow(), 1);
    EXPECT_EQ(connector->HandedOver, std::vector<std::string> { "S5" });

    // A list that ends above the selected row drops the selection too.
    Click(3);
    Show({ "S0" });
    EXPECT_EQ(m_grid->SelectedSymbol(), "");
    EXPECT_EQ(connector->HandedOver, (std::vector<std::string> { "S5", many[2] }));
}

TEST_F(SelectionFixture, NeverShowsAScrollBar)
{
    // Fifty rows are far more than the six the grid has height for, so a scroll bar would have a
    // reason to appear.
    std::vector<std::string> many(50, "X");
    for (int i = 0; i < 50; ++i)
        many[static_cast<std::size_t>(i)] += std::to_string(i);
    Show(many);
    // The check has to wait for the pending repaint, as a scroll bar could still turn up until
    // then.
    ASSERT_TRUE(RunEventLoopUntil([&] { return !m_grid->RepaintPending(); }));
    RunEventLoopFor(10);
    // The grid's owner is never shown, so only visibility up to the grid tells.
    EXPECT_FALSE(m_grid->verticalScrollBar()->isVisibleTo(m_grid));
    EXPECT_FALSE(m_grid->horizontalScrollBar()->isVisibleTo(m_grid));
}

// Pixel checks: colours and pie geometry.
class HalvikRenderFixture : public HalvikFixture {
protected:
    // Hides the fixture's own Render to draw a larger picture, with room for the header and seven
    // rows.
    QImage Render() { return RenderGrid(*m_grid, QSize(900, 8 * m_grid->DefaultRowHeight())); }
    // Inside the cell, clear of its bevel, frame and text.
    static QColor Background(const QImage& image, const QRect& cell)
    {
        return PixelColor(image, cell.topLeft() + QPoint(2, 2));
    }
};

TEST_F(HalvikRenderFixture, HeaderAndSeparatorRowsShowTheStateColours)
{
    m_grid->SetColumns("0,1");
    Show({ "A", "-", "B" });
    // The header colours for a grid that is up to date, one with a list waiting and one that is
    // frozen.
    const QColor normal(236, 233, 216);
    const QColor pink(255, 192, 192);
    const QColor frozen(32, 254, 248);

    QImage image = Render();
    EXPECT_EQ(Background(image, Cell(0, 0)), normal);
    EXPECT_EQ(Background(image, Cell(1, 2)), normal);
    // The separator repeats the headers in black text.
    EXPECT_TRUE(AreaHasInkOf(image, Cell(1, 2), QColor(0, 0, 0)));
    // Equal ink sizes mean that the separator shows the same text as the header. One pixel is
    // taken off each side to leave the bevel out of the measurement.
    EXPECT_EQ(InkBounds(image, Cell(1, 2).adjusted(1, 1, -1, -1), normal).size(),
        InkBounds(image, Cell(1, 0).adjusted(1, 1, -1, -1), normal).size());

    // Another order, so it waits: the separator stays in row 2 and takes the pending colour along
    // with the header.
    Show({ "B", "A", "C" });
    image = Render();
    EXPECT_EQ(Background(image, Cell(0, 0)), pink);
    EXPECT_EQ(Background(image, Cell(0, 2)), pink);

    // The list is still waiting here, so this also shows that the frozen colour takes precedence
    // over the pending one.
    m_grid->SetFrozen(true);
    image = Render();
    EXPECT_EQ(Background(image, Cell(0, 0)), frozen);
    EXPECT_EQ(Background(image, Cell(1, 2)), frozen);
}

TEST_F(HalvikRenderFixture, VolRateColoursTheSymbolAndIprCells)
{
    struct Case {
        double volRate;
        QColor expected;
    };
    // From 1 down to 0.5 the blue rises to 255 and stays there below that. From 1 up to 3.5 the
    // red does the same. Halfway, 0.75 gives 0.25 / 0.5 * 255 = 127.5, rounded to 128, and 2.25
    // gives 1.25 / 2.5 * 255, the same 128. A missing rate stays black like a rate of 1.
    const std::vector<Case> cases = { { 0.25, QColor(0, 0, 255) }, { 0.5, QColor(0, 0, 255) },
        { 0.75, QColor(0, 0, 128) }, { 1, QColor(0, 0, 0) }, { 2.25, QColor(128, 0, 0) },
        { 3.5, QColor(255, 0, 0) }, { NaN, QColor(0, 0, 0) } };
    std::vector<THalvikTopListEntry> rows;
    for (const Case& c : cases)
        rows.push_back(Row("S", c.volRate));
    m_grid->SetColumns("0,2,3");
    m_grid->SetEntries(THalvikTopListEntries(rows));
    const QImage image = Render();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        EXPECT_EQ(Background(image, Cell(0, row)), cases[i].expected) << cases[i].volRate;
        EXPECT_EQ(Background(image, Cell(1, row)), cases[i].expected) << cases[i].volRate;
        // Column code 3 stands beside the coloured cells but keeps its black background whatever
        // the rate.
        EXPECT_EQ(Background(image, Cell(2, row)), QColor(0, 0, 0)) << cases[i].volRate;
        EXPECT_TRUE(AreaHasInkOf(image, Cell(0, row), QColor(255, 255, 255))) << cases[i].volRate;
    }
}

TEST_F(HalvikRenderFixture, PriceSpikesFromSevenAreYellowAndTheSelectionIsFramedInTheSymbolCell)
{
    THalvikTopListEntry high = Row("HI");
    // Exactly the limit, which is included. The 6.9 below stays under it even though it would
    // round to 7.
    high.price_spike = 7;
    THalvikTopListEntry low = Row("LO");
    low.price_spike = 6.9;
    m_grid->SetColumns("0,1");
    m_grid->SetEntries(THalvikTopListEntries({ high, low }));
    QImage image = Render();
    EXPECT_EQ(Background(image, Cell(1, 1)), QColor(255, 255, 0));
    EXPECT_TRUE(AreaHasInkOf(image, Cell(1, 1), QColor(0, 0, 0)));
    EXPECT_EQ(Background(image, Cell(1, 2)), QColor(0, 0, 0));
    EXPECT_TRUE(AreaHasInkOf(image, Cell(1, 2), QColor(255, 255, 255)));

    const QColor white(255, 255, 255);
    // Before the click there is no frame, so the white corners below must come from the selection.
    EXPECT_NE(PixelColor(image, Cell(0, 2).topLeft()), white);
    ClickAt(m_grid->viewport(), Cell(1, 2).center());
    image = Render();
    const QRect symbol = Cell(0, 2);
    // All four corners are checked, so a frame cut off on one side would be noticed.
    for (const QPoint corner :
        { symbol.topLeft(), symbol.topRight(), symbol.bottomLeft(), symbol.bottomRight() })
        EXPECT_EQ(PixelColor(image, corner), white);
    // The frame belongs to the symbol cell, although the click was on the cell beside it.
    EXPECT_EQ(PixelColor(image, Cell(1, 2).topLeft()), QColor(0, 0, 0));
}

// The filled share of a pie, where 1 is the full circle, and the quarters that must be coloured
// for it.
struct PieCase {
    double value;
    // Lime expected in the upper-left, upper-right, lower-left and lower-right quarter.
    bool ul, ur, ll, lr;
};

void PrintTo(const PieCase& c, std::ostream* os)
{
    *os << c.value;
}

class PieCases : public HalvikRenderFixture, public ::testing::WithParamInterface<PieCase> { };

TEST_P(PieCases, WedgeStartsAtTwelveAndTurnsTowardsNine)
{
    // A pie is as wide as a row is high, so a large font gives quarters big enough to probe a
    // single pixel well inside each.
    m_owner.setFont(FixedPitchTestFont(40));
    RunEventLoopFor(10);
    // Position 0 is the pie of new_high, position 1 that of new_low, which this entry does not
    // set.
    m_grid->SetColumns("8,10");
    THalvikTopListEntry entry = Row("A");
    entry.new_high = GetParam().value;
    m_grid->SetEntries(THalvikTopListEntries({ entry }));
    const QImage image = Render();

    const QRect area = TGridCellPainter::TextAreaOf(Cell(0, 1), false);
    ASSERT_GE(area.width(), 24);
    // Worked out by hand because QRect::center rounds down for even sizes: an area starting at 0
    // and 24 wide has its middle at 12, but center() gives 11.
    const QPoint centre(area.left() + area.width() / 2, area.top() + area.height() / 2);
    // A quarter of the width each way puts the probes about 0.35 widths from the centre, inside a
    // circle of radius 0.5 and away from the lines between the quarters.
    const int r = area.width() / 4;
    const QColor lime(0, 255, 0);
    const QColor black(0, 0, 0);
    EXPECT_EQ(PixelColor(image, centre + QPoint(-r, -r)), GetParam().ul ? lime : black);
    EXPECT_EQ(PixelColor(image, centre + QPoint(r, -r)), GetParam().ur ? lime : black);
    EXPECT_EQ(PixelColor(image, centre + QPoint(-r, r)), GetParam().ll ? lime : black);
    EXPECT_EQ(PixelColor(image, centre + QPoint(r, r)), GetParam().lr ? lime : black);
    // The wedge starts in the upper-left quarter, so if that one is empty nothing at all may be
    // drawn.
    if (!GetParam().ul) {
        EXPECT_TRUE(AreaIsUniform(image, Cell(0, 1), black));
    }
    // The pie stays inside the text area; the cell's margins keep the background.
    const QRect ink = InkBounds(image, Cell(0, 1), black);
    EXPECT_TRUE(ink.isEmpty() || area.contains(ink));
    // No new_low: the L cell shows its background alone.
    EXPECT_TRUE(AreaIsUniform(image, Cell(1, 1), black));
}

// The wedge grows anticlockwise from twelve o'clock: 0.25 fills the upper left, 0.5 adds the lower
// left and 0.75 the lower right. Values above 1 give a full circle. Zero, negative and missing
// values draw nothing, and neither does 0.00001, whose slice is too thin to show.
INSTANTIATE_TEST_SUITE_P(Cases, PieCases,
    ::testing::Values(PieCase { 0.25, true, false, false, false }, PieCase { 0.5, true, false, true, false },
        PieCase { 0.75, true, false, true, true }, PieCase { 1, true, true, true, true },
        PieCase { 2, true, true, true, true }, PieCase { 0, false, false, false, false },
        PieCase { -1, false, false, false, false }, PieCase { NaN, false, false, false, false },
        PieCase { 0.00001, false, false, false, false }));

TEST_F(HalvikRenderFixture, LowPiesAreOrangeAndOutOfRangeColumnsStayEmpty)
{
    m_owner.setFont(FixedPitchTestFont(40));
    RunEventLoopFor(10);
    // The two unknown codes still get columns, which show neither a heading nor values.
    m_grid->SetColumns("10,99,-1");
    THalvikTopListEntry entry = Row("A");
    // A full circle, so the centre of the area is certain to be covered.
    entry.new_low = 1;
    m_grid->SetEntries(THalvikTopListEntries({ entry }));
    const QImage image = Render();
    const QRect area = TGridCellPainter::TextAreaOf(Cell(0, 1), false);
    EXPECT_EQ(PixelColor(image, area.center()), QColor(255, 102, 0));
    const QColor header(236, 233, 216);
    for (int col : { 1, 2 }) {
        // Inside its bevel the header cell is one plain colour, which proves that it has no text.
        EXPECT_TRUE(AreaIsUniform(image, Cell(col, 0).adjusted(1, 1, -1, -1), header)) << col;
        EXPECT_TRUE(AreaIsUniform(image, Cell(col, 1), QColor(0, 0, 0))) << col;
    }
}

} // namespace
