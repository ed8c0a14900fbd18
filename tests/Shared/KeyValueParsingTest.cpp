/*
 * Checks the splitting of text at a delimiter and the decoding of key=value pairs joined by & into
 * a hash table. Expected contents are ordered maps, and a helper walks the table's iterator to
 * build the same kind of map, so the table's own order does not matter. Parsing is tried on empty
 * tables and on one that already holds entries.
 */
#include "KeyValueParsing.h"
#include "StringStringHashtables.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

using Entries = std::map<std::string, std::string>;

// emplace keeps the first of two equal keys, so a duplicate in the table would not show in the
// map; the cases test compares Count as well to catch that.
Entries AllEntries(tHashTable& table)
{
    Entries entries;
    auto it = table.GetIterator();
    for (; it->IsEntryValid(); it->Next())
        entries.emplace(it->Key(), it->Value());
    return entries;
}

} // namespace

TEST(KeyValueParsing, SplitAtCases)
{
    struct Case {
        std::string delimiter, text, before, after;
    };
    // The first match splits, and without a match or with an empty delimiter the whole text is the
    // first part. The s suffix keeps the NUL bytes, at which a plain literal would be cut.
    const std::vector<Case> cases = {
        { "\r\n", "abc", "abc", "" },
        { "\r\n", "abc\r\n", "abc", "" },
        { "\r\n", "CAT\r\nsymbol=A\r\nmore", "CAT", "symbol=A\r\nmore" },
        { "\r\n", "abc\rdef", "abc\rdef", "" },
        { "=", "a=b=c", "a", "b=c" },
        { "=", "=x", "", "x" },
        { "", "abc", "abc", "" },
        { "&", "", "", "" },
        { "\0"s, "a\0b"s, "a", "b" },
    };
    for (const Case& c : cases) {
        const auto [before, after] = SplitAt(c.delimiter, c.text);
        EXPECT_EQ(before, c.before) << '"' << c.text << '"';
        EXPECT_EQ(after, c.after) << '"' << c.text << '"';
    }
}

TEST(KeyValueParsing, ParseKeyValuesCases)
{
    // A piece without an equals sign adds nothing, an empty key is allowed, and the last of
    // several equal keys wins. Incomplete or non-hex escapes such as %4 and %G1 stay as written,
    // and a plus sign is not turned into a blank.
    const std::vector<std::pair<std::string, Entries>> cases = {
        { "", {} },
        { "symbol=AB%26C&last=1.5&last=2", { { "symbol", "AB&C" }, { "last", "2" } } },
        { "&x&=&y=", { { "", "" }, { "y", "" } } },
        { "a=b=c", { { "a", "b=c" } } },
        { "=x", { { "", "x" } } },
        { "a=1&", { { "a", "1" } } },
        { "&&a=1&&b=2", { { "a", "1" }, { "b", "2" } } },
        { "noequals", {} },
        // Splitting comes first, so encoded separators arrive as literals.
        { "k%3Dey=v%26al%3D", { { "k=ey", "v&al=" } } },
        { "%4=%G1&+a=b+", { { "%4", "%G1" }, { "+a", "b+" } } },
        { "nul%00=%00v", { { "nul\0"s, "\0v"s } } },
        // Each pair is decoded on its own: escapes in one never reach the next.
        { "a=%41%42&b=%43&k%41=v&plain=x", { { "a", "AB" }, { "b", "C" }, { "kA", "v" }, { "plain", "x" } } },
    };
    for (const auto& [text, expected] : cases) {
        tHashTable table(0);
        ParseKeyValues(text, table);
        EXPECT_EQ(AllEntries(table), expected) << '"' << text << '"';
        EXPECT_EQ(table.Count(), static_cast<int>(expected.size()));
    }
}

TEST(KeyValueParsing, ParseKeyValuesAddsToTheTableWithoutClearingIt)
{
    tHashTable table(0);
    table.Put("keep", "1");
    table.Put("symbol", "OLD");
    // symbol replaces an existing value, time is new with %3A decoded to a colon, and keep is
    // untouched because the text does not mention it.
    ParseKeyValues("symbol=NEW&time=09%3A30", table);
    EXPECT_EQ(AllEntries(table), (Entries { { "keep", "1" }, { "symbol", "NEW" }, { "time", "09:30" } }));
}
