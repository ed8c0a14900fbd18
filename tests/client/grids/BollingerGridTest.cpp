/*
 * Tests the list behind a Bollinger grid and the grid that shows it. Alerts go through
 * BollingerUpdate, which changes the entry list and the symbol set together and then hands the
 * list to the grid; ExpireBollingers does the same for entries that have grown too old. The list
 * is ordered by the size of the distance, largest first, and has a fixed cap. The tests compare
 * three things that must agree: the list, the set and what the grid shows. The later ones cover
 * holding still, the current row, colours and the symbols sent on a click or key.
 */
#include "BollingerGrid.h"

#include "ExternalLinkingUnit.h"
#include "FakeMonotonicClock.h"
#include "GridFixture.h"
#include "RecordingConnector.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {


// In the order of the grid's columns, as the values are passed to CellRect.
enum Column { SymbolCol, LastCol, ChgCol, ExtraCol };

const QSize GridSize(500, 300);

// A "set" window's list, symbol set and grid, with a clock the test steps.
class BollingerTest : public GridFixture<TBollingerGrid, TBollingerEntries> {
protected:
    // Takes the same way as a delivered alert: the fields become a table, and the entry is stamped
    // with the test clock's time.
    void Alert(const TAlertFields& fields)
    {
        const TParsedAlert alert(fields);
        BollingerUpdate(m_entries, m_symbols, *m_grid, alert.Table, m_clock.Now());
    }
    // Only the distance matters for the order, so the prices are fixed. It is passed as text so
    // that a test can send an empty or unreadable one.
    void Add(const std::string& symbol, const std::string& dist)
    {
        Alert({ { "symbol", symbol }, { "action", "add" }, { "last", "10" }, { "prev_close", "9" },
            { "dist_from_bb", dist } });
    }
    void Delete(const std::string& symbol) { Alert({ { "symbol", symbol }, { "action", "delete" } }); }
    bool Tick() { return ExpireBollingers(m_entries, m_symbols, *m_grid, m_clock.Now()); }

    static std::vector<std::string> Symbols(const TBollingerEntries& entries)
    {
        std::vector<std::string> symbols;
        for (const TBollingerEntry& entry : entries)
            symbols.push_back(entry.symbol);
        return symbols;
    }
    std::vector<std::string> Listed() const { return Symbols(m_entries); }
    // What the grid was last given. It differs from Listed() when the list was changed behind the
    // grid's back or while the grid holds still.
    std::vector<std::string> Shown() const { return Symbols(m_grid->Entries()); }

    // The set holds exactly the listed symbols, case ignored.
    void ExpectSetFollowsList() const
    {
        for (const TBollingerEntry& entry : m_entries)
            EXPECT_TRUE(m_symbols.Contains(entry.symbol)) << entry.symbol;
        // The other direction: a member left behind by a removed entry would go unnoticed if only
        // the list were walked. Case is ignored because one member may stand for two spellings.
        for (const std::string& member : m_symbols.Items()) {
            const auto listed = std::find_if(m_entries.begin(), m_entries.end(), [&](const TBollingerEntry& e) {
                return QString::fromStdString(e.symbol).compare(QString::fromStdString(member), Qt::CaseInsensitive)
                    == 0;
            });
            EXPECT_TRUE(listed != m_entries.end()) << member;
        }
    }

    TSortedStringSet m_symbols;
    FakeMonotonicClock m_clock;
};

using Strings = std::vector<std::string>;

// Whether any pixel of the area is clearly not grey.
bool HasTintedInk(const QImage& image, const QRect& area)
{
    // The bottom and right of a QRect are the last pixels inside it, hence <=.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = PixelColor(image, QPoint(x, y));
            // Grey has three equal channels, and so does smoothed white text on black. The sign
            // colours are far apart: 255 - 100 = 155 for green and 255 - 75 = 180 for red.
            if (std::max({ c.red(), c.green(), c.blue() }) - std::min({ c.red(), c.green(), c.blue() }) > 40)
                return true;
        }
    return false;
}

TEST_F(BollingerTest, AddsKeepDescendingMagnitudeAndMoveRefreshedSymbols)
{
    Add("A", "1.5");
    Add("B", "-2.0");
    Add("C", "1.5");
    // The sign does not count, so -2.0 comes before 1.5; A and C are equal and go by symbol.
    EXPECT_EQ(Listed(), (Strings { "B", "A", "C" }));
    // A falls below C; C then jumps to the top.
    Add("A", "0.1");
    EXPECT_EQ(Listed(), (Strings { "B", "C", "A" }));
    Add("C", "-3.0");
    EXPECT_EQ(Listed(), (Strings { "C", "B", "A" }));
    // A refresh in place keeps its row and takes the new values.
    Add("B", "2.0");
    EXPECT_EQ(Listed(), (Strings { "C", "B", "A" }));
    // From -2.0 to 2.0 the magnitude is the same, so the row stays while the stored value changes.
    EXPECT_EQ(m_entries[1].dist_from_bb, 2.0);
    EXPECT_EQ(Shown(), Listed());
    // Three entries and the header row.
    EXPECT_EQ(m_grid->RowCount(), 4);
    ExpectSetFollowsList();
}

TEST_F(BollingerTest, EqualMagnitudesGoBySymbolInByteOrder)
{
    Add("b", "1");
    Add("B", "-1");
    Add("AA", "1");
    Add("A", "1");
    // A prefix comes before the longer symbol and capitals before small letters, so B stands ahead
    // of b although its distance is negative.
    EXPECT_EQ(Listed(), (Strings { "A", "AA", "B", "b" }));
}

TEST_F(BollingerTest, EntriesWithoutADistanceStandOnTopAndNeverBlockTheOrder)
{
    Add("C", "10");
    // Without the field the distance is NaN, which compares false with everything. A plain
    // "greater than" would have no valid order around it, so such entries need a rule of their
    // own.
    Alert({ { "symbol", "N" }, { "action", "add" }, { "last", "1" } });
    Add("A", "5");
    Add("B", "3");
    Add("D", "4");
    // A, D and B arrived as 5, 3, 4 after N, and are still sorted among themselves below it.
    EXPECT_EQ(Listed(), (Strings { "N", "C", "A", "D", "B" }));
    Add("M", "not a number");
    EXPECT_EQ(Listed(), (Strings { "M", "N", "C", "A", "D", "B" }));
    // A listed symbol losing its distance moves up among the missing ones.
    Add("D", "");
    // Entries without a distance go by symbol as well: D, M, N.
    EXPECT_EQ(Listed(), (Strings { "D", "M", "N", "C", "A", "B" }));
    EXPECT_TRUE(std::isnan(m_entries[0].dist_from_bb));
}

TEST_F(BollingerTest, DeleteRemovesTheExactSymbolOnly)
{
    Add("A", "1");
    Add("B", "2");
    Delete("A");
    EXPECT_EQ(Listed(), (Strings { "B" }));
    EXPECT_EQ(Shown(), (Strings { "B" }));
    EXPECT_EQ(m_grid->RowCount(), 2);
    EXPECT_FALSE(m_symbols.Contains("A"));

    // Spellings that differ in case are different symbols: the set must not
    // hide one behind the other.
    Add("abc", "1");
    Add("ABC", "1");
    Delete("abc");
    EXPECT_EQ(Listed(), (Strings { "B", "ABC" }));
    // After abc has gone, the set must still know ABC, even though its lookup ignores case.
    ExpectSetFollowsList();
    Add("ABC", "3");
    EXPECT_EQ(Listed(), (Strings { "ABC", "B" }));
    Delete("ABC");
    EXPECT_EQ(Listed(), (Strings { "B" }));
    EXPECT_FALSE(m_symbols.Contains("abc"));
    Delete("B");
    EXPECT_TRUE(m_entries.empty());
    EXPECT_EQ(m_symbols.Count(), 0u);
    // An empty list has as many rows as a list with one entry: the header and one row below it.
    EXPECT_EQ(m_grid->RowCount(), 2);
}

TEST_F(BollingerTest, DeleteOfAnUnlistedSymbolRepaintsNothingOtherActionsOnlyRepaint)
{
    Add("A", "1");
    // The grid shows what it was last given; a change to the window's list
    // reaches it only through SetEntries.
    TBollingerEntry stray;
    stray.symbol = "STRAY";
    // Pushed directly into the list, so the grid does not know of it. STRAY turning up in Shown()
    // reveals that the grid was given the list again.
    m_entries.PushBack(stray);

    Delete("X");
    Delete("a");
    // Deleting compares the exact spelling, so "a" does not remove A.
    EXPECT_EQ(Listed(), (Strings { "A", "STRAY" }));
    EXPECT_EQ(Shown(), (Strings { "A" }));

    Alert({ { "symbol", "A" }, { "action", "refresh" }, { "dist_from_bb", "9" } });
    EXPECT_EQ(Shown(), (Strings { "A", "STRAY" }));
    // An action other than add or delete hands the list to the grid but ignores the fields it came
    // with: the distance stays 1, not 9.
    EXPECT_EQ(m_entries[0].dist_from_bb, 1.0);
    Alert({ { "symbol", "Q" } });
    EXPECT_EQ(Listed(), (Strings { "A", "STRAY" }));
}

TEST_F(BollingerTest, PastTheCapTheEntryNearestItsBandGoes)
{
    // S0 has the smallest distance, so it stands last.
    for (std::size_t n = 0; n < BollingerListCap; ++n)
        Add("S" + std::to_string(n), std::to_string(1 + static_cast<double>(n) / 100));
    // The distances run from 1 upwards in steps of 0.01, so S0 has 1.00 and S1 has 1.01.
    ASSERT_EQ(m_entries.size(), BollingerListCap);
    Add("FAR", "-50");
    EXPECT_EQ(m_entries.size(), BollingerListCap);
    EXPECT_EQ(m_entries.front().symbol, "FAR");
    // The list grew by one and lost its last entry, S0, which has to leave the set too.
    EXPECT_EQ(m_entries.back().symbol, "S1");
    EXPECT_FALSE(m_symbols.Contains("S0"));
    // A newcomer nearer its band than every listed symbol is not listed at all.
    Add("NEAR", "0.5");
    // 0.5 is below S1's 1.01, so the newcomer itself would be last and is the one to go.
    EXPECT_EQ(m_entries.back().symbol, "S1");
    EXPECT_FALSE(m_symbols.Contains("NEAR"));
    // A refresh of a listed symbol makes no room.
    Add("S1", "99");
    // S1 is already listed, so moving it to the top with 99 must not push out another entry.
    EXPECT_EQ(m_entries.size(), BollingerListCap);
    EXPECT_EQ(m_entries.front().symbol, "S1");
    EXPECT_EQ(Shown().size(), BollingerListCap);
    ExpectSetFollowsList();
}

TEST_F(BollingerTest, EntriesExpireTwoMinutesAfterTheirLastAdd)
{
    Add("A", "1");
    m_clock.AdvanceSeconds(30);
    Add("B", "2");
    m_clock.AdvanceSeconds(89); // A is 1:59 old
    EXPECT_FALSE(Tick());
    EXPECT_EQ(Listed(), (Strings { "B", "A" }));

    // A refresh of B; then A reaches 2:00 and goes, B stays.
    Add("B", "2");
    // A was added at 0 s and is now exactly 120 s old. B was added again at 119 s and starts its
    // two minutes anew.
    m_clock.AdvanceSeconds(1);
    EXPECT_TRUE(Tick());
    EXPECT_EQ(Listed(), (Strings { "B" }));
    EXPECT_EQ(Shown(), (Strings { "B" }));
    EXPECT_FALSE(m_symbols.Contains("A"));
    EXPECT_TRUE(m_symbols.Contains("B"));

    m_clock.AdvanceMs(118'999); // B's refresh is 1:59.999 old
    EXPECT_FALSE(Tick());
    // Reaching the limit is enough: the entry goes at exactly 120,000 ms, not one millisecond
    // later.
    m_clock.AdvanceMs(1);
    EXPECT_TRUE(Tick());
    EXPECT_TRUE(m_entries.empty());
    EXPECT_EQ(m_grid->RowCount(), 2);
    EXPECT_EQ(m_symbols.Count(), 0u);
}

TEST_F(BollingerTest, ExpiryKeepsTheOrderAndTellsTheGridOnlyWhenSomethingWent)
{
    Add("A", "3");
    Add("B", "2");
    m_clock.AdvanceSeconds(60);
    Add("C", "1");
    Add("D", "4");
    m_clock.AdvanceSeconds(60);

    // A list change the grid has not been given shows whether a tick told it.
    TBollingerEntry stray;
    stray.symbol = "STRAY";
    // Stamped with the current time, or the entry would count as old and be dropped by the very
    // tick it is meant to observe.
    stray.received_at = m_clock.Now();
    m_entries.PushBack(stray);
    EXPECT_TRUE(Tick());
    // A and B are 120 s old and go; C and D are 60 s old and keep their order.
    EXPECT_EQ(Listed(), (Strings { "D", "C", "STRAY" }));
    EXPECT_EQ(Shown(), Listed());

    m_entries.PushBack(stray);
    // Nothing is old enough, so the grid is left alone and does not see the second STRAY.
    EXPECT_FALSE(Tick());
    EXPECT_EQ(Shown(), (Strings { "D", "C", "STRAY" }));
}

TEST_F(BollingerTest, HoldingStillCountsAlertsThatChangeTheListAndNotExpiries)
{
    // Fills the list with equal distances, all added at the same moment, so that they also expire
    // together.
    for (std::size_t i = 0; i < BollingerListCap; ++i)
        Add("S" + std::to_string(i), "5");
    m_clock.AdvanceSeconds(90);
    // Refreshed at 90 s, S0 outlives the others, which reach their two minutes at 120 s.
    Add("S0", "6");
    m_grid->HoldStill().SetClock(m_clock.Function());
    m_grid->HoldStill().SetEnabled(true);
    // The pointer over the rows is what makes the grid hold still; from here on it keeps showing
    // what it has.
    PointerEnters(m_grid->viewport(), QPoint(5, 30));

    // A newcomer to the full list that would stand last changes nothing.
    Add("NEAR", "0.1");
    EXPECT_TRUE(m_grid->PauseText().isEmpty());
    m_clock.AdvanceSeconds(30);
    ASSERT_TRUE(Tick());
    EXPECT_EQ(Listed(), (Strings { "S0" }));
    EXPECT_TRUE(m_grid->PauseText().isEmpty());
    // Only S0 is left in the list, yet the held grid still shows every row it had.
    EXPECT_EQ(Shown().size(), BollingerListCap);
    Add("FAR", "9");
    Delete("S0");
    // Adding FAR and deleting S0 make the two. NEAR changed nothing, and entries that merely
    // expired are not news.
    EXPECT_EQ(m_grid->PauseText(), QStringLiteral("Paused \u2013 2 new"));
    PointerLeaves(m_grid->viewport());
    // When the pointer leaves, the grid catches up with the list as it is now, without going
    // through the changes in between.
    EXPECT_EQ(Shown(), (Strings { "FAR" }));
}

TEST_F(BollingerTest, TheCurrentRowFollowsItsSymbolWhenTheListGetsShorter)
{
    Add("A", "4");
    m_clock.AdvanceSeconds(60);
    Add("B", "3");
    Add("C", "2");
    Add("D", "1"); // A, B, C, D
    RenderGrid(*m_grid, GridSize);
    // Column 1, row 4: row 0 is the header, so this is D.
    ASSERT_TRUE(m_grid->MoveCurrent(1, 4));
    m_clock.AdvanceSeconds(60);
    ASSERT_TRUE(Tick()); // A expires: B, C, D
    EXPECT_EQ(m_grid->Row(), 3);
    EXPECT_EQ(m_grid->Col(), 1);
    Delete("B"); // C, D
    // B stood above D, so D moves up one more row and the current row with it.
    EXPECT_EQ(m_grid->Row(), 2);
    Delete("D"); // C: the current row goes with its entry
    EXPECT_EQ(m_grid->Row(), -1);
}

TEST_F(BollingerTest, ConstructionAndHeader)
{
    // The widths follow from sample texts plus 16 pixels, so they hold only if measured in the
    // font the grid uses.
    const QFontMetrics metrics(FixedPitchTestFont());
    ASSERT_EQ(m_grid->ColCount(), 4);
    const QStringList samples
        = { QStringLiteral("Symbol"), QStringLiteral("100.00"), QStringLiteral("-1.93"), QStringLiteral("-13.3%") };
    for (int col = 0; col < 4; ++col)
        EXPECT_EQ(m_grid->ColWidths(col), metrics.horizontalAdvance(samples[col]) + 16) << col;
    EXPECT_EQ(m_grid->ExtraHeader(), QStringLiteral("BBand"));
    EXPECT_EQ(m_grid->Color(), ColorBlack);
    m_grid->SetExtra("Dist");
    EXPECT_EQ(m_grid->ExtraHeader(), QStringLiteral("Dist"));
}

TEST_F(BollingerTest, SignColours)
{
    EXPECT_EQ(TBollingerGrid::SignColor(0.01), MakeColor(100, 255, 100));
    EXPECT_EQ(TBollingerGrid::SignColor(0), ColorWhite);
    // Minus zero compares equal to zero and so gets no sign colour.
    EXPECT_EQ(TBollingerGrid::SignColor(-0.0), ColorWhite);
    EXPECT_EQ(TBollingerGrid::SignColor(-5), MakeColor(255, 75, 75));
}

TEST_F(BollingerTest, CellsShowTheSignColoursAndBlanks)
{
    const QColor green(100, 255, 100);
    const QColor red(255, 75, 75);
    // Row by row the four symbols cover a rise, a fall, plain zeros and missing values. The last
    // price is coloured by its own sign, not by the change.
    Alert({ { "symbol", "UP" }, { "action", "add" }, { "last", "12" }, { "prev_close", "10" },
        { "dist_from_bb", "3" } });
    Alert({ { "symbol", "DOWN" }, { "action", "add" }, { "last", "8" }, { "prev_close", "10" },
        { "dist_from_bb", "-2" } });
    Alert({ { "symbol", "FLAT" }, { "action", "add" }, { "last", "0" }, { "prev_close", "0" },
        { "dist_from_bb", "0" } });
    Alert({ { "symbol", "NOPC" }, { "action", "add" }, { "last", "5" } });
    // NOPC has no distance and stands on top; the others follow as 3, 2 and 0. The row numbers
    // below rely on this order.
    EXPECT_EQ(Listed(), (Strings { "NOPC", "UP", "DOWN", "FLAT" }));
    const QImage image = RenderGrid(*m_grid, GridSize);
    const auto cell = [&](int col, int row) { return m_grid->CellRect(col, row); };

    for (int row = 1; row <= 4; ++row) {
        EXPECT_TRUE(AreaHasInkOf(image, cell(SymbolCol, row), Qt::white)) << row;
        EXPECT_EQ(PixelColor(image, cell(SymbolCol, row).topLeft()), QColor(Qt::black)) << row;
    }
    // NOPC: a positive last, no change, no distance.
    EXPECT_TRUE(AreaHasInkOf(image, cell(LastCol, 1), green));
    EXPECT_TRUE(AreaIsUniform(image, cell(ChgCol, 1), Qt::black));
    EXPECT_TRUE(AreaIsUniform(image, cell(ExtraCol, 1), Qt::black));
    for (int col : { LastCol, ChgCol, ExtraCol })
        EXPECT_TRUE(AreaHasInkOf(image, cell(col, 2), green)) << col;
    // A falling symbol still has a positive price, so green and red stand in the same row.
    EXPECT_TRUE(AreaHasInkOf(image, cell(LastCol, 3), green));
    EXPECT_TRUE(AreaHasInkOf(image, cell(ChgCol, 3), red));
    EXPECT_TRUE(AreaHasInkOf(image, cell(ExtraCol, 3), red));
    // Zero is white: its ink is grey, with no tint of either sign colour.
    for (int col : { LastCol, ChgCol, ExtraCol }) {
        EXPECT_TRUE(AreaHasInkOf(image, cell(col, 4), Qt::white)) << col;
        EXPECT_FALSE(HasTintedInk(image, cell(col, 4))) << col;
    }
    // Shows that HasTintedInk does find a tint where there is one; otherwise its negative answers
    // for the zero row would prove nothing.
    EXPECT_TRUE(HasTintedInk(image, cell(ExtraCol, 3)));
}

TEST_F(BollingerTest, LeftReleaseOnARowSendsItsSymbol)
{
    // The linking window owns the connector through its unique_ptr. The plain pointer is for
    // reading the record and is valid as long as that window lives.
    auto* connector = new RecordingConnector;
    TExternalLinkingWindow linking { std::unique_ptr<TLinkingConnector>(connector) };
    Add("A", "1");
    Add("B", "2");
    RenderGrid(*m_grid, GridSize);
    // Row 2 is A, as B's larger distance puts it first.
    ClickAt(m_grid->viewport(), m_grid->CellRect(ExtraCol, 2).center());
    ClickAt(m_grid->viewport(), m_grid->CellRect(SymbolCol, 1).center(), Qt::RightButton);
    ClickAt(m_grid->viewport(), m_grid->CellRect(SymbolCol, 0).center());
    ClickAt(m_grid->viewport(), m_grid->CellRect(SymbolCol, 1).center());
    // The right button and the header row sent nothing, so only the first and the last click are
    // recorded.
    EXPECT_EQ(connector->HandedOver, (Strings { "A", "B" }));
}

TEST_F(BollingerTest, TheCurrentRowFollowsItsSymbolThroughResortsAndGoesWithIt)
{
    auto* connector = new RecordingConnector;
    TExternalLinkingWindow linking { std::unique_ptr<TLinkingConnector>(connector) };
    const auto press = [this](int key) {
        // The event goes straight to the grid, so the test does not depend on the window having
        // the keyboard focus.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(m_grid, &event);
    };
    Add("A", "1");
    Add("B", "2"); // rows: B, A
    RenderGrid(*m_grid, GridSize);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    ASSERT_EQ(m_grid->Row(), 2);
    Add("C", "3"); // C, B, A
    // C enters at the top and pushes A from row 2 to row 3; the current row goes along instead of
    // staying on B.
    EXPECT_EQ(m_grid->Row(), 3);
    Add("A", "5"); // A, C, B
    EXPECT_EQ(m_grid->Row(), 1);
    press(Qt::Key_Return);
    // Return hands over the symbol that the current row shows after the resort.
    EXPECT_EQ(connector->HandedOver, (Strings { "A" }));
    Delete("A"); // C, B: the row that showed A shows C now
    EXPECT_EQ(m_grid->Row(), -1);
    press(Qt::Key_Return);
    // Without a current row Return sends nothing. Had the row number been kept, C would have been
    // sent although nobody chose it.
    EXPECT_EQ(connector->HandedOver, (Strings { "A" }));
}

} // namespace
