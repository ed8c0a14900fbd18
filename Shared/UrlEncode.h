#pragma once

#include <string>
#include <string_view>

// "0" to "9", "A" to "F" and "a" to "f".
bool IsHexDigit(char c);
// The value 0 to 15 of a character already known to be a hexadecimal digit.
int HexDigitValue(char digit);

// Decodes every "%" followed by two hexadecimal digits into the byte they name;
// everything else, "+" and malformed escapes included, is copied unchanged.
std::string PercentDecode(std::string_view text);
// The same without a new string: the text itself when it holds no "%", or else
// its decoding, written into the buffer.
std::string_view PercentDecode(std::string_view text, std::string& buffer);
