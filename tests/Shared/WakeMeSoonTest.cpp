/*
 * Checks that a wake-up request reaches its callback through the event loop and not inside the
 * request itself. The tests make requests, then run the loop until a condition holds or for a
 * fixed time. Errors thrown by the callback end up in the log and leave the object usable.
 */
#include "DebugLogRecorder.h"
#include "Errors.h"
#include "EventLoop.h"
#include "WakeMeSoon.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

TEST(WakeMeSoon, RequestsInOneEventCoalesceAndNeverRunInline)
{
    int calls = 0;
    TWakeMeSoon wakeUp([&] { ++calls; });
    wakeUp.RequestWakeUp();
    wakeUp.RequestWakeUp();
    wakeUp.RequestWakeUp();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(RunEventLoopUntil([&] { return calls > 0; }));
    // Running on gives a second, unmerged call time to show up; the wait above stops at the first.
    RunEventLoopFor(20);
    EXPECT_EQ(calls, 1);
}

TEST(WakeMeSoon, RequestFromInsideTheCallbackRunsOnceMoreLater)
{
    int calls = 0;
    TWakeMeSoon wakeUp;
    wakeUp.OnWakeUp = [&] {
        if (++calls == 1) {
            wakeUp.RequestWakeUp();
            // An inline call would have nested here and raised the count to 2 already.
            EXPECT_EQ(calls, 1);
        }
    };
    wakeUp.RequestWakeUp();
    EXPECT_TRUE(RunEventLoopUntil([&] { return calls == 2; }));
    RunEventLoopFor(20);
    EXPECT_EQ(calls, 2);
}

TEST(WakeMeSoon, ErrorIsLoggedAndLaterWakeUpsStillRun)
{
    DebugLogRecorder log;
    int calls = 0;
    TWakeMeSoon wakeUp([&] {
        if (++calls == 1)
            throw Exception("boom");
    });
    wakeUp.RequestWakeUp();
    ASSERT_TRUE(RunEventLoopUntil([&] { return calls == 1; }));
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], "Class=Exception, Message=boom, Location=WakeMeSoon, TWakeMeSoon.WndPrc");
    wakeUp.RequestWakeUp();
    EXPECT_TRUE(RunEventLoopUntil([&] { return calls == 2; }));
}

TEST(WakeMeSoon, ErrorOfUnknownKindIsLoggedToo)
{
    DebugLogRecorder log;
    int calls = 0;
    TWakeMeSoon wakeUp([&] {
        if (++calls == 1)
            throw 42;
    });
    wakeUp.RequestWakeUp();
    ASSERT_TRUE(RunEventLoopUntil([&] { return calls == 1; }));
    EXPECT_EQ(log.Lines(),
        std::vector<std::string> {
            "Class=int, Message=an error of type int, which carries no message, Location=WakeMeSoon, "
            "TWakeMeSoon.WndPrc" });
    wakeUp.RequestWakeUp();
    EXPECT_TRUE(RunEventLoopUntil([&] { return calls == 2; }));
}

TEST(WakeMeSoon, DestroyingDropsAPendingWakeUp)
{
    int calls = 0;
    {
        TWakeMeSoon wakeUp([&] { ++calls; });
        // The request is still waiting when wakeUp dies; calls outlives it, so a late callback
        // would be counted.
        wakeUp.RequestWakeUp();
    }
    RunEventLoopFor(30);
    EXPECT_EQ(calls, 0);
}
