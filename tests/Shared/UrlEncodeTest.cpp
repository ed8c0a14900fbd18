/*
 * Checks percent-decoding against tables of inputs and expected results, first for single hex
 * digits and then for whole strings, where a malformed escape passes through as plain text instead
 * of raising an error.
 */
#include "UrlEncode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

TEST(UrlEncode, HexDigitValueOfEveryDigit)
{
    const std::string digits = "0123456789abcdefABCDEF";
    const std::vector<int> values
        = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15 };
    for (std::size_t i = 0; i < digits.size(); ++i)
        EXPECT_EQ(HexDigitValue(digits[i]), values[i]) << digits[i];
}

TEST(UrlEncode, PercentDecodeCases)
{
    // Decoding looks afresh at each percent sign: in "%4%41" the first escape breaks off and stays
    // as text, while the second still gives A.
    const std::vector<std::pair<std::string, std::string>> cases = {
        { "", "" },
        { "plain", "plain" },
        { "a%41b", "aAb" },
        { "%4a", "J" },
        { "%", "%" },
        { "%4", "%4" },
        { "%G1", "%G1" },
        { "%4G", "%4G" },
        { "a+b", "a+b" },
        { "100%", "100%" },
        { "%%41", "%A" },
        { "%4%41", "%4A" },
        { "AB%26C%3D", "AB&C=" },
        { "%00x", "\0x"s },
        { "%ff%80", "\xff\x80" },
        { "caf\xc3\xa9%20", "caf\xc3\xa9 " },
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(PercentDecode(input), expected) << '"' << input << '"';
}
