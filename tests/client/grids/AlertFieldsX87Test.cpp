#include "AlertFields.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cstring>
#include <string_view>

namespace {

// This test and the number reader are built as a 32-bit x87 build builds them:
// doubles are computed in extended precision and rounded again when stored.
TEST(AlertFieldsX87Test, ReadsDecimalsExactlyAsTheStandardReader)
{
    ASSERT_NE(FLT_EVAL_METHOD, 0) << "built without x87 arithmetic, so this test shows nothing";
    // Digits over a power of ten whose quotient, rounded to extended precision,
    // lands on a halfway point between two doubles: a second rounding misses by one bit.
    for (const std::string_view text :
        { "472.999606", "49.07544719809", "0.431074099342", "1585926.6873624", "-322.61184495997", "1.671401649667" }) {
        double expected = 0;
        std::from_chars(text.data(), text.data() + text.size(), expected);
        const double value = AlertTextToDouble(text);
        EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << '"' << text << "\" read as " << value;
    }
}

} // namespace
