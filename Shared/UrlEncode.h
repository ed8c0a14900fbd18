#pragma once

#include <string>
#include <string_view>

// The value 0 to 15 of a character already known to be a hexadecimal digit.
int HexDigitValue(char digit);

// Decodes every "%" followed by two hexadecimal digits into the byte they name;
// everything else, "+" and malformed escapes included, is copied unchanged.
std::string PercentDecode(std::string_view text);
