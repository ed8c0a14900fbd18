// The session's health as the windows read it: when an outage begins, which
// cause it keeps through reconnect attempts, and what a working session
// remembers of the outage before it.
#include "SessionHealth.h"
#include "DebugLogRecorder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using C = TSessionCondition;

TEST(SessionHealth, AnOutageKeepsItsCauseAndStartThroughReconnectAttempts)
{
    TSessionHealthTracker tracker(1.0);
    int heard = 0;
    tracker.AddListener([&] { ++heard; });
    EXPECT_EQ(tracker.Current().Condition, C::NotLoggedIn);

    // Credentials given: the first attempt is no reconnect.
    tracker.Lost(C::Disconnected, 2.0);
    EXPECT_EQ(tracker.Current().Condition, C::Connecting);
    tracker.Answered(3.0);
    EXPECT_EQ(tracker.Current().Condition, C::Working);
    EXPECT_EQ(tracker.Current().Since, 3.0);
    EXPECT_EQ(tracker.Current().LostAt, 0.0);

    // A stall replaces the connection, which drops it: the stall is the cause.
    tracker.Lost(C::Stalled, 4.0);
    tracker.Lost(C::Disconnected, 4.5);
    tracker.Lost(C::Disconnected, 5.0);
    EXPECT_EQ(tracker.Current().Condition, C::Stalled);
    EXPECT_EQ(tracker.Current().Since, 4.0);

    tracker.Answered(6.0);
    tracker.Answered(7.0);
    EXPECT_EQ(tracker.Current().Since, 6.0);
    EXPECT_EQ(tracker.Current().LostAt, 4.0);
    // Connecting, working, stalled, working again; repeats are not heard.
    EXPECT_EQ(heard, 4);
}

TEST(SessionHealth, ARefusalHoldsUntilNewCredentialsAndTheyCountAsAReconnect)
{
    TSessionHealthTracker tracker(1.0);
    tracker.Lost(C::Disconnected, 1.0);
    tracker.Answered(2.0);
    tracker.Stopped("Account disabled", 3.0);
    tracker.Answered(3.5);
    EXPECT_EQ(tracker.Current().Condition, C::Stopped);
    EXPECT_EQ(tracker.Current().StopText, "Account disabled");

    tracker.Lost(C::Disconnected, 4.0);
    EXPECT_EQ(tracker.Current().Condition, C::Disconnected);
    EXPECT_EQ(tracker.Current().Since, 3.0);
    tracker.NotLoggedIn(5.0);
    EXPECT_EQ(tracker.Current().Condition, C::NotLoggedIn);
}

TEST(SessionHealth, AFailingListenerKeepsTheOthersHearing)
{
    DebugLogRecorder log;
    TSessionHealthTracker tracker(1.0);
    int heard = 0;
    tracker.AddListener([] { throw std::runtime_error("window broke"); });
    tracker.AddListener([&] { ++heard; });
    tracker.Lost(C::Disconnected, 2.0);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(log.Lines(),
        std::vector<std::string> { "Class=std::runtime_error, Message=window broke, "
                                   "Location=SessionHealth, TSessionHealthTracker.Change" });
}

} // namespace
