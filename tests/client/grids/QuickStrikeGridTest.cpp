/*
 * Sends alerts as key and value pairs through QuickStrikeUpdate, which puts a new entry at the
 * front of the window's list and hands the list to the grid. The tests then check the stored
 * entries, the drawn pixels and the symbols that clicks pass to a recording connector. Several
 * drawing tests render twice and compare the images, with the expected text put in the Symbol
 * column as a reference. Entry 0 is the newest and appears on grid row 1, under the header, in
 * inverted colours.
 */
#include "QuickStrikeGrid.h"
#include "ExternalLinkingUnit.h"
#include "GridFixture.h"
#include "RecordingConnector.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {


// Only the symbol is set; the other fields keep their defaults. This lets a test draw a text of
// its choice in the Symbol column, as a reference image for other cells.
TQuickStrikeEntry SymbolEntry(const std::string& symbol)
{
    TQuickStrikeEntry entry;
    entry.symbol = symbol;
    return entry;
}

// The order must match the grid's columns, because the values are used directly as column indexes.
// The enum is unscoped so that they convert to int without a cast.
enum Column { SymbolCol, LastCol, ChgCol, PercentCol, DivrgCol, TimeCol };

const QSize GridSize(700, 300);

// A quick-strike window's grid and list, in a fixed-pitch font so that text
// widths are whole multiples of one character.
class QuickStrikeGridTest : public GridFixture<TQuickStrikeGrid, TQuickStrikeEntries, QuickStrikeUpdate> {
protected:
    QuickStrikeGridTest()
        : GridFixture({ .ShownAt = GridSize, .RenderSize = GridSize })
    { }

    // Data cells have 3-pixel side margins.
    QRect TextArea(int col, int row) const { return Cell(col, row).adjusted(3, 0, -3, 0); }

    // Initialised after the base fixture has been constructed, and fixed for the rest of the test.
    const int m_charWidth = CharWidth();
};

TEST_F(QuickStrikeGridTest, ConstructionGivesSixMeasuredColumnsAndOneBlankRow)
{
    const QStringList samples = { QStringLiteral("Symbol"), QStringLiteral("100.00"), QStringLiteral("-1.93"),
        QStringLiteral("-13.3%"), QStringLiteral("-0.12"), QStringLiteral("00:00:00") };
    ASSERT_EQ(m_grid->ColCount(), 6);
    // With a fixed-pitch font the width is the character count times one character plus 16 pixels:
    // six characters for "Symbol", eight for "00:00:00".
    for (int col = 0; col < 6; ++col)
        EXPECT_EQ(m_grid->ColWidths(col), samples[col].size() * m_charWidth + 16) << col;
    EXPECT_EQ(m_grid->Options(), goColSizing | goThumbTracking);
    EXPECT_EQ(m_grid->BaseColor(), ColorWhite);
    EXPECT_EQ(m_grid->RowCount(), 2);

    const QImage image = Render();
    for (int col = 0; col < 6; ++col)
        EXPECT_TRUE(AreaIsUniform(image, Cell(col, 1), Qt::black)) << col;
}

TEST_F(QuickStrikeGridTest, UpdateFillsTheEntryFromItsKeysAndPutsItFirst)
{
    Alert({ { "symbol", "IBM" }, { "last", "101.5" }, { "prev_close", "100" }, { "sma_divergence", "-0.25" },
        { "time", "09:31:05" } });
    // Covers two kinds of missing number: last is present but cannot be parsed, and prev_close is
    // not there at all. Both must end up as NaN, and the alert is still listed.
    Alert({ { "symbol", "MSFT" }, { "last", "n/a" }, { "time", "" } });

    ASSERT_EQ(m_entries.size(), 2u);
    const TQuickStrikeEntry& newest = m_entries[0];
    EXPECT_EQ(newest.symbol, "MSFT");
    EXPECT_TRUE(std::isnan(newest.last));
    EXPECT_TRUE(std::isnan(newest.prev_close));
    EXPECT_TRUE(std::isnan(newest.sma_divergence));
    EXPECT_EQ(newest.time, "");
    const TQuickStrikeEntry& older = m_entries[1];
    EXPECT_EQ(older.symbol, "IBM");
    EXPECT_DOUBLE_EQ(older.last, 101.5);
    EXPECT_DOUBLE_EQ(older.prev_close, 100);
    EXPECT_DOUBLE_EQ(older.sma_divergence, -0.25);
    EXPECT_EQ(older.time, "09:31:05");

    EXPECT_EQ(m_grid->RowCount(), 3);
    ASSERT_EQ(m_grid->Entries().size(), 2u);
    EXPECT_EQ(m_grid->Entries()[0].symbol, "MSFT");

    // The grid keeps its own copy: the window's list moving on does not reach it.
    m_entries.PushFront(SymbolEntry("AAPL"));
    EXPECT_EQ(m_grid->Entries().size(), 2u);
    EXPECT_EQ(m_grid->Entries()[0].symbol, "MSFT");
}

TEST_F(QuickStrikeGridTest, TheThousandAndFirstAlertDropsTheOldest)
{
    // Sends S1 to S1001 into a list that holds 1000. S1 is dropped, so index 0 is S1001 and index
    // 999 is S2, and the grid has 1000 + 1 rows with its header.
    for (int n = 1; n <= 1001; ++n)
        Alert({ { "symbol", "S" + std::to_string(n) } });

    ASSERT_EQ(m_entries.size(), 1000u);
    EXPECT_EQ(m_entries[0].symbol, "S1001");
    EXPECT_EQ(m_entries[999].symbol, "S2");
    EXPECT_EQ(m_grid->Entries().size(), 1000u);
    EXPECT_EQ(m_grid->RowCount(), 1001);
}

TEST_F(QuickStrikeGridTest, NewestRowIsInvertedInTheBaseColour)
{
    const TColor yellow = MakeColor(255, 255, 0);
    m_grid->SetBaseColor(yellow);
    Alert({ { "symbol", "OLD" }, { "last", "1" }, { "time", "10:00:00" } });
    Alert({ { "symbol", "NEW" }, { "last", "2" }, { "time", "10:00:01" } });
    const QImage image = Render();

    for (int col : { SymbolCol, LastCol, TimeCol }) {
        const QRect newest = Cell(col, 1);
        // The corner pixel lies in the cell's side margin, where no text is drawn, so it shows the
        // background colour alone.
        EXPECT_EQ(PixelColor(image, newest.topLeft()), ToQColor(yellow)) << col;
        EXPECT_TRUE(AreaHasInkOf(image, newest, Qt::black)) << col;

        const QRect older = Cell(col, 2);
        EXPECT_EQ(PixelColor(image, older.topLeft()), QColor(Qt::black)) << col;
        EXPECT_TRUE(AreaHasInkOf(image, older, ToQColor(yellow))) << col;
    }
    // Cells left blank in the newest row still show its inverted background.
    EXPECT_TRUE(AreaIsUniform(image, Cell(ChgCol, 1), ToQColor(yellow)));
    EXPECT_TRUE(AreaIsUniform(image, Cell(ChgCol, 2), Qt::black));
    // The header keeps its own face colour, and the rows under the data stay black.
    EXPECT_NE(PixelColor(image, Cell(SymbolCol, 0).center()), ToQColor(yellow));
    EXPECT_NE(PixelColor(image, Cell(SymbolCol, 0).center()), QColor(Qt::black));
    EXPECT_TRUE(AreaIsUniform(image, QRect(0, Cell(0, 2).bottom() + 1, GridSize.width(), 20), Qt::black));
}

struct BlankCase {
    const char* name;
    TAlertFields fields;
    std::vector<bool> drawn; // per column
};

TEST_F(QuickStrikeGridTest, CellsAreBlankWhenTheirValuesAreMissing)
{
    // Change needs last and prev_close; percent also needs a prev_close other than zero. With last
    // 10 and prev_close 0 the change 10 - 0 is drawn, but the percent cell stays blank because it
    // would divide by zero. An unparsable last blanks three cells, its own and the two computed
    // from it, and "1,5" with a comma is not accepted as a number.
    const std::vector<BlankCase> cases = {
        { "complete",
            { { "symbol", "A" }, { "last", "10" }, { "prev_close", "8" }, { "sma_divergence", "0.5" },
                { "time", "10:00:00" } },
            { true, true, true, true, true, true } },
        { "no prev_close",
            { { "symbol", "A" }, { "last", "10" }, { "sma_divergence", "0.5" }, { "time", "1" } },
            { true, true, false, false, true, true } },
        { "prev_close zero",
            { { "symbol", "A" }, { "last", "10" }, { "prev_close", "0" }, { "sma_divergence", "1" },
                { "time", "1" } },
            { true, true, true, false, true, true } },
        { "no last",
            { { "symbol", "A" }, { "prev_close", "8" }, { "sma_divergence", "0.5" }, { "time", "1" } },
            { true, false, false, false, true, true } },
        { "unparsable numbers",
            { { "symbol", "A" }, { "last", "ten" }, { "prev_close", "8" }, { "sma_divergence", "1,5" },
                { "time", "1" } },
            { true, false, false, false, false, true } },
        { "no keys at all", {}, { false, false, false, false, false, false } },
    };
    for (const BlankCase& c : cases) {
        // Each case starts from an empty list, so its entry is the single one and is drawn on row
        // 1.
        TQuickStrikeEntries entries;
        const TParsedAlert alert(c.fields);
        QuickStrikeUpdate(entries, *m_grid, alert.Table);
        const QImage image = Render();
        for (int col = 0; col < 6; ++col) {
            // The one row is the newest: black text on the white base colour.
            const bool inked = CountPixelsNot(image, Cell(col, 1), Qt::white) > 0;
            EXPECT_EQ(inked, c.drawn[static_cast<std::size_t>(col)]) << c.name << ", column " << col;
        }
    }
}

TEST_F(QuickStrikeGridTest, ChangeAndPercentAreComputedFromLastAndPrevClose)
{
    // Shown in a second grid with wide columns, the computed texts are compared
    // with the same texts written as symbols: same font, same colours.
    Alert({ { "symbol", "A" }, { "last", "10.5" }, { "prev_close", "8.4" }, { "sma_divergence", "-0.125" } });
    // Widened so that the texts fit; in a narrow column a number that is too wide would be drawn
    // as dots.
    for (int col = 0; col < 6; ++col)
        m_grid->SetColWidths(col, 100);
    const QImage image = Render();

    const std::vector<std::pair<int, QString>> expected
        = { { ChgCol, QStringLiteral("2.10") }, { PercentCol, QStringLiteral("25.00%") },
              { DivrgCol, QStringLiteral("-0.13") }, { LastCol, QStringLiteral("10.50") } };
    for (const auto& [col, text] : expected) {
        const QRect ink = InkBounds(image, TextArea(col, 1), Qt::white);
        // Right-aligned: the text ends at the right edge of the text area.
        ASSERT_FALSE(ink.isEmpty()) << col;
        // The last glyph need not fill its whole character cell, so up to half a character of
        // blank space is allowed at the right edge.
        EXPECT_LE(TextArea(col, 1).right() - ink.right(), m_charWidth / 2) << col;

        TQuickStrikeEntries reference;
        reference.PushFront(SymbolEntry(text.toStdString()));
        m_grid->SetEntries(reference);
        m_grid->SetColWidths(SymbolCol, 100);
        const QImage written = Render();
        const QRect symbolInk = InkBounds(written, TextArea(SymbolCol, 1), Qt::white);
        // Just the inked rectangles are compared, so it does not matter that the number is
        // right-aligned and the reference symbol stands elsewhere in its own cell.
        EXPECT_EQ(image.copy(ink), written.copy(symbolInk)) << text.toStdString();
        // Puts the alert's entry back after the reference. The image under test was taken before
        // the loop, so swapping entries does not disturb the later rounds.
        m_grid->SetEntries(m_entries);
    }
}

TEST_F(QuickStrikeGridTest, LongSymbolIsCutWithDotsWhileTheTimeIsClipped)
{
    const std::string longSymbol = "ABCDEFGHIJKLMNOP";
    const std::string longTime = "09:31:05.123456789";
    Alert({ { "symbol", longSymbol }, { "last", "123456789" }, { "time", longTime } });
    const QImage cutImage = Render();

    // The symbol keeps as many leading characters as fit together with "...".
    const int symbolArea = TextArea(SymbolCol, 1).width();
    // Makes sure the symbol really is too long for its column; otherwise nothing would be cut and
    // the comparison would prove nothing.
    ASSERT_GT(static_cast<int>(longSymbol.size()) * m_charWidth, symbolArea);
    // Room for three dots is taken off first and the division drops the remainder. With an
    // 82-pixel area and 12-pixel characters, (82 - 36) / 12 gives 3, so the text is "ABC...".
    const auto kept = static_cast<std::size_t>((symbolArea - 3 * m_charWidth) / m_charWidth);
    const std::string expectedCut = longSymbol.substr(0, kept) + "...";

    // The same grid showing the expected texts where they fit.
    TQuickStrikeEntries fitted;
    fitted.PushFront(SymbolEntry(expectedCut));
    m_grid->SetEntries(fitted);
    const QImage fittedImage = Render();
    EXPECT_EQ(cutImage.copy(Cell(SymbolCol, 1)), fittedImage.copy(Cell(SymbolCol, 1)));

    // The time is drawn whole and clipped: in a column wide enough it starts
    // with exactly the pixels the narrow column shows.
    const QRect narrowTime = TextArea(TimeCol, 1);
    ASSERT_GT(static_cast<int>(longTime.size()) * m_charWidth, narrowTime.width());
    // The grid still holds the reference entry, so the alert's list has to go back before the time
    // can be drawn again.
    m_grid->SetEntries(m_entries);
    m_grid->SetColWidths(TimeCol, 400);
    const QImage wideImage = Render();
    // Time is the last column, so widening it moves neither its left edge nor the other columns,
    // and the same rectangle can be cut from both images.
    EXPECT_EQ(cutImage.copy(narrowTime), wideImage.copy(narrowTime));
    // Two blank areas would also compare equal, so the narrow cell must be shown to contain some
    // text.
    EXPECT_GT(CountPixelsNot(cutImage, narrowTime, Qt::white), 0);

    // A price too wide for its column becomes "...", right-aligned.
    const QRect lastArea = TextArea(LastCol, 1);
    const QRect dots = InkBounds(cutImage, lastArea, Qt::white);
    ASSERT_FALSE(dots.isEmpty());
    // QRect::right() is the last pixel inside the rectangle, hence the + 1. The ink may start no
    // further left than three characters from the edge.
    EXPECT_GE(dots.left(), lastArea.right() + 1 - 3 * m_charWidth);
    // Digits are much taller than this limit, so it tells dots from a number that was merely
    // clipped.
    EXPECT_LT(dots.height(), m_charWidth / 2 + 2);
}

TEST_F(QuickStrikeGridTest, LeftClickOnADataRowSendsItsSymbol)
{
    LinkingErrorRecorder errors;
    // The linking window takes ownership through the unique_ptr below. The raw pointer is kept to
    // read what was handed over and is valid while linking lives.
    auto* connector = new RecordingConnector;
    TExternalLinkingWindow linking { std::unique_ptr<TLinkingConnector>(connector) };

    // An empty list: clicking its blank row sends nothing.
    Render();
    ClickAt(m_grid->viewport(), Cell(SymbolCol, 1).center());
    EXPECT_TRUE(connector->HandedOver.empty());

    Alert({ { "symbol", "OLDEST" } });
    Alert({ { "symbol", "MIDDLE" } });
    Alert({ { "symbol", "NEWEST" } });
    Render();

    struct ClickCase {
        int col;
        int row;
        Qt::MouseButton button;
    };
    const std::vector<ClickCase> clicks = {
        { SymbolCol, 1, Qt::LeftButton },
        { TimeCol, 3, Qt::LeftButton }, // any column of the row counts
        { LastCol, 2, Qt::LeftButton },
        { LastCol, 2, Qt::LeftButton }, // the same row again sends again
        { SymbolCol, 0, Qt::LeftButton }, // header
        { SymbolCol, 2, Qt::RightButton },
        { SymbolCol, 2, Qt::MiddleButton },
    };
    for (const ClickCase& click : clicks)
        ClickAt(m_grid->viewport(), Cell(click.col, click.row).center(), click.button);
    // Beyond the last row and beyond the last column.
    ClickAt(m_grid->viewport(), QPoint(Cell(SymbolCol, 3).center().x(), Cell(SymbolCol, 3).bottom() + 10));
    // A click to the right of the columns still belongs to its row, so this one sends NEWEST and
    // accounts for the last element expected below. The click under the last row sends nothing.
    ClickAt(m_grid->viewport(), QPoint(Cell(TimeCol, 1).right() + 10, Cell(TimeCol, 1).center().y()));

    EXPECT_EQ(connector->HandedOver,
        (std::vector<std::string> { "NEWEST", "OLDEST", "MIDDLE", "MIDDLE", "NEWEST" }));
    EXPECT_TRUE(errors.Errors().empty());
}

// A click hands over the entry that was under the pointer when the button went
// down, and only when the button comes up on the same row with no column
// resize or drag in between. Pressing never scrolls.
TEST_F(QuickStrikeGridTest, ClickSendsTheEntryPressedOnOnlyWhenReleasedOnItsRow)
{
    LinkingErrorRecorder errors;
    auto* connector = new RecordingConnector;
    TExternalLinkingWindow linking { std::unique_ptr<TLinkingConnector>(connector) };

    // S10 on row 1 down to S1 on row 10.
    for (int n = 1; n <= 10; ++n)
        Alert({ { "symbol", "S" + std::to_string(n) } });
    // One of the cases adds an alert, so a copy of the ten entries is kept to restore the list
    // before every case.
    const TQuickStrikeEntries listed = m_entries;
    const int rowHeight = m_grid->DefaultRowHeight();
    // The header, three whole data rows and the upper half of a fourth.
    RenderGrid(*m_grid, QSize(GridSize.width(), rowHeight * 4 + rowHeight / 2));
    // Row 4 is half visible and does not count as a visible row. The first case depends on it
    // being cut off like this.
    ASSERT_EQ(m_grid->VisibleRowCount(), 3);
    QWidget* viewport = m_grid->viewport();

    // A quarter of a row below the top edge, so the point also falls inside the visible upper half
    // of row 4.
    const auto rowPoint
        = [&](int row, int x = 20) { return QPoint(x, Cell(SymbolCol, row).top() + rowHeight / 4); };
    const int pastLastColumn = Cell(TimeCol, 1).right() + 10;
    // The right edge of the Symbol header is where a column resize is started, so a press here
    // must not count as a click on a row.
    const int headerBorder = Cell(SymbolCol, 0).right();
    const auto move = [&](QPoint to) { SendMouseEvent(viewport, QEvent::MouseMove, to, Qt::LeftButton); };

    struct ClickCase {
        const char* name;
        QPoint press;
        std::function<void()> between;
        QPoint release;
        std::vector<std::string> sent;
    };
    // Row r shows S(11 - r), so row 4 is S7 and row 2 is S9. In the second case the new alert
    // moves S10 onto row 2 between press and release, and S9 must still be sent. The dragged case
    // goes 5 pixels past the platform's drag distance and so no longer counts as a click, although
    // it stays on its row.
    const ClickCase cases[] = {
        { "partly visible bottom row", rowPoint(4), {}, rowPoint(4), { "S7" } },
        { "rows move down under the pointer", rowPoint(2),
            [&] {
                Alert({ { "symbol", "NEW" } });
            },
            rowPoint(2), { "S9" } },
        { "right of the last column", rowPoint(2, pastLastColumn), {}, rowPoint(2, pastLastColumn),
            { "S9" } },
        { "another column of the same row", rowPoint(3), {}, rowPoint(3, pastLastColumn), { "S8" } },
        { "released on another row", rowPoint(1), {}, rowPoint(2), {} },
        { "released outside the grid", rowPoint(1), {}, QPoint(20, viewport->height() + 5), {} },
        { "pressed on the header", QPoint(20, rowHeight / 2), {}, rowPoint(1), {} },
        { "column resize ending over a data row", QPoint(headerBorder, rowHeight / 2),
            [&] { move(rowPoint(2, headerBorder + 30)); }, rowPoint(2, headerBorder + 30), {} },
        { "dragged along the row", rowPoint(1, 20),
            [&] { move(rowPoint(1, 20 + QApplication::startDragDistance() + 5)); },
            rowPoint(1, 20 + QApplication::startDragDistance() + 5), {} },
    };
    const int symbolWidth = m_grid->ColWidths(SymbolCol);
    for (const ClickCase& c : cases) {
        // List, grid, column width and recorded symbols are all reset here, since the cases share
        // one grid. Without this the added alert would shift the rows of later cases, and the
        // resized column would stay wide.
        m_entries = listed;
        m_grid->SetEntries(m_entries);
        m_grid->SetColWidths(SymbolCol, symbolWidth);
        connector->HandedOver.clear();
        SendMouseEvent(viewport, QEvent::MouseButtonPress, c.press, Qt::LeftButton);
        if (c.between)
            c.between();
        SendMouseEvent(viewport, QEvent::MouseButtonRelease, c.release, Qt::LeftButton);
        EXPECT_EQ(connector->HandedOver, c.sent) << c.name;
        // Row 1 is the first row under the header. Pressing the half-visible row 4 must not scroll
        // it into view, which would change the top row.
        EXPECT_EQ(m_grid->TopRow(), 1) << c.name;
    }
    EXPECT_TRUE(errors.Errors().empty());
}

} // namespace
