#pragma once

#include <string_view>

// Blanks as the configuration text knows them: spaces and tabs.
bool IsBlank(char c);

// Reads an integer written the way configuration text writes one: optional
// leading blanks, an optional sign, then decimal digits, or hexadecimal digits
// (either case) after "$", "x" or "0x". Decimal values must fit a signed 32-bit
// integer; hexadecimal ones may use all 32 bits ($FFFFFFFF is -1). Anything
// else (trailing text or blanks, no digits, a wider value) gives the default.
int ParseConfigInteger(std::string_view text, int defaultValue);
