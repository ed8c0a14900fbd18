/*
 * Pins down how the text of alert fields becomes numbers, with 0 for an integer and NaN for a
 * double that is missing or malformed.
 */
#include "AlertFields.h"

#include "KeyValueParsing.h"
#include "StringStringHashtables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace {

struct IntegerCase {
    std::string text;
    int expected;
};

// GoogleTest finds this by argument-dependent lookup and names a failing case by its text; the
// quotes make blanks at either end visible.
void PrintTo(const IntegerCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class AlertIntegerTest : public ::testing::TestWithParam<IntegerCase> { };

TEST_P(AlertIntegerTest, ReadsConfigurationStyleIntegers)
{
    EXPECT_EQ(AlertTextToInteger(GetParam().text), GetParam().expected);
}

// Leading blanks are skipped, but a trailing one spoils the number. Decimals must fit a signed
// 32-bit integer, so 2147483648 gives 0, while hex may fill all 32 bits and wraps: $FFFFFFFF is
// -1, and $100000000, one more, gives 0.
INSTANTIATE_TEST_SUITE_P(Cases, AlertIntegerTest,
    ::testing::Values(IntegerCase { "", 0 }, IntegerCase { "42", 42 }, IntegerCase { "  -17", -17 },
        IntegerCase { "+8", 8 }, IntegerCase { "$FF", 255 }, IntegerCase { "0x0000ff", 255 },
        IntegerCase { "xA", 10 }, IntegerCase { "-$10", -16 }, IntegerCase { "2147483647", 2147483647 },
        IntegerCase { "-2147483648", -2147483647 - 1 }, IntegerCase { "2147483648", 0 },
        IntegerCase { "$FFFFFFFF", -1 }, IntegerCase { "$100000000", 0 }, IntegerCase { "12 ", 0 },
        IntegerCase { "1.5", 0 }, IntegerCase { "-", 0 }, IntegerCase { "$", 0 }, IntegerCase { "12abc", 0 },
        IntegerCase { "FF", 0 }));

TEST(AlertFieldsTest, ReadsValuesFromTheTable)
{
    tHashTable table(0);
    ParseKeyValues("last=12.5&volume=1200&bad=1.2.3&neg=-0.25&count=x", table);
    EXPECT_EQ(AlertDouble(table, "last"), 12.5);
    EXPECT_EQ(AlertDouble(table, "neg"), -0.25);
    EXPECT_TRUE(std::isnan(AlertDouble(table, "bad")));
    EXPECT_TRUE(std::isnan(AlertDouble(table, "absent")));
    EXPECT_EQ(AlertInteger(table, "volume"), 1200);
    // A caller cannot tell an unreadable integer from an absent one: both are 0.
    EXPECT_EQ(AlertInteger(table, "count"), 0);
    EXPECT_EQ(AlertInteger(table, "absent"), 0);
    // No thousands separators in alert numbers.
    EXPECT_TRUE(std::isnan(AlertTextToDouble("1,234.5")));
}

} // namespace
