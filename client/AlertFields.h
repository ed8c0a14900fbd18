#pragma once

#include <string>

class tHashTable;

// Reading an alert's values. Text goes through the user's decimal separator;
// an absent key reads as empty text.

// NaN when the value is empty or not a number.
double AlertDouble(const tHashTable& table, const std::string& key);
// Optional blanks and sign, then decimal digits, or hexadecimal digits after
// "$", "x" or "0x"; 0 when absent or anything else (a 32-bit value).
int AlertInteger(const tHashTable& table, const std::string& key);

// The same conversions on text already read.
double AlertTextToDouble(const std::string& text);
int AlertTextToInteger(const std::string& text, int defaultValue = 0);
