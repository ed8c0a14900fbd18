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


// sendEvent delivers the key at once and straight to the target, so the effect is there on return
// and the target needs no focus. No release is sent.
void Press(
    QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
}

// Puts a grid in a shown, titled window and wires the linking window to a recording connector. A
// test presses keys on the grid, then reads the current row, the clipboard or the symbols that the
// connector was handed.
class GridKeyboardTest : public ::testing::Test {
protected:
    GridKeyboardTest()
    {
        // The font and the size below decide how many rows fit and which texts are too wide, so
        // both are set before a grid is made.
        m_owner.setFont(FixedPitchTestFont());
        m_owner.setWindowTitle(QStringLiteral("Gappers"));
        m_owner.resize(500, 200);
        m_owner.show();
        // The clipboard is shared by the whole process, so a copy left by an earlier test has to
        // go.
        QApplication::clipboard()->clear();
    }

    // A quick-strike grid holding `count` entries, newest first: S<count-1> ... S0.
    TQuickStrikeGrid* RowGrid(int count)
    {
        auto* grid = new TQuickStrikeGrid(&m_owner);
        grid->resize(m_owner.size());
        for (int i = 0; i < count; ++i) {
            // The modulo keeps the minute at two digits: entry 12 is S12 at 09:32.
            const TParsedAlert alert({ { "symbol", "S" + std::to_string(i) }, { "last", "12.5" },
                { "prev_close", "10" }, { "time", "09:3" + std::to_string(i % 10) } });
            QuickStrikeUpdate(m_entries, *grid, alert.Table);
        }
        return grid;
    }

    QWidget m_owner;
    TQuickStrikeEntries m_entries;
    LinkingErrorRecorder m_errors;
    // This raw pointer is kept for reading the records, while m_linking owns the object through
    // its unique_ptr. It must stay declared before m_linking, whose initializer uses it.
    RecordingConnector* m_connector = new RecordingConnector;
    TExternalLinkingWindow m_linking { std::unique_ptr<TLinkingConnector>(m_connector) };
};

TEST_F(GridKeyboardTest, KeysMoveTheCurrentRowAndKeepItInSight)
{
    TQuickStrikeGrid* grid = RowGrid(40);
    EXPECT_EQ(grid->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    const int page = grid->VisibleRowCount();
    // The entries fill rows 1 to 40 below the header. PageDown from row 2 lands on 2 + page, which
    // stays within the grid only if page is at most 38.
    ASSERT_LT(page, 39);
    const auto inSight = [grid] {
        // The visible rows run up to but not including TopRow + VisibleRowCount: with top row 5
        // and 10 visible, row 14 is in sight and row 15 is not.
        return grid->Row() >= grid->TopRow() && grid->Row() < grid->TopRow() + grid->VisibleRowCount();
    };

    struct Step {
        int key;
        int expectedRow;
    };
    // Each step starts from the row where the one before it ended, the first from row 1, so the
    // order of the steps matters.
    const Step steps[] = {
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
    // Deleted ahead of its parent, so that the next grid does not share the window with it.
    delete empty;

    TQuickStrikeGrid* grid = RowGrid(3); // rows: S2, S1, S0
    // The newest entry is current from the start, so Return before any move hands over S2.
    Press(grid, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    Press(grid, Qt::Key_Down);
    Press(grid, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    Press(grid, Qt::Key_Down);
    // The keypad's Enter carries KeypadModifier, which must not count as a modifier in the sense
    // of the check below.
    Press(grid, Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r"));
    // With a modifier the keys are not a hand-over.
    Press(grid, Qt::Key_Return, Qt::ControlModifier, QStringLiteral("\r"));
    // The whole list is compared, so a hand-over by Ctrl+Return would show up as a fourth symbol.
    EXPECT_EQ(m_connector->HandedOver, (std::vector<std::string> { "S2", "S1", "S0" }));

    // A failing hand-over is reported like a click's, never raised.
    m_connector->FailWith = "no connector";
    Press(grid, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_EQ(m_errors.Errors().size(), 1u);
}

TEST_F(GridKeyboardTest, CtrlCCopiesTheCurrentRowAsShownAndShiftAddsTheHeader)
{
    TQuickStrikeGrid* grid = RowGrid(2);
    // A price far too wide for its column shows "..." but copies whole.
    const TParsedAlert wide({ { "symbol", "WIDE" }, { "last", "123456789.25" }, { "time", "10:00:00" } });
    // The newest entry goes on top, so the rows are now WIDE, S1, S0 and the current row is WIDE.
    QuickStrikeUpdate(m_entries, *grid, wide.Table);
    RenderGrid(*grid, m_owner.size());

    Press(grid, Qt::Key_C, Qt::ControlModifier);
    const QStringList cells = QApplication::clipboard()->text().split(QLatin1Char('\t'));
    // Splitting keeps empty parts, so a blank cell still counts and the positions below match the
    // grid's columns.
    ASSERT_EQ(cells.size(), grid->ColCount()) << QApplication::clipboard()->text().toStdString();
    EXPECT_EQ(cells.front(), QStringLiteral("WIDE"));
    bool parsed = false;
    // The price is copied in the locale's format, for example 123,456,789.25 or 123.456.789,25, so
    // it is parsed the same way instead of being compared as text.
    EXPECT_DOUBLE_EQ(QLocale().toDouble(cells.at(1), &parsed), 123456789.25) << cells.at(1).toStdString();
    EXPECT_TRUE(parsed);
    EXPECT_TRUE(cells.at(2).isEmpty()); // no previous close: no change shown
    EXPECT_EQ(cells.back(), QStringLiteral("10:00:00"));

    Press(grid, Qt::Key_Down);
    Press(grid, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    // One newline parts the header from the row; another at the end would make three parts.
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
    grid->resize(m_owner.size());
    grid->Relayout(true);
    TQuickStrikeEntries entries;
    for (const char* symbol : { "AAA", "BBB", "CCC" })
        SymbolOnlyUpdate(entries, *grid, TParsedAlert(TAlertFields { { "symbol", symbol } }).Table);
    ASSERT_GE(grid->Cells(), 3);

    // Cells fill down the first column: the current cell moves down it.
    Press(grid, Qt::Key_Down);
    // Shift asks for the header as well, but a field of symbols has none to add.
    Press(grid, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    int index = -1;
    // The expected symbol comes from the grid's own mapping, so the order of the entries does not
    // matter. The assertion has to stop the test on failure, because index starts at -1 and must
    // not reach the lookup below.
    ASSERT_TRUE(grid->CellToEntry(grid->Col(), grid->Row(), index));
    const std::string expected = entries[static_cast<std::size_t>(index)].symbol;
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), expected); // the symbol alone
    Press(grid, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_EQ(m_connector->HandedOver, (std::vector<std::string> { expected }));
}

TEST_F(GridKeyboardTest, ScreenReadersSeeATableNamedAfterItsWindowWithTheCurrentRowAsValue)
{
    TQuickStrikeGrid* grid = RowGrid(1);
    EXPECT_EQ(grid->accessibleName(), QStringLiteral("Gappers"));
    // Changed after the grid was made, so the name has to follow the title and cannot be a copy
    // taken at construction.
    m_owner.setWindowTitle(QStringLiteral("Gappers (2)"));
    EXPECT_EQ(grid->accessibleName(), QStringLiteral("Gappers (2)"));
    // Qt's accessibility cache owns this interface, so the test does not delete it.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(grid);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Gappers (2)"));
    EXPECT_EQ(accessible->role(), QAccessible::Table);
    // Makes the first entry's row current, so that there is a row for the value to report.
    Press(grid, Qt::Key_Home);
    EXPECT_FALSE(accessible->text(QAccessible::Value).isEmpty());
    EXPECT_EQ(accessible->text(QAccessible::Value), grid->CopyText(false));
}
} // namespace
