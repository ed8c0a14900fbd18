/*
 * Checks how an alert window with display=halvik drives its top-list grid and its Freeze and Sort
 * Now commands. Tests build windows through m_windows, deliver lists through m_connection and
 * compare the grid's entries with the text and state of the menu actions. The actions catch up
 * with a delivered list when the menu opens or the event loop goes idle, so a test brings about
 * one of these before it reads them. Windows from MakeHalvikWindow() measure time with m_clock, so
 * a waiting list falls due only when the test moves that clock.
 */
#include "AlertWindowKinds.h"
#include "AlertWindowUnit.h"

#include "ConfiguredWindows.h"
#include "EventLoop.h"
#include "FakeMonotonicClock.h"
#include "MainConnectionUnit.h"
#include "OfflineSession.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QEventLoop>
#include <QMenu>
#include <QScreen>
#include <QTimer>

#include <string>
#include <vector>

namespace {

// Windows configured from their own "Mevra.ini" section, fed through a quiet
// session manager of their own.
class HalvikWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_windows.IsValid()); }

    // A window listening to the test's own session manager, configured from
    // a "Mevra.ini" holding the given lines in its section.
    TAlertForm& MakeWindow(const std::string& sectionLines)
    {
        // TOP is the category that DeliverList() sends to. The lines are simply appended, so each
        // must bring its own line end.
        return m_windows.Make("subscription=TOP\r\n" + sectionLines);
    }

    TAlertForm& MakeHalvikWindow(const std::string& moreLines = "")
    {
        TAlertForm& window = MakeWindow("display=halvik\r\n" + moreLines);
        // Set before any list arrives, so that all ages come from one clock; m_clock and the real
        // clock have unrelated starting points.
        window.MonotonicNow = m_clock.Function();
        return window;
    }

    void DeliverList(const std::vector<std::string>& symbols)
    {
        std::string line;
        // { "A", "B" } becomes "symbol0=A&symbol1=B". The symbols go in unescaped, so a caller
        // must percent-encode a special character itself.
        for (std::size_t i = 0; i < symbols.size(); ++i)
            line += (i ? "&symbol" : "symbol") + std::to_string(i) + "=" + symbols[i];
        m_connection.DeliverAlertData(true, "TOP\r\n" + line, TMessageToServer {});
    }

    static std::vector<std::string> OnScreen(const TAlertForm& window)
    {
        std::vector<std::string> symbols;
        for (const THalvikTopListEntry& entry : KindOf<THalvikKind>(window).halvik_grid->Entries())
            symbols.push_back(entry.symbol);
        return symbols;
    }

    // What the menu shows when it opens.
    static void OpenMenu(TAlertForm& window) { emit window.HalvikMenu->aboutToShow(); }

    // The order matters because members are destroyed in reverse: first the windows, then the
    // connection they listen to, last the clock that their MonotonicNow reads.
    FakeMonotonicClock m_clock;
    TMainConnection m_connection { OfflineSessionEnvironment() };
    TConfiguredWindows m_windows { m_connection };
};

TEST_F(HalvikWindowTest, HalvikSectionMakesTheFullTopListWithItsSettings)
{
    TAlertForm& window
        = MakeWindow("display=halvik\r\ncolumns=0,8,10\r\nignore_sort_timer=1\r\ncolor=255\r\n");
    ASSERT_NE(KindOf<THalvikKind>(window).halvik_grid, nullptr);
    EXPECT_STREQ(window.KindRow()->Name, "halvik");
    EXPECT_EQ(window.ContextMenu(), window.HalvikMenu);
    EXPECT_EQ(KindOf<THalvikKind>(window).halvik_grid->Columns(), (std::vector<int> { 0, 8, 10 }));
    EXPECT_TRUE(KindOf<THalvikKind>(window).halvik_grid->IgnoreSortTimer());
    // The base colour is expected to be ColorWhite even though the section says color=255.
    EXPECT_EQ(KindOf<THalvikKind>(window).halvik_grid->BaseColor(), ColorWhite);
    EXPECT_TRUE(window.FreezeAction->isVisible());
    EXPECT_TRUE(window.SortNowAction->isVisible());

    // Without a columns line the grid shows all eleven, 0 to 10, and "true" does not switch
    // ignore_sort_timer on as "1" does.
    TAlertForm& plain = MakeWindow("display=halvik\r\nignore_sort_timer=true\r\n");
    EXPECT_EQ(KindOf<THalvikKind>(plain).halvik_grid->Columns(),
        (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }));
    EXPECT_FALSE(KindOf<THalvikKind>(plain).halvik_grid->IgnoreSortTimer());
}

TEST_F(HalvikWindowTest, OtherKindsOfferNeitherCommandAndIgnoreThem)
{
    TAlertForm& window = MakeWindow("display=pointslist\r\n");
    EXPECT_EQ(window.KindAs<THalvikKind>(), nullptr);
    for (QAction* action : { window.FreezeAction, window.SortNowAction }) {
        EXPECT_FALSE(action->isVisible());
        EXPECT_FALSE(action->isEnabled());
    }
    // The handlers are called directly because trigger() does nothing on a disabled action. They
    // must cope with a window that has no halvik grid.
    window.FreezeActionExecute();
    window.SortNowActionExecute();
    window.FreezeActionUpdate();
    window.SortNowActionUpdate();
    window.ExpireBollingersTimerTimer();
    EXPECT_FALSE(window.SortNowAction->isEnabled());
    EXPECT_FALSE(window.FreezeAction->isChecked());
}

TEST_F(HalvikWindowTest, SortNowNamesTheMissingSymbolsAndSortsThem)
{
    TAlertForm& window = MakeHalvikWindow();
    DeliverList({ "A", "B", "C" });
    // The first list is shown at once, so nothing is missing and there is nothing to sort.
    EXPECT_EQ(OnScreen(window), (std::vector<std::string> { "A", "B", "C" }));
    OpenMenu(window);
    EXPECT_FALSE(window.SortNowAction->isEnabled());
    EXPECT_EQ(window.SortNowAction->text(), QStringLiteral("Sort Now"));

    // The clock has not moved, so this list waits while A, B, C stay on screen. ABC and DEF are
    // named in list order; C, which only dropped out, is not.
    DeliverList({ "B", "ABC", "DEF", "A" });
    OpenMenu(window);
    EXPECT_TRUE(window.SortNowAction->isEnabled());
    EXPECT_EQ(window.SortNowAction->text(), QStringLiteral("Sort Now (ABC, DEF missing)"));

    // A server's "&" is shown, not turned into a keyboard mnemonic.
    DeliverList({ "AT%26T" });
    OpenMenu(window);
    // "%26" decodes to one "&", which the caption doubles. ABC and DEF are no longer named because
    // the newer list replaced the waiting one.
    EXPECT_EQ(window.SortNowAction->text(), QStringLiteral("Sort Now (AT&&T missing)"));

    // The command brings the action up to date itself, so the menu is not opened again before the
    // checks.
    window.SortNowAction->trigger();
    EXPECT_EQ(OnScreen(window), std::vector<std::string> { "AT&T" });
    EXPECT_FALSE(window.SortNowAction->isEnabled());
    EXPECT_EQ(window.SortNowAction->text(), QStringLiteral("Sort Now"));
}

TEST_F(HalvikWindowTest, ALongMissingSymbolIsCutToWhatTheMenuCouldShow)
{
    TAlertForm& window = MakeHalvikWindow();
    DeliverList({ "A" });
    // The first list already fills the grid, so this one waits and its long symbol counts as
    // missing.
    DeliverList({ "A", std::string(200000, 'X') });
    OpenMenu(window);
    const QString caption = window.SortNowAction->text();
    EXPECT_TRUE(caption.startsWith(QStringLiteral("Sort Now (XXX"))) << caption.left(40).toStdString();
    EXPECT_TRUE(caption.endsWith(QStringLiteral("... missing)"))) << caption.right(40).toStdString();
    ASSERT_NE(window.screen(), nullptr);
    // The width is measured in the menu's own font, so the limit is in pixels and not in
    // characters.
    EXPECT_LE(window.HalvikMenu->fontMetrics().horizontalAdvance(caption),
        window.screen()->availableGeometry().width());
}

TEST_F(HalvikWindowTest, TheCommandsFollowTheGridWhenTheProgramGoesIdle)
{
    TAlertForm& window = MakeHalvikWindow();
    DeliverList({ "A" });
    DeliverList({ "B" });
    // A running loop with nothing to do is idle: it waits for the timer.
    QEventLoop loop;
    // The menu is never opened here, so the new caption can only come from the idle update. The
    // timer ends the loop after 50 ms.
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(window.SortNowAction->text(), QStringLiteral("Sort Now (B missing)"));
    EXPECT_TRUE(window.SortNowAction->isEnabled());
}

TEST_F(HalvikWindowTest, FreezeTogglesTheGridWhateverTheCheckMarkSays)
{
    TAlertForm& window = MakeHalvikWindow();
    window.FreezeAction->trigger();
    EXPECT_TRUE(KindOf<THalvikKind>(window).halvik_grid->Frozen());
    EXPECT_TRUE(window.FreezeAction->isChecked());
    window.FreezeAction->trigger();
    EXPECT_FALSE(KindOf<THalvikKind>(window).halvik_grid->Frozen());
    EXPECT_FALSE(window.FreezeAction->isChecked());

    // A mark out of step with the grid is corrected, never followed.
    window.FreezeAction->setChecked(true);
    // setChecked() fires no triggered signal, so the grid is still unfrozen. trigger() flips the
    // mark off, yet the handler freezes the grid and sets the mark from it.
    window.FreezeAction->trigger();
    EXPECT_TRUE(KindOf<THalvikKind>(window).halvik_grid->Frozen());
    EXPECT_TRUE(window.FreezeAction->isChecked());
}

TEST_F(HalvikWindowTest, TheWindowTickShowsAWaitingListWhenItIsDue)
{
    TAlertForm& window = MakeHalvikWindow();
    DeliverList({ "A", "B" });
    m_clock.AdvanceSeconds(5);
    DeliverList({ "B", "A" });
    // Only 5 seconds have passed since the first list, so this tick must leave the new order
    // waiting.
    window.ExpireBollingersTimerTimer();
    EXPECT_EQ(OnScreen(window), (std::vector<std::string> { "A", "B" }));

    // Now 31 seconds after the first list, which makes the waiting one due.
    m_clock.AdvanceSeconds(26);
    // The fake clock decides whether the list is due, but a real timer does the looking; a 10 ms
    // interval keeps the wait short.
    window.ExpireBollingersTimer->setInterval(10);
    EXPECT_TRUE(RunEventLoopUntil([&] { return !KindOf<THalvikKind>(window).halvik_grid->Pending(); }, 2000));
    EXPECT_EQ(OnScreen(window), (std::vector<std::string> { "B", "A" }));
}

} // namespace
