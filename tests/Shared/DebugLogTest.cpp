/*
 * Checks that a guarded call turns anything thrown into a false result and one log line naming
 * class, message and location, while a call that finishes returns true and logs nothing. Thrown
 * values range from exception classes to plain ints and strings. The last test makes the reporting
 * itself throw, first through the log sink and then through the error handler, and expects that to
 * stay inside as well. The sink is shared by the whole program, so it must be put back afterwards.
 */
#include "DebugLog.h"

#include "DebugLogRecorder.h"
#include "Errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Has no exception base and no text, so its type name is all that a report can give.
struct ForeignError {
    int code;
};

TEST(GuardedCallTest, LogsWhateverIsThrownByItsClassAndMessage)
{
    const struct {
        std::function<void()> call;
        const char* expected;
    } cases[] = {
        { [] { throw Exception("own"); }, "Class=Exception, Message=own, Location=Unit, TClass.Method" },
        { [] { throw EAssertionFailed(); },
            "Class=EAssertionFailed, Message=Assertion failure, Location=Unit, TClass.Method" },
        { [] { throw std::out_of_range("past the end"); },
            "Class=std::out_of_range, Message=past the end, Location=Unit, TClass.Method" },
        { [] { throw 42; },
            "Class=int, Message=an error of type int, which carries no message, Location=Unit, TClass.Method" },
        { [] { throw "thrown text"; }, "Class=const char*, Message=thrown text, Location=Unit, TClass.Method" },
        { [] { throw std::string("thrown string"); },
            "Class=std::string, Message=thrown string, Location=Unit, TClass.Method" },
        { [] { throw ForeignError { 3 }; },
            "Class=(anonymous namespace)::ForeignError, Message=an error of type "
            "(anonymous namespace)::ForeignError, which carries no message, Location=Unit, TClass.Method" },
    };
    for (const auto& c : cases) {
        // A recorder for each case keeps one case's line out of the next comparison.
        DebugLogRecorder log;
        EXPECT_FALSE(GuardedCall("Unit, TClass.Method", c.call));
        EXPECT_EQ(log.Lines(), std::vector<std::string> { c.expected });
    }
}

TEST(GuardedCallTest, AFinishedCallLogsNothing)
{
    DebugLogRecorder log;
    int calls = 0;
    EXPECT_TRUE(GuardedCall("Unit, TClass.Method", [&] { ++calls; }));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(log.Lines().empty());
}

TEST(GuardedCallTest, AFailingLogGoesNoFurtherEither)
{
    const TDebugLogSink previous = SetDebugLogSink([](const std::string&) { throw 1; });
    EXPECT_FALSE(GuardedCall("Unit", [] { throw std::runtime_error("first"); }));
    std::string reported;
    // The handler notes the class before it throws, which shows that it ran and that its own
    // exception was swallowed too.
    EXPECT_FALSE(CallCatchingAll([] { throw 2; }, [&](const TCaughtError& error) {
        reported = error.ClassName;
        throw std::runtime_error("reporting failed too");
    }));
    EXPECT_EQ(reported, "int");
    SetDebugLogSink(previous);
}

} // namespace
