// The keyboard and the clipboard of the grid family, on the grids whose
// layouts differ: rows of entries (quick-strike) and a field of symbol cells.
#include "ExternalLinkingUnit.h"
#include "GridRender.h"
#include "ParsedAlert.h"
#include "QuickStrikeGrid.h"
#include "RecordingConnector.h"
#include "SymbolOnlyGrid.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLocale>
#include <QWidget>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {


void Press(
    QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
}

class GridKeyboardTest : public ::testing::Test {
protected:
    GridKeyboardTest()
    {
        m_owner.setFont(FixedPitchTestFont());
        m_owner.setWindowTitle(QStringLiteral("Gappers"));
        m_owner.resize(500, 200);
        m_owner.show();
        QApplication::clipboard()->clear();
    }

    // A quick-strike grid holding `count` entries, newest first: S<count-1> ... S0.
    TQuickStrikeGrid* RowGrid(int count)
    {
        auto* grid = new TQuickStrikeGrid(&m_owner);
        HandSymbolsToLinking(*grid);
        grid->resize(m_owner.size());
        for (int i = 0; i < count; ++i)
            Alert(*grid, "S" + std::to_string(i));
        return grid;
    }

    void Alert(TQuickStrikeGrid& grid, const std::string& symbol)
    {
        const TParsedAlert alert(
            { { "symbol", symbol }, { "last", "12.5" }, { "prev_close", "10" }, { "time", "09:30" } });
        QuickStrikeUpdate(m_entries, grid, alert.Table);
    }

    QWidget m_owner;
    TQuickStrikeEntries m_entries;
    LinkingErrorRecorder m_errors;
    RecordingConnector* m_connector = new RecordingConnector;
    TExternalLinkingWindow m_linking { std::unique_ptr<TLinkingConnector>(m_connector) };
};

TEST_F(GridKeyboardTest, KeysMoveTheCurrentRowAndKeepItInSight)
{
    TQuickStrikeGrid* grid = RowGrid(40);
    EXPECT_EQ(grid->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    const int page = grid->VisibleRowCount();
    ASSERT_LT(page, 39);
    const auto inSight = [grid] {
        return grid->Row() >= grid->TopRow() && grid->Row() < grid->TopRow() + grid->VisibleRowCount();
    };

    struct Step {
        int key;
        int expectedRow;
    };
    const Step steps[] = {
        { Qt::Key_Down, 1 }, // no current row yet: the first key makes the top row current
        { Qt::Key_Down, 2 }, { Qt::Key_PageDown, 2 + page }, { Qt::Key_End, 40 },
        { Qt::Key_Down, 40 }, // stays on the last row
        { Qt::Key_Up, 39 }, { Qt::Key_PageUp, 39 - page }, { Qt::Key_Home, 1 },
        { Qt::Key_Up, 1 }, // never onto the header
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key);
        Press(grid, step.key);
        EXPECT_EQ(grid->Row(), step.expectedRow);
        EXPECT_TRUE(inSight());
    }
}

TEST_F(GridKeyboardTest, EnterAndSpaceHandTheCurrentRowsSymbolOver)
{
    TQuickStrikeGrid* empty = RowGrid(0);
    Press(empty, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_TRUE(m_connector->HandedOver.empty()); // the blank row has no symbol
    delete empty;

    TQuickStrikeGrid* grid = RowGrid(3); // rows: S2, S1, S0
    Press(grid, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")); // no current row yet
    EXPECT_TRUE(m_connector->HandedOver.empty());
    Press(grid, Qt::Key_Down);
    Press(grid, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    Press(grid, Qt::Key_Down);
    Press(grid, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    Press(grid, Qt::Key_Down);
    Press(grid, Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r"));
    // With a modifier the keys are not a hand-over.
    Press(grid, Qt::Key_Return, Qt::ControlModifier, QStringLiteral("\r"));
    EXPECT_EQ(m_connector->HandedOver, (std::vector<std::string> { "S2", "S1", "S0" }));

    // A failing hand-over is reported like a click's, never raised.
    m_connector->FailWith = "no connector";
    Press(grid, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_EQ(m_errors.Errors().size(), 1u);
}

TEST_F(GridKeyboardTest, TheCurrentRowIsFramedAndStaysWithItsEntryWhileAlertsArrive)
{
    TQuickStrikeGrid* grid = RowGrid(3); // rows: S2, S1, S0
    const QColor frame = grid->palette().color(QPalette::Highlight);
    const auto framed = [&](const QImage& image, int row) {
        const QRect rect = grid->CellRect(0, row);
        return !rect.isEmpty() && PixelColor(image, rect.topLeft()) == frame
            && PixelColor(image, rect.bottomLeft()) == frame;
    };
    const QImage before = RenderGrid(*grid, m_owner.size());
    for (int row = 1; row <= 3; ++row)
        EXPECT_FALSE(framed(before, row)) << row;

    Press(grid, Qt::Key_Down);
    Press(grid, Qt::Key_Down); // S1, row 2
    Alert(*grid, "N0");
    Alert(*grid, "N1");
    EXPECT_EQ(grid->Row(), 4);
    const QImage after = RenderGrid(*grid, m_owner.size());
    EXPECT_TRUE(framed(after, 4));
    EXPECT_FALSE(framed(after, 2));
    Press(grid, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_EQ(m_connector->HandedOver, (std::vector<std::string> { "S1" }));

    // Pushed out of sight, the row is no longer on screen to be handed over.
    for (int i = 0; i < 100 && grid->RowInSight(grid->Row()); ++i)
        Alert(*grid, "N");
    EXPECT_EQ(m_entries[static_cast<std::size_t>(grid->Row() - 1)].symbol, "S1");
    Press(grid, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_EQ(m_connector->HandedOver.size(), 1u);

    // A row whose entry dropped off the end of the list leaves no current row.
    for (std::size_t i = m_entries.size(); i <= TQuickStrikeGrid::EntriesCap + 1; ++i)
        Alert(*grid, "N");
    EXPECT_EQ(grid->Row(), -1);
}

TEST_F(GridKeyboardTest, CtrlCCopiesTheCurrentRowAsShownAndShiftAddsTheHeader)
{
    TQuickStrikeGrid* grid = RowGrid(2);
    // A price far too wide for its column shows "..." but copies whole.
    const TParsedAlert wide({ { "symbol", "WIDE" }, { "last", "123456789.25" }, { "time", "10:00:00" } });
    QuickStrikeUpdate(m_entries, *grid, wide.Table);
    RenderGrid(*grid, m_owner.size());

    Press(grid, Qt::Key_Home);
    Press(grid, Qt::Key_C, Qt::ControlModifier);
    const QStringList cells = QApplication::clipboard()->text().split(QLatin1Char('\t'));
    ASSERT_EQ(cells.size(), grid->ColCount()) << QApplication::clipboard()->text().toStdString();
    EXPECT_EQ(cells.front(), QStringLiteral("WIDE"));
    bool parsed = false;
    EXPECT_DOUBLE_EQ(QLocale().toDouble(cells.at(1), &parsed), 123456789.25) << cells.at(1).toStdString();
    EXPECT_TRUE(parsed);
    EXPECT_TRUE(cells.at(2).isEmpty()); // no previous close: no change shown
    EXPECT_EQ(cells.back(), QStringLiteral("10:00:00"));

    Press(grid, Qt::Key_Down);
    Press(grid, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0), QStringLiteral("Symbol\tLast\tChg\t%Chg\tDivrg\tTime"));
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("S1\t"))) << lines.at(1).toStdString();

    // Nothing current, nothing copied: the clipboard keeps what it had.
    grid->ClearSelection();
    Press(grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), lines.join(QLatin1Char('\n')));
}

TEST_F(GridKeyboardTest, SymbolFieldCopiesAndHandsOverTheCurrentCell)
{
    auto* grid = new TSymbolOnlyGrid(&m_owner);
    HandSymbolsToLinking(*grid);
    grid->resize(m_owner.size());
    grid->Relayout(true);
    TQuickStrikeEntries entries;
    for (const char* symbol : { "AAA", "BBB", "CCC" })
        SymbolOnlyUpdate(entries, *grid, TParsedAlert(TAlertFields { { "symbol", symbol } }).Table);
    ASSERT_GE(grid->Cells(), 3);

    // Cells fill down the first column: the current cell moves down it.
    Press(grid, Qt::Key_Down);
    Press(grid, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    int index = -1;
    ASSERT_TRUE(grid->CellToEntry(grid->Col(), grid->Row(), index));
    const std::string expected = entries[static_cast<std::size_t>(index)].symbol;
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), expected); // the symbol alone
    Press(grid, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_EQ(m_connector->HandedOver, (std::vector<std::string> { expected }));

    // New symbols fill the other cells; the one that overwrites the current
    // cell leaves none current, as the trader has not seen it there.
    const int current = grid->Row();
    for (int i = 0; i < grid->Cells() && grid->Row() == current; ++i)
        SymbolOnlyUpdate(
            entries, *grid, TParsedAlert(TAlertFields { { "symbol", "N" + std::to_string(i) } }).Table);
    EXPECT_EQ(grid->Row(), -1);
    Press(grid, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_EQ(m_connector->HandedOver.size(), 1u);
}

TEST_F(GridKeyboardTest, ScreenReadersSeeATableNamedAfterItsWindowWithTheCurrentRowAsValue)
{
    TQuickStrikeGrid* grid = RowGrid(1);
    EXPECT_EQ(grid->accessibleName(), QStringLiteral("Gappers"));
    m_owner.setWindowTitle(QStringLiteral("Gappers (2)"));
    EXPECT_EQ(grid->accessibleName(), QStringLiteral("Gappers (2)"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(grid);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Gappers (2)"));
    EXPECT_EQ(accessible->role(), QAccessible::Table);
    Press(grid, Qt::Key_Home);
    EXPECT_FALSE(accessible->text(QAccessible::Value).isEmpty());
    EXPECT_EQ(accessible->text(QAccessible::Value), grid->CopyText(false));
}
} // namespace
