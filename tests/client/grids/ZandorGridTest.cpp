/*
 * Checks a grid that shows zandor alerts newest first: how key/value fields become entries, how
 * columns are sized, and how cells are coloured. Most tests feed alerts through the fixture's
 * Alert, which reaches both m_entries and m_grid, then read the entries or sample pixels of a
 * rendered image. Row 0 is the header, so entry i is shown in row i + 1 and the last alert sent is
 * in row 1. Tests that compare pixels must render after their last alert.
 */
#include "ZandorGrid.h"

#include "EventLoop.h"
#include "GridFixture.h"
#include "SameNumber.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>

#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {


// The order must match the grid's columns, because these values are passed to Cell as column
// indexes. CountCol is the seventh column, index 6, and not the number of columns.
enum Column { TimeCol, SymbolCol, ChangeCol, VolumeCol, RvCol, BbCol, CountCol };

const QSize GridSize(700, 300);
const double NaN = std::numeric_limits<double>::quiet_NaN();
const QColor Black(0, 0, 0);
const QColor Yellow(255, 255, 0);

// A "zandor-simplelist" window's list and grid.
class ZandorTest : public GridFixture<TZandorGrid, TZandorEntries, ZandorSimpleListUpdate> {
protected:
    ZandorTest()
        : GridFixture({ .RenderSize = GridSize })
    { }
};

TEST_F(ZandorTest, FillsTheEntryWithEachFieldsDefault)
{
    Alert({ { "time", "09:31" }, { "symbol", "IBM" }, { "change", "-1.25" }, { "count", "12" },
        { "volume", "2500" }, { "bb", "101.5" }, { "rank", "0.75" }, { "rv", "3.5" } });
    // None of these values can be used as they stand: "1e3" is not accepted as an integer and
    // 3000000000 is beyond a 32-bit int, so both fields end at 0.
    Alert({ { "change", "x" }, { "count", "1e3" }, { "volume", "3000000000" }, { "bb", "" }, { "rank", "high" } });
    Alert({});
    ASSERT_EQ(m_entries.size(), 3u);
    struct Expected {
        const char* time;
        const char* symbol;
        double change, bb;
        int volume, count;
        double rank, rv;
    };
    // Newest first, so the complete alert sent first comes last. A missing or unreadable change,
    // bb or rv is NaN, while volume, count and rank fall back to 0.
    const Expected expected[] = {
        { "", "", NaN, NaN, 0, 0, 0, NaN },
        { "", "", NaN, NaN, 0, 0, 0, NaN },
        { "09:31", "IBM", -1.25, 101.5, 2500, 12, 0.75, 3.5 },
    };
    for (std::size_t i = 0; i < 3; ++i) {
        const TZandorEntry& entry = m_entries[i];
        EXPECT_EQ(entry.time, expected[i].time) << i;
        EXPECT_EQ(entry.symbol, expected[i].symbol) << i;
        // NaN does not compare equal to itself, so EXPECT_EQ would fail on the entries whose
        // number is missing.
        EXPECT_TRUE(SameNumber(entry.change, expected[i].change)) << i;
        EXPECT_TRUE(SameNumber(entry.bb, expected[i].bb)) << i;
        EXPECT_EQ(entry.volume, expected[i].volume) << i;
        EXPECT_EQ(entry.count, expected[i].count) << i;
        EXPECT_TRUE(SameNumber(entry.rank, expected[i].rank)) << i;
        EXPECT_TRUE(SameNumber(entry.rv, expected[i].rv)) << i;
    }
    EXPECT_EQ(m_grid->RowCount(), 4);
}

TEST_F(ZandorTest, EveryColumnIsMeasuredAgainOnAFontChange)
{
    ASSERT_EQ(m_grid->ColCount(), 7);
    // One sample text per column, in column order; its width plus 16 pixels is the expected column
    // width.
    const QStringList samples = { QStringLiteral("00:00"), QStringLiteral("Symbol"), QStringLiteral("-1.93"),
        QStringLiteral("100,000,000"), QStringLiteral("10.00"), QStringLiteral("100.00"), QStringLiteral("10") };
    // Two sizes are needed: widths measured once and then kept would fail in the second pass.
    for (const int size : { 10, 22 }) {
        m_owner.setFont(FixedPitchTestFont(size));
        RunEventLoopFor(10);
        const QFontMetrics metrics(FixedPitchTestFont(size));
        EXPECT_EQ(m_grid->DefaultRowHeight(), metrics.height() + 4) << size;
        for (int col = 0; col < 7; ++col)
            EXPECT_EQ(m_grid->ColWidths(col), metrics.horizontalAdvance(samples[col]) + 16) << size << ", " << col;
    }
}

TEST_F(ZandorTest, CellsAreBlankWhenTheirValuesAreMissing)
{
    Alert({ { "time", "10:00" }, { "symbol", "FULL" }, { "change", "1" }, { "volume", "10" }, { "rv", "2" },
        { "bb", "3" }, { "count", "4" } });
    // This later alert takes row 1 and pushes the full one to row 2. A volume of 0 and a negative
    // count are left blank as well, not drawn as numbers.
    Alert({ { "volume", "0" }, { "count", "-2" } });
    const QImage image = Render();
    for (int col = 0; col < 7; ++col) {
        EXPECT_TRUE(AreaIsUniform(image, Cell(col, 1), Black)) << col;
        EXPECT_GT(CountPixelsNot(image, Cell(col, 2), Black), 0) << col;
    }
}

// The background a row of rank t gets: white mixed towards the base colour.
struct RankCase {
    const char* rank;
    // When false, the row keeps a black background with text in the base colour; when true, the
    // text is black.
    bool tinted;
    QColor background;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RankCase.
void PrintTo(const RankCase& c, std::ostream* os)
{
    *os << "rank \"" << c.rank << "\"";
}

class ZandorRankTest : public ZandorTest, public ::testing::WithParamInterface<RankCase> { };

TEST_P(ZandorRankTest, TintsTheWholeRowButAYellowCount)
{
    const RankCase& c = GetParam();
    m_grid->SetBaseColor(MakeColor(255, 0, 0)); // pure red
    Alert({ { "time", "10:00" }, { "symbol", "R" }, { "change", "1.5" }, { "volume", "1000" }, { "rv", "2" },
        { "bb", "50" }, { "count", "11" }, { "rank", c.rank } });
    const QImage image = Render();
    const QColor background = c.tinted ? c.background : Black;
    const QColor text = c.tinted ? Black : QColor(255, 0, 0);
    // Stops before CountCol, because a count of 11 gives that cell its own yellow background
    // whatever the rank.
    for (int col = TimeCol; col < CountCol; ++col) {
        const QRect cell = Cell(col, 1);
        EXPECT_EQ(PixelColor(image, cell.topLeft()), background) << col;
        EXPECT_EQ(PixelColor(image, cell.bottomRight()), background) << col;
        EXPECT_TRUE(AreaHasInkOf(image, cell, text)) << col;
    }
    EXPECT_EQ(PixelColor(image, Cell(CountCol, 1).topLeft()), Yellow);
    EXPECT_TRUE(AreaHasInkOf(image, Cell(CountCol, 1), Black));
    // The empty row under the data keeps the plain background.
    EXPECT_TRUE(AreaIsUniform(image, QRect(0, Cell(SymbolCol, 1).bottom() + 1, GridSize.width(), 30), Black));
}

// With a pure red base, green and blue are 255 * (1 - t): 0.5 gives 127.5, rounded to 128, and
// 0.25 gives 191.25, rounded to 191. Ranks above 1 act as 1 and negative ones as 0, yet a negative
// rank still tints the row white, whereas exactly 0, also the result of unreadable text, leaves it
// untinted.
INSTANTIATE_TEST_SUITE_P(Cases, ZandorRankTest,
    ::testing::Values(RankCase { "0.5", true, QColor(255, 128, 128) }, RankCase { "1", true, QColor(255, 0, 0) },
        RankCase { "7", true, QColor(255, 0, 0) }, RankCase { "-0.5", true, QColor(255, 255, 255) },
        RankCase { "0.25", true, QColor(255, 191, 191) }, RankCase { "0", false, Black },
        RankCase { "", false, Black }, RankCase { "not a number", false, Black }));

// Pins the threshold from both sides: TEN, sent last, is in row 1 and NINE in row 2.
TEST_F(ZandorTest, CountsFromTenGetAYellowCellInAnUntintedRow)
{
    Alert({ { "symbol", "NINE" }, { "count", "9" } });
    Alert({ { "symbol", "TEN" }, { "count", "10" } });
    const QImage image = Render();
    EXPECT_EQ(PixelColor(image, Cell(CountCol, 1).topLeft()), Yellow);
    EXPECT_TRUE(AreaHasInkOf(image, Cell(CountCol, 1), Black));
    EXPECT_EQ(PixelColor(image, Cell(CountCol, 2).topLeft()), Black);
    EXPECT_TRUE(AreaHasInkOf(image, Cell(CountCol, 2), Qt::white));
}

TEST_F(ZandorTest, TheGridKeepsItsViewWhileTheWindowListGrows)
{
    Alert({ { "symbol", "A" } });
    TZandorEntry later;
    later.symbol = "B";
    // Pushed straight into the list without Alert, so the grid is not told and must go on showing
    // its one entry.
    m_entries.PushFront(later);
    ASSERT_EQ(m_grid->Entries().size(), 1u);
    EXPECT_EQ(m_grid->Entries()[0].symbol, "A");
    EXPECT_EQ(m_grid->RowCount(), 2);
}

} // namespace
