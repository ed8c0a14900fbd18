/*
 * Exercises a debug window that collects log lines in a buffer and moves them to its text box on a
 * timer tick. The fixture swaps the process's log sink for the window's own, so that DebugLog and
 * LogException calls in a test end up there. The tests never destroy the window they get from
 * ProcessDebugWindow, so text from an earlier test may still be in the box; they compare with what
 * was there before or look at the end of the text.
 */
#include "MiscDebugWindow.h"
#include "DebugLog.h"
#include "Errors.h"
#include "EventLoop.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTimer>

namespace {

// Restores the sink that was there before, so other tests keep their own.
class DebugWindowLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Setting an empty sink hands back the current one, which has to be saved before
        // InstallDebugWindowLog replaces it.
        m_previous = SetDebugLogSink({});
        InstallDebugWindowLog();
    }
    void TearDown() override { SetDebugLogSink(m_previous); }

    TDebugLogSink m_previous;
};

TEST(MiscDebugWindow, StartsHiddenWithItsDesignAndAnIdleTimer)
{
    TMiscDebugWindow window;
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.objectName(), QStringLiteral("MiscDebugWindow"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Corvane Debug Window"));
    EXPECT_EQ(window.pos(), QPoint(192, 114));
    EXPECT_EQ(window.size(), QSize(1142, 656));
    EXPECT_TRUE(window.Memo1->isReadOnly());
    EXPECT_EQ(window.Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(window.Timer1->interval(), 250);
    EXPECT_FALSE(window.Timer1->isActive());
    EXPECT_FALSE(window.FlushPending);
}

TEST_F(DebugWindowLogTest, LinesOfOneBurstReachTheTextBoxTogetherAtTheNextTick)
{
    DebugLog("Class=Exception, Message=first, Location=here");
    LogException(Exception("second"), "there");
    TMiscDebugWindow* window = ProcessDebugWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->parent(), nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->FlushPending);
    EXPECT_TRUE(window->Timer1->isActive());
    // Read before the event loop runs, while the two new lines are still in Buffered.
    const QString earlier = window->Memo1->toPlainText();
    EXPECT_EQ(window->Buffered,
        "Class=Exception, Message=first, Location=here\r\nClass=Exception, Message=second, Location=there");

    ASSERT_TRUE(RunEventLoopUntil([&] { return window->Memo1->toPlainText() != earlier; }));
    // Skips the old text and the newline that joins it to the new: 10 old characters put the new
    // text at index 11, while an empty box has no joining newline and starts at 0.
    const QString added = window->Memo1->toPlainText().mid(earlier.isEmpty() ? 0 : earlier.size() + 1);
    EXPECT_EQ(added,
        QStringLiteral("Class=Exception, Message=first, Location=here\n"
                       "Class=Exception, Message=second, Location=there"));
    EXPECT_FALSE(window->FlushPending);
    EXPECT_FALSE(window->Timer1->isActive());
    EXPECT_TRUE(window->Buffered.empty());
}

TEST_F(DebugWindowLogTest, ClosingHidesAndTheNextLineShowsTheOldTextAgain)
{
    DebugLog("before closing");
    TMiscDebugWindow* window = ProcessDebugWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(RunEventLoopUntil(
        [&] { return window->Memo1->toPlainText().endsWith(QStringLiteral("before closing")); }));

    window->close();
    EXPECT_FALSE(window->isVisible());
    // Closing only hides the window, so the pointer stays good for the checks below.
    EXPECT_EQ(ProcessDebugWindow(), window);

    DebugLog("after closing");
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(RunEventLoopUntil(
        [&] { return window->Memo1->toPlainText().endsWith(QStringLiteral("after closing")); }));
    EXPECT_TRUE(window->Memo1->toPlainText().endsWith(QStringLiteral("before closing\nafter closing")));
}

} // namespace
