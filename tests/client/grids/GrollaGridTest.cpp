/*
 * Feeds alerts of key and value strings to a list and the grid that shows it, then checks the
 * stored entries, the grid's row and column figures and the pixels it paints. The fixture's Alert
 * puts a new entry at the front of m_entries and updates m_grid, so grid row n shows entry n - 1
 * and row 0 is the header. Tests that look at pixels call Render after their last alert and find
 * cells in the image through Cell. The click test also needs a linking window alive while it
 * clicks, since symbols leave the grid through that window's connector.
 */
#include "GrollaGrid.h"

#include "EventLoop.h"
#include "ExternalLinkingUnit.h"
#include "GridFixture.h"
#include "RecordingConnector.h"
#include "SameNumber.h"
#include "StringStringHashtables.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>

#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {


// Column positions from left to right. The values serve directly as column indices for Cell and
// ColWidths, so their order has to match the grid's.
enum Column { TimeCol, SymbolCol, LastCol, PercentCol, DollarCol, VolumeCol, CountCol };

// Shared by the rendered image and the text recording device, so both see the same area of the
// grid.
const QSize GridSize(700, 300);
// Stands for a missing price or change. NaN never equals itself, so such values are compared
// through SameNumber and not with EXPECT_EQ.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// A "grolla-simplelist" window's list and grid.
class GrollaTest : public GridFixture<TGrollaGrid, TGrollaEntries, GrollaSimpleListUpdate> {
protected:
    GrollaTest()
        : GridFixture({ .RenderSize = GridSize })
    { }
};

// One alert and what must come of it. The fields last, prevClose, volume and count are compared
// with stored members, percent and dollar with what the entry calculates from them.
struct ReadCase {
    const char* name;
    TAlertFields fields;
    double last;
    double prevClose;
    double percent;
    double dollar;
    int volume;
    int count;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadCase. It makes a failure show the case's name in place of a dump of the struct.
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class GrollaReadTest : public GrollaTest, public ::testing::WithParamInterface<ReadCase> { };

TEST_P(GrollaReadTest, FillsTheEntryAndWorksOutTheChanges)
{
    const ReadCase& c = GetParam();
    Alert(c.fields);
    // An ASSERT, because indexing an empty list below would be invalid.
    ASSERT_EQ(m_entries.size(), 1u);
    const TGrollaEntry& entry = m_entries[0];
    EXPECT_TRUE(SameNumber(entry.last, c.last)) << entry.last;
    EXPECT_TRUE(SameNumber(entry.prev_close, c.prevClose)) << entry.prev_close;
    EXPECT_TRUE(SameNumber(entry.percent_change(), c.percent)) << entry.percent_change();
    EXPECT_TRUE(SameNumber(entry.dollar_change(), c.dollar)) << entry.dollar_change();
    EXPECT_EQ(entry.volume, c.volume);
    EXPECT_EQ(entry.count, c.count);
}

INSTANTIATE_TEST_SUITE_P(Cases, GrollaReadTest,
    ::testing::Values(
        ReadCase { "complete",
            { { "last", "10.5" }, { "prev_close", "10" }, { "volume", "12345678" }, { "count", "12" } }, 10.5, 10, 5,
            0.5, 12345678, 12 },
        // Without a previous close there is no change: both blank, not the price and 0.0.
        ReadCase { "no prev_close", { { "last", "10.5" } }, 10.5, 0, NaN, NaN, 0, 0 },
        ReadCase { "prev_close 0", { { "last", "10.5" }, { "prev_close", "0" } }, 10.5, 0, NaN, NaN, 0, 0 },
        ReadCase { "negative prev_close", { { "last", "10.5" }, { "prev_close", "-2" } }, 10.5, -2, NaN, NaN, 0, 0 },
        ReadCase { "prev_close not a number", { { "last", "1" }, { "prev_close", "abc" } }, 1, 0, NaN, NaN, 0, 0 },
        ReadCase { "no last", { { "prev_close", "10" } }, NaN, 10, NaN, NaN, 0, 0 },
        // A price of 0 or less is no price: no change, not a fall to nothing.
        ReadCase { "last 0", { { "last", "0" }, { "prev_close", "10" } }, 0, 10, NaN, NaN, 0, 0 },
        ReadCase { "negative last", { { "last", "-1" }, { "prev_close", "10" } }, -1, 10, NaN, NaN, 0, 0 },
        ReadCase { "negative change", { { "last", "9" }, { "prev_close", "10" } }, 9, 10, -10, -1, 0, 0 },
        ReadCase { "volume beyond 32 bits", { { "volume", "3000000000" }, { "count", "2147483648" } }, NaN, 0,
            NaN, NaN, 0, 0 },
        ReadCase { "largest integers", { { "volume", "2147483647" }, { "count", "-3" } }, NaN, 0, NaN, NaN,
            2147483647, -3 },
        ReadCase { "integers that are not", { { "volume", "1.5" }, { "count", "ten" } }, NaN, 0, NaN, NaN, 0, 0 },
        ReadCase { "nothing", {}, NaN, 0, NaN, NaN, 0, 0 }));

TEST_F(GrollaTest, EveryAlertGoesOnTopAndNothingIsDropped)
{
    for (int n = 0; n < 2500; ++n)
        Alert({ { "symbol", "S" + std::to_string(n) }, { "time", "10:00" } });
    ASSERT_EQ(m_entries.size(), 2500u);
    EXPECT_EQ(m_entries[0].symbol, "S2499");
    EXPECT_EQ(m_entries[2499].symbol, "S0");
    // The header row is counted as well: 2500 + 1.
    EXPECT_EQ(m_grid->RowCount(), 2501);
    // An alert without a symbol still gets an entry of its own, with an empty symbol, and pushes
    // S2499 down to index 1.
    Alert({ { "time", "10:01" } });
    EXPECT_EQ(m_entries[0].symbol, "");
    EXPECT_EQ(m_entries[0].time, "10:01");
    EXPECT_EQ(m_entries[1].symbol, "S2499");
}

TEST_F(GrollaTest, TheGridKeepsItsViewWhileTheWindowListGrows)
{
    Alert({ { "symbol", "A" }, { "last", "1" } });
    Alert({ { "symbol", "B" }, { "last", "2" } });
    // A copy taken before the list grows. It must still start with B at the end of the test.
    const TGrollaEntries shown = m_grid->Entries();
    // These two go straight into the window's list without an update of the grid, so the list has
    // four entries while the grid stays at two entries and three rows.
    m_entries.PushFront(GrollaEntryFromAlert(tHashTable(0)));
    m_entries.PushFront(TGrollaEntry {});
    ASSERT_EQ(m_grid->Entries().size(), 2u);
    EXPECT_EQ(m_grid->Entries()[0].symbol, "B");
    EXPECT_EQ(m_grid->Entries()[1].symbol, "A");
    EXPECT_EQ(m_grid->RowCount(), 3);
    EXPECT_EQ(m_entries.size(), 4u);
    EXPECT_EQ(shown[0].symbol, "B");
}

TEST_F(GrollaTest, NewAlertsKeepTheTopRowOfAScrolledGrid)
{
    for (int n = 0; n < 200; ++n)
        Alert({ { "symbol", "S" + std::to_string(n) } });
    Render();
    // The top row is read back, not assumed to be 50, and must be above 1: a grid already at the
    // top would pass the last check without having kept anything.
    m_grid->SetTopRow(50);
    const int top = m_grid->TopRow();
    ASSERT_GT(top, 1);
    for (int n = 0; n < 20; ++n)
        Alert({ { "symbol", "N" + std::to_string(n) } });
    Render();
    EXPECT_EQ(m_grid->TopRow(), top);
}

TEST_F(GrollaTest, ColumnsAreMeasuredFromTheFontAndAgainOnEveryChange)
{
    ASSERT_EQ(m_grid->ColCount(), 7);
    // The widest text expected in each column, in column order. The empty string holds the place
    // of the Last column, whose width is not measured.
    const QStringList samples = { QStringLiteral("00:00"), QStringLiteral("Symbol"), QString(),
        QStringLiteral("-1.93"), QStringLiteral("-1.93"), QStringLiteral("100,000,000"), QStringLiteral("10") };
    for (const int size : { 10, 24 }) {
        m_owner.setFont(FixedPitchTestFont(size));
        // Lets the grid handle the font change before its sizes are read.
        RunEventLoopFor(10);
        const QFontMetrics metrics(FixedPitchTestFont(size));
        EXPECT_EQ(m_grid->DefaultRowHeight(), metrics.height() + 4) << size;
        for (int col = 0; col < 7; ++col) {
            // The Last column keeps the platform's default width.
            const int expected = col == LastCol ? 64 : metrics.horizontalAdvance(samples[col]) + 16;
            EXPECT_EQ(m_grid->ColWidths(col), expected) << size << ", column " << col;
        }
    }
}

TEST_F(GrollaTest, CellsAreBlankWhenTheirValuesAreMissing)
{
    // Alerts stack upwards, so this first one ends in row 3 and the last one in row 1.
    Alert({ { "time", "10:00" }, { "symbol", "FULL" }, { "last", "10.5" }, { "prev_close", "10" },
        { "volume", "1000" }, { "count", "3" } });
    // A volume of 0 and a count of -1 are blank just like absent ones.
    Alert({ { "symbol", "NOPC" }, { "last", "10.5" }, { "volume", "0" }, { "count", "-1" } });
    Alert({ { "prev_close", "10" } });
    const QImage image = Render();
    const std::vector<std::vector<bool>> inked = {
        { false, false, false, false, false, false, false }, // nothing but a previous close
        { false, true, true, false, false, false, false }, // NOPC
        { true, true, true, true, true, true, true }, // FULL
    };
    for (int row = 1; row <= 3; ++row) {
        for (int col = 0; col < 7; ++col) {
            // Cells have a black background, so a single pixel of another colour means that
            // something was drawn.
            const bool ink = CountPixelsNot(image, Cell(col, row), Qt::black) > 0;
            EXPECT_EQ(ink, inked[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col)])
                << "row " << row << ", column " << col;
        }
    }
}

TEST_F(GrollaTest, CountsFromTenGetAYellowCellWithBlackText)
{
    // Differs from both black and yellow, so text in the base colour can be told from the
    // highlight and its black text.
    const TColor base = MakeColor(0, 255, 255); // cyan
    m_grid->SetBaseColor(base);
    Alert({ { "symbol", "ZERO" }, { "count", "0" } });
    Alert({ { "symbol", "NINE" }, { "count", "9" } });
    Alert({ { "symbol", "TEN" }, { "count", "10" } });
    const QImage image = Render();
    const QColor yellow(255, 255, 0);

    // Row 1: TEN, row 2: NINE, row 3: ZERO.
    const QRect ten = Cell(CountCol, 1);
    EXPECT_EQ(PixelColor(image, ten.topLeft()), yellow);
    EXPECT_EQ(PixelColor(image, ten.bottomRight()), yellow);
    EXPECT_TRUE(AreaHasInkOf(image, ten, Qt::black));
    // The highlight replaces the base colour for the text, and the checks on the symbol cell show
    // that it stays within the count cell.
    EXPECT_FALSE(AreaHasInkOf(image, ten, ToQColor(base)));
    EXPECT_EQ(PixelColor(image, Cell(SymbolCol, 1).topLeft()), QColor(Qt::black));
    EXPECT_TRUE(AreaHasInkOf(image, Cell(SymbolCol, 1), ToQColor(base)));

    const QRect nine = Cell(CountCol, 2);
    EXPECT_EQ(PixelColor(image, nine.topLeft()), QColor(Qt::black));
    EXPECT_TRUE(AreaHasInkOf(image, nine, ToQColor(base)));
    // A count of 0 is blank, so the whole cell keeps its background.
    EXPECT_TRUE(AreaIsUniform(image, Cell(CountCol, 3), Qt::black));
}

TEST_F(GrollaTest, TimeIsRightAlignedAndCutWhenTooWide)
{
    Alert({ { "time", "9:30" } });
    Alert({ { "time", "2024-01-02 09:30:00" } });
    const QImage image = Render();
    const QRect area = TGridCellPainter::TextAreaOf(Cell(TimeCol, 1), false);
    // The width of one dot is the tolerance at both edges, since a glyph does not fill its advance
    // width exactly.
    const int dot = QFontMetrics(FixedPitchTestFont()).horizontalAdvance(QLatin1Char('.'));

    const QRect shortInk = InkBounds(image, Cell(TimeCol, 2), Qt::black);
    ASSERT_FALSE(shortInk.isEmpty());
    // Right alignment leaves free space on the left and brings the ink close to the right edge.
    EXPECT_GT(shortInk.left(), area.left() + dot);
    EXPECT_GE(shortInk.right(), area.right() - dot);

    // Cut: it starts at the left edge and ends in dots, well inside the area.
    const QRect longInk = InkBounds(image, Cell(TimeCol, 1), Qt::black);
    ASSERT_FALSE(longInk.isEmpty());
    EXPECT_TRUE(area.contains(longInk));
    EXPECT_LE(longInk.left(), area.left() + dot);
}

TEST_F(GrollaTest, HugeNumbersShowAsDots)
{
    // The percent change would be about 1e300 / 1e-300, beyond the range of a double, while the
    // other two are finite but far too long for their cells. All three must end as dots.
    Alert({ { "symbol", "BIG" }, { "last", "1e300" }, { "prev_close", "1e-300" } });
    const QImage image = Render();
    const int dots = QFontMetrics(FixedPitchTestFont()).horizontalAdvance(QStringLiteral("..."));
    for (int col : { LastCol, PercentCol, DollarCol }) {
        const QRect ink = InkBounds(image, Cell(col, 1), Qt::black);
        ASSERT_FALSE(ink.isEmpty()) << col;
        EXPECT_LE(ink.width(), dots) << col;
    }
}

TEST_F(GrollaTest, ColumnsDraggedToNothingDrawNothing)
{
    // Pixels alone cannot tell: a cell clips away whatever it draws.
    const auto drawnTexts = [this] {
        // Paints the viewport onto a device that collects the texts, so a text drawn into a cell
        // without room still counts.
        TextRecordingDevice device(GridSize);
        m_grid->viewport()->render(&device);
        return device.DrawnTexts().join(QLatin1Char('|')).toStdString();
    };
    Render();
    // Two pixels leave a raised header cell no room inside its bevel.
    for (int col = 0; col < 7; ++col)
        m_grid->SetColWidths(col, 2);
    EXPECT_EQ(drawnTexts(), "");

    Alert({ { "time", "10:00" }, { "symbol", "A" }, { "last", "1" }, { "prev_close", "2" }, { "volume", "5" },
        { "count", "3" } });
    for (int col = 0; col < 7; ++col)
        m_grid->SetColWidths(col, 0);
    const QImage image = Render();
    // The strip of row 1 over the full width of the grid, just below the header.
    EXPECT_TRUE(AreaIsUniform(
        image, QRect(0, m_grid->DefaultRowHeight(), GridSize.width(), m_grid->DefaultRowHeight()), Qt::black));
    EXPECT_EQ(drawnTexts(), "");
}

TEST_F(GrollaTest, LeftReleaseSendsTheRowsSymbol)
{
    // The linking window owns the connector. This plain pointer is for reading what was handed
    // over and is valid as long as linking lives.
    auto* connector = new RecordingConnector;
    TExternalLinkingWindow linking { std::unique_ptr<TLinkingConnector>(connector) };
    Alert({ { "symbol", "A" } });
    Alert({ { "last", "1" } });
    Render();
    // Row 2 is A, since the alert without a symbol came later and took row 1. Clicks on that row
    // and on the header add nothing to the list.
    ClickAt(m_grid->viewport(), Cell(LastCol, 2).center());
    ClickAt(m_grid->viewport(), Cell(CountCol, 1).center());
    ClickAt(m_grid->viewport(), Cell(TimeCol, 0).center());
    EXPECT_EQ(connector->HandedOver, (std::vector<std::string> { "A" })); // row 1 has no symbol
}

} // namespace
