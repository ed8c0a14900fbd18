/*
 * Turns configuration and address text into numbers; text that does not fit gives the caller's
 * default or an empty optional. The integer reader moves one index past blanks, sign and radix
 * prefix, then gathers digits under a limit chosen from both. ParsePort checks the characters
 * itself and leaves the range to PortNumber.
 */
#include "ConfigInteger.h"

#include "UrlEncode.h"

#include <cstdint>

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

int ParseConfigInteger(std::string_view text, int defaultValue)
{
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::string_view rest = text.substr(i);
    bool hex = false;
    if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
        hex = true;
        i += 1;
    } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i == text.size())
        return defaultValue;
    // A negative decimal may be one larger: "-2147483648" is read, "2147483648" gives the default.
    const std::uint64_t limit = hex ? 0xFFFFFFFFu : (negative ? 0x80000000u : 0x7FFFFFFFu);
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && IsHexDigit(c))
            digit = HexDigitValue(c);
        else
            return defaultValue;
        magnitude = magnitude * (hex ? 16u : 10u) + static_cast<unsigned>(digit);
        // Checked after each digit, so the 64-bit sum cannot overflow however long the text is.
        if (magnitude > limit)
            return defaultValue;
    }
    const auto bits = static_cast<std::uint32_t>(magnitude);
    // Negating unsigned avoids signed overflow: 0x80000000 stays itself and becomes -2147483648;
    // "-$FFFFFFFF" gives 1.
    return static_cast<std::int32_t>(negative ? 0u - bits : bits);
}

std::optional<std::uint16_t> PortNumber(long long value)
{
    if (value < 1 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::optional<std::uint16_t> ParsePort(std::string_view text)
{
    // Six digits cannot be a port, and no more need be read to know it.
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return PortNumber(value);
}
