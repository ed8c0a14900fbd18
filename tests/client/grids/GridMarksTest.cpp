// What a grid draws over its rows: the shading of a list that is not live, the
// gap line after a reconnect, and holding still under the pointer with its
// pause label, driven by synthetic pointer events and a stepped clock.
#include "FakeMonotonicClock.h"
#include "GridFixture.h"
#include "QuickStrikeGrid.h"
#include "SymbolOnlyGrid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTest>
#include <QWindow>

#include <string>
#include <vector>

namespace {

const QSize GridSize(400, 200);
const QColor GapColor(255, 170, 0);
const QColor PauseBackground(40, 90, 200);

class GridMarksTest : public GridFixture<TQuickStrikeGrid, TQuickStrikeEntries, QuickStrikeUpdate> {
protected:
    GridMarksTest()
        : GridFixture({ .ShownAt = GridSize, .RenderSize = GridSize })
    {
        m_grid->OnSymbolChosen = [this](const std::string& symbol) { m_handedOver.push_back(symbol); };
        // Shown where the platform's pointer rests: it starts outside.
        Render();
        PointerLeaves(m_grid->viewport());
        m_grid->HoldStill().SetClock(m_clock.Function());
        m_grid->HoldStill().SetEnabled(true);
    }

    void Alerts(std::initializer_list<const char*> symbols)
    {
        for (const char* symbol : symbols)
            Alert({ { "symbol", symbol }, { "last", "10" } });
    }
    std::string Shown(int row) const { return m_grid->Entries()[static_cast<std::size_t>(row - 1)].symbol; }
    QPoint InRow(int row) const { return Cell(0, row).center(); }
    QWidget* Viewport() const { return m_grid->viewport(); }

    FakeMonotonicClock m_clock;
    std::vector<std::string> m_handedOver;
};

TEST_F(GridMarksTest, StaleShadingCoversTheRowsAndGoesAway)
{
    Alerts({ "AAA", "BBB" });
    const QImage live = Render();
    m_grid->SetStale(true);
    const QImage stale = Render();
    // The white text is dimmed and the black background hatched, in every row.
    for (int row = 1; row <= 2; ++row) {
        EXPECT_FALSE(AreaContains(stale, Cell(0, row), Qt::white)) << row;
        EXPECT_FALSE(AreaIsUniform(stale, Cell(3, row), Qt::black)) << row;
    }
    EXPECT_FALSE(AreaIsUniform(stale, Cell(0, 4), Qt::black));
    m_grid->SetStale(false);
    EXPECT_EQ(Render(), live);
}

TEST_F(GridMarksTest, GapLineStaysWithItsEntriesUntilTheyLeaveTheList)
{
    const QString text = QStringLiteral("reconnected 10:56:10 \u2013 alerts may be missing since 10:55:03");
    Alerts({ "OLD1", "OLD2" });
    m_grid->MarkGap(text);
    EXPECT_EQ(m_grid->GapIndex(), 0);
    EXPECT_EQ(m_grid->GapText(), text);
    Alerts({ "NEW1", "NEW2", "NEW3" });
    ASSERT_EQ(m_grid->GapIndex(), 3);

    // The line lies on the border between the newest entry from before and the
    // oldest one after, across the rows, and shows in its colour.
    const QRect line = m_grid->GapLineRect();
    const int border = Cell(0, 4).top();
    EXPECT_LE(line.top(), border);
    EXPECT_GE(line.bottom(), border - 1);
    EXPECT_EQ(line.left(), 0);
    const QImage image = Render();
    EXPECT_TRUE(AreaContains(image, QRect(0, border - 1, 10, 2), GapColor));
    EXPECT_FALSE(AreaContains(image, Cell(0, 2), GapColor));
    EXPECT_FALSE(AreaContains(image, Cell(0, 5).adjusted(0, 2, 0, 0), GapColor));

    // It is no row: the rows and what is copied or handed over stay the entries.
    EXPECT_EQ(m_grid->RowCount(), 6);
    m_grid->MoveCurrent(0, 4);
    EXPECT_TRUE(m_grid->CopyText(false).startsWith(QStringLiteral("OLD2")));
    ClickAt(Viewport(), QPoint(5, border + 1));
    ClickAt(Viewport(), QPoint(5, border - 2));
    EXPECT_EQ(m_handedOver, (std::vector<std::string> { "OLD2", "NEW1" }));

    // Once the old entries fall off the capped list, the line goes.
    for (std::size_t i = 0; i < TQuickStrikeGrid::EntriesCap; ++i)
        Alerts({ "MORE" });
    EXPECT_FALSE(m_grid->GapIndex());
    EXPECT_FALSE(AreaContains(Render(), Viewport()->rect(), GapColor));
}

TEST_F(GridMarksTest, AtTheCapTheGapLineAndTheCurrentRowStayThroughCompactions)
{
    // A full list a busy day has run through: its storage compacts about
    // every thousand alerts, one of them a few alerts after the gap. Symbols
    // repeat, so only the time tells the entries apart.
    int sequence = 0;
    const auto alert = [&] {
        const int n = sequence++;
        Alert(
            { { "symbol", "S" + std::to_string(n % 40) }, { "last", "10" }, { "time", std::to_string(n) } });
    };
    for (int i = 0; i < 2010; ++i)
        alert();
    m_grid->MarkGap(QStringLiteral("gap"));
    ASSERT_TRUE(m_grid->MoveCurrent(0, 3));
    const std::string framed = m_grid->Entries()[2].time;

    const int cap = static_cast<int>(TQuickStrikeGrid::EntriesCap);
    for (int pushed = 1; pushed < cap; ++pushed) {
        alert();
        ASSERT_EQ(m_grid->GapIndex(), pushed);
        if (2 + pushed < cap) {
            ASSERT_EQ(m_grid->Row(), 3 + pushed);
            ASSERT_EQ(m_grid->Entries()[static_cast<std::size_t>(2 + pushed)].time, framed);
        } else {
            ASSERT_EQ(m_grid->Row(), -1);
        }
    }
    alert();
    EXPECT_FALSE(m_grid->GapIndex());
}

TEST_F(GridMarksTest, GapNeedsEntriesAndGoesWithAReplacedList)
{
    m_grid->MarkGap(QStringLiteral("gap"));
    EXPECT_FALSE(m_grid->GapIndex());
    Alerts({ "AAA" });
    m_grid->MarkGap(QStringLiteral("gap"));
    ASSERT_TRUE(m_grid->GapIndex());
    m_entries.Clear();
    m_grid->SetEntries(m_entries);
    EXPECT_FALSE(m_grid->GapIndex());
}

TEST_F(GridMarksTest, RowsHoldStillUnderThePointerAndTheClickTakesTheRowShown)
{
    Alerts({ "AAA", "BBB" });
    PointerEnters(Viewport(), InRow(2));
    Alerts({ "CCC", "DDD" });
    EXPECT_EQ(Shown(1), "BBB");
    EXPECT_EQ(Shown(2), "AAA");
    EXPECT_EQ(m_entries[0].symbol, "DDD");
    EXPECT_EQ(m_grid->PauseText(), QStringLiteral("Paused \u2013 2 new"));
    const QRect label = m_grid->PauseLabelRect();
    ASSERT_FALSE(label.isEmpty());
    EXPECT_TRUE(Viewport()->rect().contains(label));
    EXPECT_TRUE(AreaContains(Render(), label, PauseBackground));

    ClickAt(Viewport(), InRow(2));
    EXPECT_EQ(m_handedOver, std::vector<std::string> { "AAA" });
    EXPECT_EQ(Shown(1), "BBB");

    PointerLeaves(Viewport());
    EXPECT_EQ(Shown(1), "DDD");
    EXPECT_EQ(Shown(4), "AAA");
    EXPECT_TRUE(m_grid->PauseText().isEmpty());
    EXPECT_FALSE(AreaContains(Render(), Viewport()->rect(), PauseBackground));
}

TEST_F(GridMarksTest, HoldingEndsAfterThreeStillSecondsOrAKeyAndStartsAgainOnMovement)
{
    Alerts({ "AAA" });
    PointerEnters(Viewport(), InRow(1));
    m_clock.AdvanceMs(2000);
    PointerMoves(Viewport(), InRow(1) + QPoint(3, 0));
    Alerts({ "BBB" });
    m_clock.AdvanceMs(2999);
    m_grid->HoldStill().CheckIdle();
    EXPECT_EQ(Shown(1), "AAA");
    m_clock.AdvanceMs(1);
    m_grid->HoldStill().CheckIdle();
    EXPECT_EQ(Shown(1), "BBB");

    // Still over the grid: alerts show until the pointer moves again.
    Alerts({ "CCC" });
    EXPECT_EQ(Shown(1), "CCC");
    PointerMoves(Viewport(), InRow(1));
    Alerts({ "DDD" });
    EXPECT_EQ(Shown(1), "CCC");
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    QApplication::sendEvent(m_grid, &key);
    EXPECT_EQ(Shown(1), "DDD");
}

TEST_F(GridMarksTest, AButtonHeldDownKeepsTheRowsWhateverTheTime)
{
    // Through the window, so that the platform knows which buttons are down.
    QWindow* window = m_owner.windowHandle();
    ASSERT_NE(window, nullptr);
    const QPoint inRow = Viewport()->mapTo(&m_owner, InRow(1));
    Alerts({ "AAA" });
    PointerEnters(Viewport(), InRow(1));
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, inRow);
    Alerts({ "BBB" });
    m_clock.AdvanceSeconds(10);
    m_grid->HoldStill().CheckIdle();
    EXPECT_EQ(Shown(1), "AAA");
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, inRow);
    EXPECT_EQ(m_handedOver, std::vector<std::string> { "AAA" });
    m_clock.AdvanceSeconds(3);
    m_grid->HoldStill().CheckIdle();
    EXPECT_EQ(Shown(1), "BBB");
}

TEST_F(GridMarksTest, KeysOnTheFramedRowActOnTheRowShownThenTheListCatchesUp)
{
    Alerts({ "AAA", "BBB", "CCC" });
    ASSERT_TRUE(m_grid->MoveCurrent(0, 3));
    const auto press = [this](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(m_grid, &event);
    };

    // Enough held back that, caught up, the framed row is out of sight.
    PointerEnters(Viewport(), InRow(1));
    const int held = m_grid->VisibleRowCount() + 5;
    for (int i = 0; i < held; ++i)
        Alerts({ "NEW" });
    press(Qt::Key_Return);
    EXPECT_EQ(m_handedOver, std::vector<std::string> { "AAA" });
    EXPECT_EQ(Shown(1), "NEW");
    EXPECT_EQ(m_grid->Row(), 3 + held);

    // Ctrl+C copies the row shown, even when the rows held back push it off the list.
    PointerMoves(Viewport(), InRow(1));
    for (std::size_t i = 0; i < TQuickStrikeGrid::EntriesCap; ++i)
        Alerts({ "MORE" });
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("AAA")));
    EXPECT_EQ(Shown(1), "MORE");
    EXPECT_EQ(m_grid->Row(), -1);
}

TEST_F(GridMarksTest, ThePauseLabelCountsAlertsOnly)
{
    Alerts({ "AAA" });
    PointerEnters(Viewport(), InRow(1));
    // The list the grid has already, and Clear Window, a change the window made itself.
    m_grid->SetEntries(m_entries);
    EXPECT_TRUE(m_grid->PauseText().isEmpty());
    m_entries.Clear();
    m_grid->SetEntries(m_entries, TListChange::Window);
    EXPECT_TRUE(m_grid->PauseText().isEmpty());
    EXPECT_EQ(Shown(1), "AAA");
    Alerts({ "BBB", "CCC" });
    EXPECT_EQ(m_grid->PauseText(), QStringLiteral("Paused \u2013 2 new"));
    PointerLeaves(Viewport());
    EXPECT_EQ(Shown(1), "CCC");
    EXPECT_EQ(m_grid->Entries().Count(), 2);
}

TEST_F(GridMarksTest, SwitchedOffTheGridNeverHolds)
{
    m_grid->HoldStill().SetEnabled(false);
    Alerts({ "AAA" });
    PointerEnters(Viewport(), InRow(1));
    Alerts({ "BBB" });
    EXPECT_EQ(Shown(1), "BBB");
    // Switching it off while it holds catches up at once.
    m_grid->HoldStill().SetEnabled(true);
    PointerMoves(Viewport(), InRow(1));
    Alerts({ "CCC" });
    EXPECT_EQ(Shown(1), "BBB");
    m_grid->HoldStill().SetEnabled(false);
    EXPECT_EQ(Shown(1), "CCC");
}

TEST_F(GridMarksTest, AGapMarkedWhileHoldingLandsAboveTheEntriesThatCameBefore)
{
    Alerts({ "OLD" });
    PointerEnters(Viewport(), InRow(1));
    Alerts({ "HELD" });
    m_grid->MarkGap(QStringLiteral("gap"));
    Alerts({ "NEW" });
    EXPECT_FALSE(m_grid->GapIndex());
    PointerLeaves(Viewport());
    EXPECT_EQ(m_grid->GapIndex(), 1);
    EXPECT_EQ(Shown(2), "HELD");
}

class SymbolFieldMarksTest : public GridFixture<TSymbolOnlyGrid, TQuickStrikeEntries, SymbolOnlyUpdate> {
protected:
    SymbolFieldMarksTest()
        : GridFixture({ .ShownAt = QSize(200, 100), .RenderSize = QSize(200, 100) })
    {
        // Shown where the platform's pointer rests: it starts outside.
        Render();
        PointerLeaves(m_grid->viewport());
        m_grid->HoldStill().SetClock(m_clock.Function());
        m_grid->HoldStill().SetEnabled(true);
    }

    FakeMonotonicClock m_clock;
};

TEST_F(SymbolFieldMarksTest, TheFieldHoldsStillAndLaysOutEverythingOnCatchingUp)
{
    Alert({ { "symbol", "AAA" } });
    PointerEnters(m_grid->viewport(), QPoint(5, 30));
    Alert({ { "symbol", "BBB" } });
    Alert({ { "symbol", "CCC" } });
    EXPECT_EQ(m_grid->Entries().Count(), 1);
    EXPECT_EQ(m_grid->PauseText(), QStringLiteral("Paused \u2013 2 new"));
    PointerLeaves(m_grid->viewport());
    ASSERT_EQ(m_grid->Entries().Count(), 3);
    EXPECT_EQ(m_grid->NewestCell(), 2);
}

TEST_F(SymbolFieldMarksTest, TheGapLineRunsUnderTheCellOfTheNewestEntryFromBefore)
{
    Alert({ { "symbol", "AAA" } });
    Alert({ { "symbol", "BBB" } });
    m_grid->MarkGap(QStringLiteral("gap"));
    Alert({ { "symbol", "CCC" } });
    ASSERT_EQ(m_grid->GapIndex(), 1);
    int index = -1;
    ASSERT_TRUE(m_grid->CellToEntry(0, 2, index));
    ASSERT_EQ(index, 1);
    const QRect cell = Cell(0, 2);
    const QRect line = m_grid->GapLineRect();
    EXPECT_EQ(line.left(), cell.left());
    EXPECT_EQ(line.width(), cell.width());
    EXPECT_EQ(line.bottom(), cell.bottom());
    EXPECT_TRUE(AreaContains(Render(), line, GapColor));
}

} // namespace
