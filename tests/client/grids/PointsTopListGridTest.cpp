/*
 * Feeds alerts written as key=value text through ParseKeyValues into a fresh table and on to
 * PointsListUpdate or SimpleListUpdate, which change the window's list and the grid showing it.
 * The points update replaces the whole list with numbered rows, while the simple one puts a single
 * row on top. The fixtures build on one another: the base sends alerts, one adds rendering to an
 * image and pixel checks, another adds a recording connector for mouse clicks. Grid row 0 is the
 * header, so entry i is drawn on row i + 1.
 */
#include "PointsTopListGrid.h"

#include "EventLoop.h"
#include "ExternalLinkingUnit.h"
#include "GridFixture.h"
#include "KeyValueParsing.h"
#include "RecordingConnector.h"
#include "SameNumber.h"
#include "StringStringHashtables.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QWidget>

#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Row {
    std::string symbol;
    double last;
    double change;
};

// Marks a missing number in the expected rows. NaN compares unequal to itself, so the number
// checks go through SameNumber and not EXPECT_EQ.
const double NaN = std::numeric_limits<double>::quiet_NaN();

std::vector<Row> Rows(const TPointsTopListEntries& entries)
{
    std::vector<Row> rows;
    for (const TPointsTopListEntry& entry : entries)
        rows.push_back({ entry.symbol, entry.last, entry.change });
    return rows;
}

void ExpectRows(const TPointsTopListEntries& entries, const std::vector<Row>& expected)
{
    const std::vector<Row> rows = Rows(entries);
    // The fatal check keeps the loop from indexing past the shorter vector. It leaves this helper
    // alone: the calling test still runs on.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].symbol, expected[i].symbol) << i;
        EXPECT_TRUE(SameNumber(rows[i].last, expected[i].last)) << i << ": " << rows[i].last;
        EXPECT_TRUE(SameNumber(rows[i].change, expected[i].change)) << i << ": " << rows[i].change;
    }
}

// The window side of a points window: its list, its grid and the owner.
class PointsFixture : public GridFixture<TPointsTopListGrid, TPointsTopListEntries> {
protected:
    PointsFixture()
        : GridFixture({ .FontPixelSize = 20 })
    { }

    void PointsAlert(const std::string& keyValues)
    {
        // Each alert gets its own table, so a key left out of the text is really absent and cannot
        // be carried over from the alert before.
        tHashTable table(0);
        ParseKeyValues(keyValues, table);
        PointsListUpdate(m_entries, *m_grid, table);
    }
    void SimpleAlert(const std::string& keyValues)
    {
        tHashTable table(0);
        ParseKeyValues(keyValues, table);
        SimpleListUpdate(m_entries, *m_grid, table);
    }
};

struct PointsCase {
    const char* name;
    std::string alert;
    std::vector<Row> expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in place
// of the struct's raw bytes.
void PrintTo(const PointsCase& c, std::ostream* os)
{
    *os << c.name;
}

class PointsListCases : public PointsFixture, public ::testing::WithParamInterface<PointsCase> { };

TEST_P(PointsListCases, ShowsTheUnbrokenRunOfCompleteRows)
{
    // Whatever an earlier alert held is replaced whole.
    PointsAlert("symbol0=OLD&last0=1&change0=1&symbol1=OLDER&last1=2&change1=2");
    PointsAlert(GetParam().alert);
    ExpectRows(m_entries, GetParam().expected);
    ExpectRows(m_grid->Entries(), GetParam().expected);
    // A header plus at least one row: five entries give max(5, 1) + 1 = 6, and an empty list still
    // gives max(0, 1) + 1 = 2.
    EXPECT_EQ(m_grid->RowCount(), std::max<int>(static_cast<int>(GetParam().expected.size()), 1) + 1);
}

// Row i counts when symbol, last and change with suffix i are all usable, and the first row that
// fails ends the list. With last1 missing, the complete row 2 is dropped too, leaving just A. Rows
// are looked up by number, so their order in the text does not matter.
INSTANTIATE_TEST_SUITE_P(Cases, PointsListCases,
    ::testing::Values(
        PointsCase { "five complete rows",
            "symbol0=A&last0=1.5&change0=-0.25&symbol1=B&last1=2&change1=0&symbol2=C&last2=3&change2=1"
            "&symbol3=D&last3=4&change3=2&symbol4=E&last4=5&change4=3",
            { { "A", 1.5, -0.25 }, { "B", 2, 0 }, { "C", 3, 1 }, { "D", 4, 2 }, { "E", 5, 3 } } },
        PointsCase { "last1 missing stops after row 0",
            "symbol0=A&last0=1&change0=1&symbol1=B&change1=2&symbol2=C&last2=3&change2=3",
            { { "A", 1, 1 } } },
        PointsCase { "last1 not a number", "symbol0=A&last0=1&change0=1&symbol1=B&last1=x&change1=2",
            { { "A", 1, 1 } } },
        PointsCase { "change0 missing", "symbol0=A&last0=1&symbol1=B&last1=2&change1=2", {} },
        PointsCase { "no symbol0", "last0=1&change0=1&symbol1=B&last1=2&change1=2", {} },
        PointsCase { "empty symbol ends the list",
            "symbol0=A&last0=1&change0=1&symbol1=&last1=2&change1=2&symbol2=C&last2=3&change2=3",
            { { "A", 1, 1 } } },
        PointsCase { "rows out of order in the text",
            "symbol1=B&last1=2&change1=2&symbol0=A&last0=1&change0=1", { { "A", 1, 1 }, { "B", 2, 2 } } },
        PointsCase { "empty alert", "", {} }));

// Unlike the numbered list, an incomplete alert is kept here: a missing number is stored as NaN
// and a missing symbol as an empty string. Four alerts therefore give four entries, newest first,
// and 4 + 1 = 5 grid rows.
TEST_F(PointsFixture, SimpleListAddsEveryAlertOnTopWhateverItLacks)
{
    SimpleAlert("symbol=A&last=1.5&change=0.5");
    SimpleAlert("symbol=B&last=2");
    SimpleAlert("symbol=C");
    SimpleAlert("last=4&change=1");
    ExpectRows(m_grid->Entries(), { { "", 4, 1 }, { "C", NaN, NaN }, { "B", 2, NaN }, { "A", 1.5, 0.5 } });
    EXPECT_EQ(m_grid->RowCount(), 5);
}

TEST_F(PointsFixture, SimpleListKeepsTheNewestThousand)
{
    // Sends S0 to S1000, one more than the list holds. S0 falls off the end, which leaves S1000 at
    // index 0 and S1 at index 999.
    for (int i = 0; i < 1001; ++i)
        SimpleAlert("symbol=S" + std::to_string(i) + "&last=1&change=1");
    ASSERT_EQ(m_entries.size(), 1000u);
    EXPECT_EQ(m_grid->Entries().size(), 1000u);
    EXPECT_EQ(m_grid->Entries()[0].symbol, "S1000");
    EXPECT_EQ(m_grid->Entries()[999].symbol, "S1");
    EXPECT_EQ(m_grid->RowCount(), 1001);
}

TEST_F(PointsFixture, GridKeepsItsSnapshotWhenTheWindowListChanges)
{
    SimpleAlert("symbol=A&last=1&change=1");
    // These two calls change the window's list without telling the grid. If the grid merely
    // referred to that list, it would now show nothing where A is expected.
    m_entries.PushFront({ "B", 2, 2 }, TPointsTopListGrid::SimpleListCap);
    m_entries.Clear();
    ExpectRows(m_grid->Entries(), { { "A", 1, 1 } });
}

TEST_F(PointsFixture, TheCurrentRowFollowsItsSymbolIntoAShorterList)
{
    PointsAlert("symbol0=A&last0=1&change0=1&symbol1=B&last1=2&change1=2&symbol2=C&last2=3&change2=3");
    RenderGrid(*m_grid, QSize(300, 200));
    // Row 3 is C. The next alert moves C to row 1 and the current row goes with it; the last alert
    // has no C, so the current row becomes -1 and does not settle on a neighbour.
    ASSERT_TRUE(m_grid->MoveCurrent(0, 3));
    PointsAlert("symbol0=C&last0=3&change0=3&symbol1=A&last1=1&change1=1");
    EXPECT_EQ(m_grid->Row(), 1);
    PointsAlert("symbol0=A&last0=1&change0=1");
    EXPECT_EQ(m_grid->Row(), -1);
}

// Rendering: geometry of the grid as sized from its owner's font.
class PointsRenderFixture : public PointsFixture {
protected:
    QImage Render()
    {
        // The low byte of this colour value is red, so 0x00FFFF means red 255, green 255, blue 0,
        // the same colour as the QColor yellow below.
        m_grid->SetBaseColor(0x00FFFF); // yellow
        return RenderGrid(
            *m_grid, QSize(m_grid->ColWidths(0) + m_grid->ColWidths(1) + m_grid->ColWidths(2) + 40, 200));
    }
    QRect TextArea(int col, int row) const { return TGridCellPainter::TextAreaOf(Cell(col, row), row == 0); }

    const QColor black = QColor(0, 0, 0);
    const QColor yellow = QColor(255, 255, 0);
};

TEST_F(PointsRenderFixture, SizesRowsAndColumnsFromTheOwnersFont)
{
    const QFontMetrics metrics(m_owner.font());
    // Sizes come from the owner's font: its height plus 4 pixels for a row, and the width of a
    // sample text plus 16 pixels for a column.
    EXPECT_EQ(m_grid->DefaultRowHeight(), metrics.height() + 4);
    EXPECT_EQ(m_grid->ColWidths(0), metrics.horizontalAdvance(QStringLiteral("Symbol")) + 16);
    EXPECT_EQ(m_grid->ColWidths(1), metrics.horizontalAdvance(QStringLiteral("100.00")) + 16);
    EXPECT_EQ(m_grid->ColWidths(2), metrics.horizontalAdvance(QStringLiteral("-1.93")) + 16);
    EXPECT_EQ(m_grid->ColCount(), 3);
    EXPECT_EQ(m_grid->Color(), ColorBlack);
    EXPECT_EQ(m_grid->BaseColor(), ColorWhite);

    // The points grid measures once: a later alert font keeps its sizes.
    const int rowHeight = m_grid->DefaultRowHeight();
    const int width = m_grid->ColWidths(0);
    // The font doubles from 20 to 40 pixels. The event loop then runs briefly so that a queued
    // reaction to the font change would have happened before the sizes are compared.
    m_owner.setFont(FixedPitchTestFont(40));
    RunEventLoopFor(10);
    EXPECT_EQ(m_grid->DefaultRowHeight(), rowHeight);
    EXPECT_EQ(m_grid->ColWidths(0), width);
}

TEST_F(PointsRenderFixture, EmptyListShowsHeaderAndOneBlankRow)
{
    const QImage image = Render();
    EXPECT_EQ(m_grid->RowCount(), 2);
    // Row 1 and everything below the header is the black background.
    EXPECT_TRUE(
        AreaIsUniform(image, QRect(0, Cell(0, 1).top(), image.width(), 200 - Cell(0, 1).top()), black));

    // Header: button face, raised bevel, black text inside the text area.
    const QColor face = ToQColor(m_grid->FixedColor());
    const QRect header = Cell(1, 0);
    // The samples lie one pixel along the top and bottom edges, where the bevel lines run. The
    // point at (1, 1) is already inside the bevel and must show the plain face.
    EXPECT_EQ(PixelColor(image, header.topLeft() + QPoint(1, 0)).rgb(),
        m_grid->palette().color(QPalette::Light).rgb());
    EXPECT_EQ(PixelColor(image, header.bottomRight() - QPoint(1, 0)).rgb(),
        m_grid->palette().color(QPalette::Dark).rgb());
    EXPECT_EQ(PixelColor(image, header.topLeft() + QPoint(1, 1)).rgb(), face.rgb());
    // The outer pixel on each side is left out, since the bevel's light and dark lines would
    // otherwise count as ink.
    const QRect ink = InkBounds(image, header.adjusted(1, 1, -1, -1), face);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_TRUE(TextArea(1, 0).contains(ink));
    EXPECT_TRUE(AreaContains(image, ink, black));
}

TEST_F(PointsRenderFixture, MissingValuesLeaveCellsBlank)
{
    SimpleAlert("symbol=NOCHG&last=12");
    SimpleAlert("symbol=NOLAST&change=1");
    SimpleAlert("symbol=FULL&last=1&change=-0.5");
    const QImage image = Render();
    struct Expectation {
        int col;
        int row;
        bool ink;
    };
    // Newest first, row 1 is FULL, row 2 is NOLAST and row 3 is NOCHG. NOLAST does carry change=1,
    // yet its change cell stays blank as well: without a last price neither number is drawn.
    for (const Expectation& e :
        { Expectation { 0, 1, true }, Expectation { 1, 1, true }, Expectation { 2, 1, true },
            Expectation { 0, 2, true }, Expectation { 1, 2, false }, Expectation { 2, 2, false },
            Expectation { 0, 3, true }, Expectation { 1, 3, true }, Expectation { 2, 3, false } }) {
        const QRect ink = InkBounds(image, Cell(e.col, e.row), black);
        EXPECT_EQ(!ink.isEmpty(), e.ink) << e.col << "," << e.row;
        if (!ink.isEmpty()) {
            EXPECT_TRUE(TextArea(e.col, e.row).contains(ink)) << e.col << "," << e.row;
            EXPECT_TRUE(AreaContains(image, ink, yellow)) << e.col << "," << e.row;
        }
    }
    // No row under the data.
    EXPECT_TRUE(AreaIsUniform(image, QRect(0, Cell(0, 3).bottom() + 1, image.width(), 40), black));
}

TEST_F(PointsRenderFixture, TooWideValuesAndSymbolsAreCut)
{
    SimpleAlert("symbol=VERYLONGSYMBOLNAME&last=123456.78&change=1");
    const QImage image = Render();
    const QFontMetrics metrics(m_owner.font());
    const QRect symbolInk = InkBounds(image, Cell(0, 1), black);
    // Cut and ended with dots: the ink ends short of the text area's right edge.
    EXPECT_TRUE(TextArea(0, 1).contains(symbolInk));
    EXPECT_LT(symbolInk.right(), TextArea(0, 1).right() - metrics.horizontalAdvance(QLatin1Char('.')) / 2);
    // The price became "...": three dots wide at most.
    const QRect lastInk = InkBounds(image, Cell(1, 1), black);
    ASSERT_FALSE(lastInk.isEmpty());
    EXPECT_LE(lastInk.width(), metrics.horizontalAdvance(QStringLiteral("...")));
}

// Clicks reach the connector through the linking window.
class PointsClickFixture : public PointsFixture {
protected:
    PointsClickFixture()
        : connector(new RecordingConnector)
        , linking(std::unique_ptr<TLinkingConnector>(connector))
    {
        RenderGrid(*m_grid, QSize(300, 200));
    }
    QPoint Centre(int col, int row) const { return m_grid->CellRect(col, row).center(); }

    // Must stay declared before linking: members are initialised in declaration order, and
    // linking's unique_ptr is made from this pointer. That unique_ptr takes over ownership, so the
    // raw pointer is for looking at the connector and must not be deleted here.
    RecordingConnector* connector;
    TExternalLinkingWindow linking;
    LinkingErrorRecorder errors;
};

TEST_F(PointsClickFixture, LeftReleaseOnADataRowSendsItsSymbol)
{
    SimpleAlert("symbol=-&last=3");
    SimpleAlert("symbol=A&last=1&change=1");
    SimpleAlert("symbol=B");
    SimpleAlert("last=2");
    QWidget* viewport = m_grid->viewport();
    // Rows, newest first: 1 has no symbol, 2 is B, 3 is A, 4 is "-".
    ClickAt(viewport, Centre(2, 2)); // B's blank Chg cell still counts
    ClickAt(viewport, Centre(1, 2)); // every click sends again
    ClickAt(viewport, Centre(2, 1)); // a row without a symbol names nothing to send
    ClickAt(viewport, Centre(0, 4)); // nor does a separator's "-"
    ClickAt(viewport, Centre(0, 0)); // header
    ClickAt(viewport, Centre(0, 3), Qt::RightButton);
    ClickAt(viewport, Centre(0, 3));
    // The header and four data rows take up five row heights, so this point lies 5 pixels below
    // the last row.
    ClickAt(viewport, QPoint(5, m_grid->DefaultRowHeight() * 5 + 5)); // below the rows
    // Comparing the whole sequence also proves the silent clicks: a symbol sent by the header, the
    // right button or the space below the rows would show up as an extra element.
    EXPECT_EQ(connector->HandedOver, (std::vector<std::string> { "B", "B", "A" }));
}

TEST_F(PointsClickFixture, EmptyListSendsNothingAndFailuresAreReported)
{
    ClickAt(m_grid->viewport(), Centre(0, 1));
    EXPECT_TRUE(connector->HandedOver.empty());

    SimpleAlert("symbol=A");
    // From here on the connector fails with this text. The click must not let the failure escape;
    // it has to arrive at the error recorder exactly once.
    connector->FailWith = "connector gone";
    ClickAt(m_grid->viewport(), Centre(0, 1));
    EXPECT_EQ(errors.Errors(), std::vector<std::string> { "connector gone" });
}

} // namespace
