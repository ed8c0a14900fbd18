/*
 * Runs scripted sequences of alerts through the sound rules and compares, step by step, which
 * symbol sounds, if any. Each case is a list of steps with their own times, so nothing waits on a
 * real clock.
 */
#include "AlertSoundRules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

struct TStep {
    std::int64_t AtMs;
    std::string Window;
    std::vector<std::string> Symbols;
    // The symbol expected to sound, or nullopt where the alert must stay silent.
    std::optional<std::string> Sounded;
};

struct TCase {
    const char* Name;
    std::vector<TStep> Steps;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in place
// of its raw bytes.
void PrintTo(const TCase& c, std::ostream* out)
{
    *out << c.Name;
}

class AlertSoundRulesTest : public ::testing::TestWithParam<TCase> { };

TEST_P(AlertSoundRulesTest, SoundsAsTheRulesSay)
{
    // One object serves all steps of a case, because each decision depends on the alerts before
    // it; a new case starts with no memory.
    TAlertSoundRules rules;
    int index = 0;
    for (const TStep& step : GetParam().Steps) {
        EXPECT_EQ(rules.Decide(step.Window, step.Symbols, step.AtMs), step.Sounded) << "step " << index;
        ++index;
    }
}

const std::string W = "QS_NEW_HIGH";
const std::string V = "SO_NEW_LOW";

// Silent arrivals count as well: AAPL at 5000 restarts its minute, so 64,999 is 59,999 ms later
// and silent, which restarts it again, and 124,999 is a full 60,000 ms later and sounds.
INSTANTIATE_TEST_SUITE_P(Cases, AlertSoundRulesTest,
    ::testing::Values(
        TCase { "a burst of alerts in one second gives one sound, the first",
            { { 0, W, { "AAPL" }, "AAPL" }, { 10, W, { "MSFT" }, std::nullopt }, { 400, W, { "IBM" }, std::nullopt },
                { 999, W, { "ORCL" }, std::nullopt } } },
        TCase { "a new symbol a second after the last sound sounds again",
            { { 0, W, { "AAPL" }, "AAPL" }, { 1000, W, { "MSFT" }, "MSFT" }, { 1999, W, { "IBM" }, std::nullopt },
                { 2000, W, { "ORCL" }, "ORCL" } } },
        TCase { "a symbol repeated within a minute stays silent, after it sounds again",
            { { 0, W, { "AAPL" }, "AAPL" }, { 5000, W, { "AAPL" }, std::nullopt },
                // 60 s after its last arrival, not its last sound.
                { 64'999, W, { "AAPL" }, std::nullopt }, { 124'999, W, { "AAPL" }, "AAPL" } } },
        TCase { "a symbol swallowed by a burst counts as had",
            { { 0, W, { "AAPL" }, "AAPL" }, { 500, W, { "MSFT" }, std::nullopt }, { 3000, W, { "MSFT" }, std::nullopt } } },
        TCase { "windows are independent",
            { { 0, W, { "AAPL" }, "AAPL" }, { 1, V, { "AAPL" }, "AAPL" }, { 2, V, { "MSFT" }, std::nullopt } } },
        TCase { "a whole list sounds for its first symbol not had yet",
            { { 0, W, { "AAPL", "MSFT" }, "AAPL" }, { 2000, W, { "AAPL", "MSFT", "IBM" }, "IBM" },
                { 4000, W, { "IBM", "MSFT", "AAPL" }, std::nullopt } } },
        TCase { "an alert without a symbol is silent and does not use up the second",
            { { 0, W, {}, std::nullopt }, { 1, W, { "" }, std::nullopt }, { 2, W, { "AAPL" }, "AAPL" } } }));

} // namespace
