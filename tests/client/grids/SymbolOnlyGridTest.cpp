#include "SymbolOnlyGrid.h"
#include "ExternalLinkingUnit.h"
#include "GridFixture.h"
#include "RecordingConnector.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QFontMetrics>
#include <QImage>
#include <QScrollBar>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

const TColor Yellow = MakeColor(255, 255, 0);

// A symbol-only window's grid and list, in a fixed-pitch font; the base
// colour is yellow so that inverted and ordinary cells tell apart.
class SymbolOnlyGridTest : public GridFixture<TSymbolOnlyGrid, TQuickStrikeEntries, SymbolOnlyUpdate> {
protected:
    SymbolOnlyGridTest()
        : GridFixture({ .ShownAt = QSize(800, 600) })
    {
        m_grid->SetBaseColor(Yellow);
    }

    void Update(const std::string& symbol) { Alert({ { "symbol", symbol }, { "last", "12.5" } }); }

    // A control size that fits the given numbers of columns and rows with room to spare.
    QSize SizeFor(int cols, int rows) const
    {
        return QSize(cols * m_grid->DefaultColWidth() + m_grid->DefaultColWidth() / 2,
            rows * m_grid->DefaultRowHeight() + m_grid->DefaultRowHeight() / 2);
    }
    QImage Render(int cols, int rows) { return RenderGrid(*m_grid, SizeFor(cols, rows)); }

    // Data cells are numbered down each column, then left to right.
    int DataRows() const { return m_grid->RowCount() - 1; }
    QRect CellRect(int cell) const { return m_grid->CellRect(cell / DataRows(), cell % DataRows() + 1); }

    // The symbol the cell shows by the grid's own mapping; empty for none.
    std::string Mapped(int cell) const
    {
        int index = -1;
        if (!m_grid->CellToEntry(cell / DataRows(), cell % DataRows() + 1, index))
            return {};
        return m_grid->Entries()[static_cast<std::size_t>(index)].symbol;
    }

    // The symbol a cell shows as painted: the test symbols are runs of one
    // letter whose length is their number, so the ink's width tells them apart.
    // "*" marks the inverted cell.
    std::string Painted(const QImage& image, int cell) const
    {
        const QRect rect = CellRect(cell);
        const QColor background = PixelColor(image, rect.topLeft());
        const QRect ink = InkBounds(image, rect, background);
        if (ink.isEmpty())
            return {};
        const int letters = (ink.width() + m_charWidth - 1) / m_charWidth;
        const QColor text = background == ToQColor(Yellow) ? QColor(Qt::black) : ToQColor(Yellow);
        if (!AreaHasInkOf(image, ink, text))
            return "?";
        const std::string shown = Symbol(letters);
        return background == ToQColor(Yellow) ? "*" + shown : shown;
    }

    // Symbol number n: "A", "BB", "CCC" ...
    static std::string Symbol(int n)
    {
        return std::string(static_cast<std::size_t>(n), static_cast<char>('A' + n - 1));
    }

    std::vector<std::string> PaintedCells(const QImage& image) const
    {
        std::vector<std::string> cells;
        for (int cell = 0; cell < m_grid->Cells(); ++cell)
            cells.push_back(Painted(image, cell));
        return cells;
    }
    std::vector<std::string> MappedCells() const
    {
        std::vector<std::string> cells;
        for (int cell = 0; cell < m_grid->Cells(); ++cell)
            cells.push_back(Mapped(cell));
        return cells;
    }

    const int m_charWidth = CharWidth();
};

using Cells = std::vector<std::string>;

TEST_F(SymbolOnlyGridTest, FillsTheWindowWithColumnsOfOneWidthAndNoScrollBars)
{
    EXPECT_EQ(m_grid->DefaultColWidth(), 6 * m_charWidth + 16);
    EXPECT_EQ(m_grid->Options(), goThumbTracking);
    EXPECT_EQ(m_grid->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(m_grid->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    const QImage image = Render(5, 7);
    EXPECT_EQ(m_grid->ColCount(), 5);
    EXPECT_EQ(m_grid->RowCount(), 7);
    EXPECT_EQ(m_grid->Cells(), 30);
    for (int col = 0; col < 5; ++col)
        EXPECT_EQ(m_grid->ColWidths(col), m_grid->DefaultColWidth()) << col;
    EXPECT_EQ(m_grid->NewestCell(), -1);
    EXPECT_FALSE(m_grid->LaidOut());

    // Every header reads "Symbol"; no data cell shows anything yet.
    const QImage header = image.copy(m_grid->CellRect(0, 0));
    EXPECT_GT(CountPixelsNot(header, header.rect(), PixelColor(header, header.rect().center())), 0);
    for (int col = 1; col < 5; ++col)
        EXPECT_EQ(image.copy(m_grid->CellRect(col, 0)), header) << col;
    EXPECT_EQ(PaintedCells(image), Cells(30));

    // Many more symbols than cells still bring no scroll bar.
    for (int n = 1; n <= 40; ++n)
        Update("S" + std::to_string(n));
    Render(5, 7);
    EXPECT_TRUE(m_grid->LaidOut());
    EXPECT_EQ(m_grid->RowCount(), 7);
    EXPECT_FALSE(m_grid->verticalScrollBar()->isVisible());
    EXPECT_FALSE(m_grid->horizontalScrollBar()->isVisible());
}

TEST_F(SymbolOnlyGridTest, SymbolsFillTheCellsInOrderWrapAroundAndRelayOutWhenTheWindowGrows)
{
    Render(2, 3);
    ASSERT_EQ(m_grid->Cells(), 4);
    for (int n = 1; n <= 4; ++n)
        Update(Symbol(n));
    QImage image = Render(2, 3);
    EXPECT_EQ(m_grid->NewestCell(), 3);
    EXPECT_EQ(MappedCells(), (Cells { "A", "BB", "CCC", "DDDD" }));
    EXPECT_EQ(PaintedCells(image), (Cells { "A", "BB", "CCC", "*DDDD" }));

    // The fifth overwrites the oldest, in cell 0.
    Update(Symbol(5));
    image = Render(2, 3);
    EXPECT_EQ(m_grid->NewestCell(), 0);
    EXPECT_EQ(MappedCells(), (Cells { "EEEEE", "BB", "CCC", "DDDD" }));
    EXPECT_EQ(PaintedCells(image), (Cells { "*EEEEE", "BB", "CCC", "DDDD" }));

    // A resize that keeps both counts keeps every cell where it was.
    image = RenderGrid(*m_grid, SizeFor(2, 3) + QSize(3, 2));
    EXPECT_EQ(PaintedCells(image), (Cells { "*EEEEE", "BB", "CCC", "DDDD" }));

    // Four rows: everything laid out again from cell 0 in arrival order.
    image = Render(2, 4);
    ASSERT_EQ(m_grid->Cells(), 6);
    EXPECT_EQ(m_grid->NewestCell(), 4);
    EXPECT_EQ(MappedCells(), (Cells { "A", "BB", "CCC", "DDDD", "EEEEE", "" }));
    EXPECT_EQ(PaintedCells(image), (Cells { "A", "BB", "CCC", "DDDD", "*EEEEE", "" }));
    EXPECT_TRUE(AreaIsUniform(image, CellRect(5), Qt::black));

    // The next one takes the empty cell.
    Update(Symbol(6));
    image = Render(2, 4);
    EXPECT_EQ(PaintedCells(image), (Cells { "A", "BB", "CCC", "DDDD", "EEEEE", "*FFFFFF" }));
}

TEST_F(SymbolOnlyGridTest, ForcedRelayoutPutsTheShownEntriesBackFromCellZero)
{
    Render(2, 3);
    for (int n = 1; n <= 5; ++n)
        Update(Symbol(n));
    m_grid->Relayout(false);
    EXPECT_EQ(m_grid->NewestCell(), 0);
    m_grid->Relayout(true);
    EXPECT_EQ(m_grid->NewestCell(), 3);
    EXPECT_EQ(MappedCells(), (Cells { "BB", "CCC", "DDDD", "EEEEE" }));
}

TEST_F(SymbolOnlyGridTest, ATinyWindowStillHasOneColumnAndOneDataRow)
{
    const QImage empty
        = RenderGrid(*m_grid, QSize(m_grid->DefaultColWidth() / 2, m_grid->DefaultRowHeight() / 2));
    EXPECT_EQ(m_grid->ColCount(), 1);
    EXPECT_EQ(m_grid->RowCount(), 2);
    EXPECT_EQ(m_grid->Cells(), 1);

    for (int n = 1; n <= 3; ++n)
        Update(Symbol(n));
    EXPECT_EQ(m_grid->NewestCell(), 0);
    EXPECT_EQ(MappedCells(), (Cells { "CCC" }));
}

TEST_F(SymbolOnlyGridTest, ClearingEmptiesEveryCellAndStartsAgainAtCellZero)
{
    Render(2, 3);
    for (int n = 1; n <= 3; ++n)
        Update(Symbol(n));

    m_entries.Clear();
    m_grid->SetEntries(m_entries);
    QImage image = Render(2, 3);
    EXPECT_EQ(m_grid->NewestCell(), -1);
    EXPECT_TRUE(m_grid->LaidOut());
    EXPECT_EQ(PaintedCells(image), Cells(4));

    Update(Symbol(4));
    image = Render(2, 3);
    EXPECT_EQ(PaintedCells(image), (Cells { "*DDDD", "", "", "" }));
}

TEST_F(SymbolOnlyGridTest, KeepsAtMostAThousandEntriesAndWrapsAroundTheCells)
{
    Render(2, 3);
    for (int n = 1; n <= 1001; ++n)
        Update("S" + std::to_string(n));
    ASSERT_EQ(m_entries.size(), 1000u);
    EXPECT_EQ(m_entries[0].symbol, "S1001");
    EXPECT_EQ(m_entries[999].symbol, "S2");
    EXPECT_EQ(m_grid->Entries().size(), 1000u);
    EXPECT_EQ(m_grid->NewestCell(), 1000 % 4);
    EXPECT_EQ(MappedCells(), (Cells { "S1001", "S998", "S999", "S1000" }));
}

TEST_F(SymbolOnlyGridTest, LeftClickOnAFilledCellSendsItsSymbol)
{
    LinkingErrorRecorder errors;
    auto* connector = new RecordingConnector;
    TExternalLinkingWindow linking { std::unique_ptr<TLinkingConnector>(connector) };

    Render(2, 4);
    for (int n = 1; n <= 5; ++n)
        Update(Symbol(n));
    Render(2, 4);

    QWidget* viewport = m_grid->viewport();
    ClickAt(viewport, CellRect(0).center());
    ClickAt(viewport, CellRect(4).center());
    ClickAt(viewport, CellRect(4).center(), Qt::RightButton);
    ClickAt(viewport, CellRect(5).center()); // empty cell
    ClickAt(viewport, m_grid->CellRect(1, 0).center()); // header
    ClickAt(viewport, QPoint(CellRect(4).right() + 5, CellRect(4).center().y())); // beyond the last column
    // Pressed in one cell and released in its neighbour on the same row.
    SendMouseEvent(viewport, QEvent::MouseButtonPress, CellRect(0).center(), Qt::LeftButton);
    SendMouseEvent(viewport, QEvent::MouseButtonRelease, CellRect(3).center(), Qt::LeftButton);

    EXPECT_EQ(connector->HandedOver, (std::vector<std::string> { "A", "EEEEE" }));
    EXPECT_TRUE(errors.Errors().empty());
}

} // namespace
