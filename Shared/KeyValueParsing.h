#pragma once

#include <string>
#include <string_view>
#include <utility>

class tHashTable;

// Splits the text at the first occurrence of the delimiter into (before, after);
// the delimiter belongs to neither. When it does not occur, or is empty, before
// is the whole text and after is empty.
std::pair<std::string, std::string> SplitAt(std::string_view delimiter, std::string_view text);

// Adds the "&"-joined key "=" value pairs of the text to the table, both sides
// percent-decoded after splitting. Pairs without "=" are skipped; a later value
// of a key replaces an earlier one. The table is never cleared.
void ParseKeyValues(std::string_view text, tHashTable& table);
