#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Blanks as the configuration text knows them: spaces and tabs.
bool IsBlank(char c);

// Reads an integer written the way configuration text writes one: optional
// leading blanks, an optional sign, then decimal digits, or hexadecimal digits
// (either case) after "$", "x" or "0x". Decimal values must fit a signed 32-bit
// integer; hexadecimal ones may use all 32 bits ($FFFFFFFF is -1). Anything
// else (trailing text or blanks, no digits, a wider value) gives the default.
int ParseConfigInteger(std::string_view text, int defaultValue);

// A TCP port is a number from 1 to 65535; anything else is none.
std::optional<std::uint16_t> PortNumber(long long value);

// The port of an address ("host:9339"): decimal digits only, no blanks or sign.
std::optional<std::uint16_t> ParsePort(std::string_view text);
