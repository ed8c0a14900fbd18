// The simulator's load options as typed on its command line.
#include "SimulatorOptions.h"

#include <gtest/gtest.h>

namespace {
TEST(SimulatorOptions, FloodTakesAPositiveCount)
{
    // Starting from default options, "500000" has to set the count itself, because the rejected
    // cases below show that the default is 0.
    TSimulatorOptions options;
    EXPECT_TRUE(ParseFlood(QStringLiteral("500000"), options));
    EXPECT_EQ(options.FloodCount, 500000);
    // Each rejected text gets fresh options, so the zero check shows that a failed parse leaves
    // the count alone. "12x" and "1.5" must fail although both begin with a digit.
    for (const char* bad : { "", "0", "-5", "12x", "1.5" }) {
        TSimulatorOptions untouched;
        EXPECT_FALSE(ParseFlood(QString::fromLatin1(bad), untouched)) << bad;
        EXPECT_EQ(untouched.FloodCount, 0) << bad;
    }
}

// In a row that must be rejected, the rate, seconds and category hold the defaults (0, 0 and ""),
// because the same comparisons run for both outcomes.
struct TPacedCase {
    const char* Text;
    bool Valid;
    double Rate;
    double Seconds;
    const char* Category;
};

class PacedOption : public ::testing::TestWithParam<TPacedCase> { };

TEST_P(PacedOption, ReadsRateSecondsAndCategory)
{
    const TPacedCase& c = GetParam();
    TSimulatorOptions options;
    ASSERT_EQ(ParsePaced(QString::fromLatin1(c.Text), options), c.Valid);
    // Exact equality works for these doubles because the expected values, such as 2.5 and 0.5,
    // have exact binary forms.
    EXPECT_EQ(options.PacedRate, c.Rate);
    EXPECT_EQ(options.PacedSeconds, c.Seconds);
    EXPECT_EQ(options.PacedCategory, c.Category);
}

INSTANTIATE_TEST_SUITE_P(Cases, PacedOption,
    ::testing::Values(TPacedCase { "40000:25", true, 40000, 25, "" },
        TPacedCase { "2.5:0.5:SL VOLUME", true, 2.5, 0.5, "SL VOLUME" },
        // Only the first two colons separate: a category may hold one.
        TPacedCase { "100:1:A:B", true, 100, 1, "A:B" },
        TPacedCase { "100", false, 0, 0, "" }, TPacedCase { "100:", false, 0, 0, "" },
        TPacedCase { ":5", false, 0, 0, "" }, TPacedCase { "0:5", false, 0, 0, "" },
        TPacedCase { "100:0", false, 0, 0, "" }, TPacedCase { "-1:5", false, 0, 0, "" },
        TPacedCase { "100:5:", false, 0, 0, "" }, TPacedCase { "nan:5", false, 0, 0, "" },
        TPacedCase { "inf:5", false, 0, 0, "" }, TPacedCase { "fast:5", false, 0, 0, "" }));
TEST(SimulatorOptions, OutageTakesWholeSecondsWithTimeUpBetween)
{
    TSimulatorOptions options;
    EXPECT_TRUE(ParseOutage(QStringLiteral("40:8"), options));
    EXPECT_EQ(options.OutageEverySeconds, 40);
    EXPECT_EQ(options.OutageSeconds, 8);
    // The outage must be shorter than its period: "40:8" leaves 32 seconds up, while "8:8" would
    // leave none.
    for (const char* bad : { "", "40", "40:", ":8", "8:8", "5:8", "40:0", "40:-1", "40:8:1", "4.5:1" }) {
        TSimulatorOptions untouched;
        EXPECT_FALSE(ParseOutage(QString::fromLatin1(bad), untouched)) << bad;
        EXPECT_EQ(untouched.OutageEverySeconds, 0) << bad;
    }
}
} // namespace
