/*
 * These tests pin down a string-to-string hash table with chained buckets, its hash function, its
 * division-free bucket remainder and its iterators. Several of them depend on exact iteration
 * order, which follows from the hash values, the insertion order and the bucket count at each
 * growth, so a change to any of these shows up as a different key order. Iterators share the
 * table's state: adding, removing or relinking entries makes them stale, while replacing a value
 * does not. The later tests replace and remove texts many times to check that the table's storage
 * stays bounded and that walks survive it.
 */
#include "StringStringHashtables.h"
#include "Errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// Keys in iteration order.
std::vector<std::string> KeysInOrder(tHashTable& table)
{
    // The keys are copied out, so the result can still be compared after the table has changed. An
    // empty table gives an empty list, because validity is tested before the first read.
    std::vector<std::string> keys;
    auto it = table.GetIterator();
    for (; it->IsEntryValid(); it->Next())
        keys.push_back(it->Key());
    return keys;
}

// Expects the iterator to report itself invalid and the listed operations to throw with the same
// message. IsValid is the one query that may be asked of a stale iterator; even IsEntryValid
// throws.
void ExpectStale(tMapIterator& it)
{
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        { "Next", [&] { it.Next(); } },
        { "RemoveCurrent", [&] { it.RemoveCurrent(); } },
        { "HasNext", [&] { it.HasNext(); } },
        { "Key", [&] { it.Key(); } },
        { "Value", [&] { it.Value(); } },
        { "IsEntryValid", [&] { it.IsEntryValid(); } },
        { "SetValue", [&] { it.SetValue("v"); } },
    };
    EXPECT_FALSE(it.IsValid());
    for (const auto& [name, operation] : operations) {
        // The failure is recorded inside the try block, but a non-fatal gtest failure does not
        // throw, so the catch below sees only what the operation itself raised. The loop then goes
        // on to the other operations.
        try {
            operation();
            ADD_FAILURE() << name << " did not fail on a stale iterator";
        } catch (const Exception& error) {
            EXPECT_STREQ(error.what(), "Iterator no longer valid") << name;
        }
    }
}

} // namespace

// The values are fixed because bucket placement, and with it iteration order, depends on them. One
// or two bytes are combined as h * 33 + byte: "ab" gives 97 * 33 + 98 = 3299. Three or four bytes
// equal the little-endian number they spell: "abc" is 0x636261 = 6513249.
TEST(StringHash, KnownValues)
{
    // The texts with a zero byte need the s suffix: built from a plain char pointer, they would
    // end at the zero. "a\0" has two bytes and gives 97 * 33 + 0, while "ab\0" has three and so
    // takes the little-endian form.
    const std::vector<std::pair<std::string, std::uint32_t>> cases = {
        { "", 0u },
        { "a", 97u },
        { "ab", 3299u },
        { "abc", 6513249u },
        { "abcd", 1684234849u },
        { "abcde", 4040142566u },
        // Bytes are unsigned, and a zero byte is an ordinary byte.
        { "\xff", 255u },
        { "a\0"s, 97u * 33u },
        { "ab\0"s, 0x00006261u },
    };
    for (const auto& [text, hash] : cases)
        EXPECT_EQ(StringHash(text), hash) << '"' << text << '"';
}

// Compares the precomputed-factor remainder with the % operator for divisors from 1 up to the
// largest 32-bit value, where rounding or overflow in the factor would show first.
TEST(BucketRemainder, EqualsTheRemainderOfADivision)
{
    const std::vector<std::uint32_t> divisors = { 1, 2, 3, 7, 13, 57, 88, 4096, 1000003, 0x7FFFFFFFu, 0x80000000u,
        0xFFFFFFFEu, 0xFFFFFFFFu };
    std::uint32_t scrambled = 12345;
    for (const std::uint32_t divisor : divisors) {
        const std::uint64_t factor = BucketRemainderFactor(divisor);
        // These values sit around multiples of the divisor, where an inexact quotient is off by
        // one. The sums may wrap, which is well defined for unsigned numbers: for divisor
        // 0xFFFFFFFF, divisor + 1 is 0.
        std::vector<std::uint32_t> values = { 0, 1, divisor - 1, divisor, divisor + 1, 2 * divisor - 1, 0x7FFFFFFFu,
            0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu };
        for (int i = 0; i < 1000; ++i) {
            // The sequence starts from a constant and runs on across divisors, so each divisor
            // gets other values while a failure can still be repeated.
            scrambled = scrambled * 1664525u + 1013904223u;
            values.push_back(scrambled);
        }
        for (const std::uint32_t value : values)
            ASSERT_EQ(BucketRemainder(value, factor, divisor), value % divisor) << value << " % " << divisor;
    }
}

// With no buckets, a hash modulo the bucket count would divide by zero, so lookups and removal
// must answer before they compute a bucket.
TEST(HashTable, EmptyTableWithNoBucketsAnswersWithoutDividing)
{
    tHashTable table(0);
    EXPECT_EQ(table.BucketCount(), 0);
    EXPECT_EQ(table.Get("symbol"), "");
    EXPECT_FALSE(table.ContainsKey("symbol"));
    // Get returns an empty string for an absent key, yet the empty string is not thereby a value
    // of the table.
    EXPECT_FALSE(table.ContainsValue(""));
    EXPECT_EQ(table.Remove("symbol"), "");
    EXPECT_EQ(table.Count(), 0);
    EXPECT_FALSE(table.GetIterator()->IsEntryValid());

    // The first Put has to create buckets before it can link the entry: 0 * 3 < 1 * 4, so the
    // table grows to 3.
    EXPECT_TRUE(table.Put("symbol", "AAPL"));
    EXPECT_EQ(table.BucketCount(), 3);
    EXPECT_EQ(table.Get("symbol"), "AAPL");
}

// The table grows when buckets * 3 < entries * 4, counting the new entry. With 7 buckets, 5
// entries give 21 < 20, which is false, and 6 give 21 < 24, so the sixth triggers growth to 13.
// The listed sizes follow buckets * 3 / 2 + 3, rounded down: 7 gives 10 + 3.
TEST(HashTable, GrowsAtTheDocumentedCounts)
{
    // Entry count at which each growth happens, and the bucket count it gives.
    const std::vector<std::pair<int, int>> growth = {
        { 1, 3 },
        { 3, 7 },
        { 6, 13 },
        { 10, 22 },
        { 17, 36 },
        { 28, 57 },
        { 43, 88 },
    };
    tHashTable table(0);
    int expectedBuckets = 0;
    // Going on to 60 also checks that no growth comes early: 88 buckets last until 264 < entries *
    // 4, which is entry 67.
    for (int count = 1; count <= 60; ++count) {
        for (const auto& [at, buckets] : growth) {
            if (at == count)
                expectedBuckets = buckets;
        }
        // The keys are distinct, so the loop counter equals the number of entries.
        table.Put("key" + std::to_string(count), "v");
        ASSERT_EQ(table.BucketCount(), expectedBuckets) << "after entry " << count;
    }
    EXPECT_EQ(table.Count(), 60);
    for (int count = 1; count <= 60; ++count)
        EXPECT_TRUE(table.ContainsKey("key" + std::to_string(count)));
}

// Put returns true for a new key and false when it replaces a value. Keys are compared by all
// their bytes, so case matters, the empty key is an ordinary one, and "k" does not match a key
// that continues after a zero byte.
TEST(HashTable, PutReplacesExistingKeyAndKeysAreExactBytes)
{
    tHashTable table(0);
    EXPECT_TRUE(table.Put("Symbol", "A"));
    EXPECT_TRUE(table.Put("symbol", "B"));
    EXPECT_TRUE(table.Put("", "empty key"));
    EXPECT_TRUE(table.Put("k\0x"s, "v\0w"s));
    EXPECT_FALSE(table.Put("symbol", "C"));
    EXPECT_EQ(table.Count(), 4);
    EXPECT_EQ(table.Get("Symbol"), "A");
    EXPECT_EQ(table.Get("symbol"), "C");
    EXPECT_EQ(table.Get(""), "empty key");
    EXPECT_EQ(table.Get("k\0x"s), "v\0w"s);
    EXPECT_EQ(table.Get("k"), "");
    EXPECT_TRUE(table.ContainsValue("v\0w"s));
    EXPECT_FALSE(table.ContainsValue("v"));

    EXPECT_EQ(table.Remove("symbol"), "C");
    EXPECT_FALSE(table.ContainsKey("symbol"));
    EXPECT_EQ(table.Get("Symbol"), "A");
    EXPECT_EQ(table.Count(), 3);

    // Clear drops the entries but keeps the buckets: the third of the four Puts had grown the
    // table to 7.
    table.Clear();
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.BucketCount(), 7);
    EXPECT_EQ(table.Get("Symbol"), "");
}

TEST(HashTable, TextsReadFromTheTableItselfMayBePutBack)
{
    // Views from Get point into the table's own text buffer, which the Put they
    // are passed to may rewrite (compacting) or reallocate (appending).
    struct TCase {
        // The key and expected text are owned strings, so the checks do not depend on the buffer
        // that the Put under test may rewrite.
        const char* name;
        std::function<bool(tHashTable&)> put;
        std::string key;
        std::string expected;
        bool isNew;
    };
    const std::string source = "0123456789abcdefghij";
    const std::vector<TCase> cases = {
        { "a new key", [](tHashTable& t) { return t.Put("new", t.Get("source")); }, "new", source, true },
        { "a longer value", [](tHashTable& t) { return t.Put("short", t.Get("source")); }, "short", source,
            false },
        { "a shorter value", [](tHashTable& t) { return t.Put("long", t.Get("source")); }, "long", source,
            false },
        { "its own value", [](tHashTable& t) { return t.Put("source", t.Get("source")); }, "source", source,
            false },
        { "a key", [](tHashTable& t) { return t.Put(t.Get("name"), "v"); }, "made-up key", "v", true },
        { "a key and a value", [](tHashTable& t) { return t.Put(t.Get("name"), t.Get("source")); }, "made-up key",
            source, true },
    };
    for (const TCase& c : cases) {
        // Each case needs its own table, since the Put under test may use up the dropped text that
        // is meant to trigger compaction.
        tHashTable table(0);
        // The source first, at the start of the buffer; then texts dropped
        // enough that the next one placed makes the table compact.
        table.Put("source", source);
        table.Put("short", "s");
        table.Put("long", std::string(40, 'L'));
        table.Put("name", "made-up key");
        table.Put("dropped", std::string(5000, 'x'));
        table.Remove("dropped");
        // The Put must also leave the source texts intact. Four entries remain after the setup, so
        // a new key makes five and a replacement leaves four.
        EXPECT_EQ(c.put(table), c.isNew) << c.name;
        EXPECT_EQ(table.Get(c.key), c.expected) << c.name;
        EXPECT_EQ(table.Get("source"), source) << c.name;
        EXPECT_EQ(table.Get("name"), "made-up key") << c.name;
        EXPECT_EQ(table.Count(), c.isNew ? 5 : 4) << c.name;
    }
}

TEST(HashTable, ChainOrderNewestFirstAndResizeRelinksOneByOne)
{
    // From 0 buckets, "c" arrives when the table grows to 7: b (98 mod 7 = 0),
    // c (1), a (6). The growth happens before the new entry is linked.
    tHashTable grown(0);
    grown.Put("a", "1");
    grown.Put("b", "2");
    grown.Put("c", "3");
    EXPECT_EQ(KeysInOrder(grown), (std::vector<std::string> { "b", "c", "a" }));

    // "a" and "h" share bucket 6 of 7: the newer heads the chain, and a resize
    // moving entries one by one to the head reverses it.
    tHashTable table(7);
    table.Put("a", "1");
    table.Put("h", "2");
    EXPECT_EQ(KeysInOrder(table), (std::vector<std::string> { "h", "a" }));
    // Resizing to the same bucket count is not a no-op: it still relinks the entries. The walk
    // meets h first and then a, so a ends up at the head.
    table.Resize(7);
    EXPECT_EQ(KeysInOrder(table), (std::vector<std::string> { "a", "h" }));
}

// Zero buckets are allowed only while the table is empty, as entries would have no chain to hang
// on. The check must come before anything is changed, so that the entry can still be found after
// the exception.
TEST(HashTable, ResizeToZeroBucketsWithEntriesIsAProgrammingError)
{
    tHashTable table(0);
    table.Put("a", "1");
    EXPECT_THROW(table.Resize(0), EAssertionFailed);
    EXPECT_EQ(table.Get("a"), "1");
}

// What matters is whether entries were added, removed or relinked. Calls that only replace a
// value, or that find nothing to remove, leave other iterators usable.
TEST(HashTableIterator, WhichChangesMakeOtherIteratorsStale)
{
    struct Case {
        const char* name;
        std::function<void(tHashTable&)> change;
        bool staysValid;
    };
    const std::vector<Case> cases = {
        { "Put existing key", [](tHashTable& t) { t.Put("a", "new"); }, true },
        { "Store existing key", [](tHashTable& t) { t.Store("a", "new"); }, true },
        { "Remove absent key", [](tHashTable& t) { t.Remove("zz"); }, true },
        { "SetValue through another iterator", [](tHashTable& t) { t.GetIterator()->SetValue("x"); }, true },
        { "Put new key", [](tHashTable& t) { t.Put("new", "1"); }, false },
        { "Remove present key", [](tHashTable& t) { t.Remove("b"); }, false },
        { "Resize", [](tHashTable& t) { t.Resize(20); }, false },
        { "Grow", [](tHashTable& t) { t.Grow(); }, false },
        { "Clear", [](tHashTable& t) { t.Clear(); }, false },
        { "RemoveCurrent through another iterator", [](tHashTable& t) { t.GetIterator()->RemoveCurrent(); },
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tHashTable table(0);
        table.Put("a", "1");
        table.Put("b", "2");
        table.Put("c", "3");
        // The iterator must exist before the change. It stands on "b", the first key in this
        // table's order, so "Remove present key" takes away the very entry it points at.
        auto it = table.GetIterator();
        c.change(table);
        if (c.staysValid) {
            EXPECT_TRUE(it->IsValid());
            EXPECT_TRUE(it->IsEntryValid());
        } else {
            ExpectStale(*it);
        }
    }
}

// Next past the last entry leaves Position at the last index, 4 for five entries, and further
// calls change nothing. Key then returns an empty string instead of throwing, because the iterator
// is at its end but not stale.
TEST(HashTableIterator, WalksEveryEntryOnceThenStopsAtTheEnd)
{
    tHashTable table(0);
    const std::set<std::string> keys = { "symbol", "last", "prev_close", "time", "volume" };
    for (const auto& key : keys)
        table.Put(key, key + "-value");

    tHashTableIterator it(table);
    std::set<std::string> seen;
    EXPECT_EQ(it.Position(), 0);
    for (int step = 0; step < table.Count(); ++step) {
        ASSERT_TRUE(it.IsEntryValid());
        EXPECT_EQ(it.Position(), step);
        EXPECT_EQ(it.HasNext(), step < table.Count() - 1);
        EXPECT_EQ(it.Value(), it.Key() + "-value");
        // A set alone would hide repeats, but there are exactly five steps for five keys, so
        // visiting one twice would leave another missing from the comparison below.
        seen.insert(it.Key());
        it.Next();
    }
    EXPECT_EQ(seen, keys);
    EXPECT_FALSE(it.IsEntryValid());
    EXPECT_FALSE(it.HasNext());
    EXPECT_EQ(it.Key(), "");
    EXPECT_EQ(it.Position(), 4);
    it.Next();
    EXPECT_EQ(it.Position(), 4);
    EXPECT_FALSE(it.IsEntryValid());
}

TEST(HashTableIterator, SetValueReplacesTheCurrentValueOnly)
{
    tHashTable table(0);
    table.Put("a", "1");
    table.Put("b", "2");
    tHashTableIterator it(table);
    // The key is read from the iterator because which entry comes first depends on the hash, not
    // on the order of the Puts.
    const std::string key = it.Key();
    it.SetValue("changed");
    EXPECT_TRUE(it.IsValid());
    EXPECT_EQ(table.Get(key), "changed");
    EXPECT_EQ(table.Count(), 2);
}

// After a removal the iterator stands on no entry until Next is called. That Next moves to the
// following entry without raising Position: the entry at index 1 is gone, so the former index 2 is
// now index 1.
TEST(HashTableIterator, RemoveCurrentKeepsThisIteratorAndStepsToTheFollowingEntry)
{
    tHashTable table(0);
    for (const char* key : { "a", "b", "c", "d" })
        table.Put(key, "v");
    const std::vector<std::string> order = KeysInOrder(table);

    tHashTableIterator it(table);
    it.Next();
    // Made before the removal, to show that only the iterator doing the removing stays valid.
    auto other = table.GetIterator();
    it.RemoveCurrent();
    EXPECT_TRUE(it.IsValid());
    EXPECT_FALSE(other->IsValid());
    EXPECT_FALSE(table.ContainsKey(order[1]));
    EXPECT_FALSE(it.IsEntryValid());
    EXPECT_EQ(it.Key(), "");
    EXPECT_TRUE(it.HasNext());
    it.RemoveCurrent(); // already removed: nothing happens
    EXPECT_EQ(table.Count(), 3);
    it.Next();
    EXPECT_EQ(it.Key(), order[2]);
    EXPECT_EQ(it.Position(), 1);
}

// Removing the last entry leaves the iterator valid but without an entry, so SetValue throws a
// different message than it does on a stale iterator.
TEST(HashTableIterator, RemovingTheLastEntryLeavesNothingToVisit)
{
    tHashTable table(0);
    table.Put("a", "1");
    table.Put("b", "2");
    tHashTableIterator it(table);
    it.Next();
    it.RemoveCurrent();
    EXPECT_FALSE(it.IsEntryValid());
    EXPECT_FALSE(it.HasNext());
    try {
        it.SetValue("x");
        ADD_FAILURE() << "SetValue on a removed entry succeeded";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "The entry is not valid");
    }
    it.Next(); // only clears the removed flag
    EXPECT_FALSE(it.IsEntryValid());
    EXPECT_FALSE(it.HasNext());
    EXPECT_EQ(table.Count(), 1);
}

TEST(HashTableIterator, RemovingEveryEntryThroughTheIteratorEmptiesTheTable)
{
    tHashTable table(0);
    for (int i = 0; i < 30; ++i)
        table.Put(std::to_string(i), "v");
    auto it = table.GetIterator();
    int removed = 0;
    // The usual loop works while removing, because the condition is tested after Next and not
    // between RemoveCurrent and Next, where IsEntryValid is false. Next neither skips nor repeats
    // an entry, hence 30 removals for 30 entries.
    for (; it->IsEntryValid(); it->Next()) {
        it->RemoveCurrent();
        ++removed;
    }
    EXPECT_EQ(removed, 30);
    EXPECT_EQ(table.Count(), 0);
}

// On an empty table a fresh iterator is in the same state as one past the end: reading queries
// answer, but writing a value throws.
TEST(HashTableIterator, SetValueWithoutAnEntryFails)
{
    tHashTable table(0);
    tHashTableIterator it(table);
    EXPECT_FALSE(it.IsEntryValid());
    EXPECT_FALSE(it.HasNext());
    try {
        it.SetValue("x");
        ADD_FAILURE() << "SetValue without an entry succeeded";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "The entry is not valid");
    }
}

namespace {
// A points-list alert's keys as they are parsed, through six growths from 0 buckets.
std::vector<std::pair<std::string, std::string>> PointsAlertFields(const std::string& tag)
{
    // Thirty keys reach the sixth growth, which comes at entry 28 and gives 57 buckets. The tag
    // goes only into the values, so tables built with different tags must have the same key order.
    std::vector<std::pair<std::string, std::string>> fields;
    for (int row = 0; row < 10; ++row) {
        const std::string n = std::to_string(row);
        fields.push_back({ "symbol" + n, tag + "SYM" + n });
        fields.push_back({ "last" + n, tag + "12.5" + n });
        fields.push_back({ "change" + n, tag + "-0.25 and a value longer than a short string " + n });
    }
    return fields;
}

TEST(HashTable, IterationOrderUnderGrowthIsTheSameForEveryTableBuiltAlike)
{
    // Order recorded from the chained table with head insertion and growth
    // at bucket count x 3 < entry count x 4: 0, 3, 7, 13, 22, 36, 57 buckets.
    const std::vector<std::string> expected = { "symbol0", "symbol4", "change6", "change2", "last0", "symbol9",
        "last1", "last2", "last3", "symbol1", "last4", "symbol5", "last5", "last6", "last7", "last8", "last9",
        "change9", "change5", "change1", "symbol2", "symbol6", "change8", "change4", "change0", "symbol3",
        "symbol7", "change7", "change3", "symbol8" };
    for (const char* tag : { "first ", "second " }) {
        tHashTable table(0);
        for (const auto& [key, value] : PointsAlertFields(tag))
            table.Put(key, value);
        EXPECT_EQ(table.BucketCount(), 57) << tag;
        EXPECT_EQ(KeysInOrder(table), expected) << tag;
        // Storage left behind by the first table never shows through in the second.
        for (const auto& [key, value] : PointsAlertFields(tag))
            EXPECT_EQ(table.Get(key), value) << tag << key;
        // One row beyond those added, so the lookup must find nothing even though similar keys
        // exist.
        EXPECT_EQ(table.Get("symbol10"), "");
    }
}
} // namespace

// Space freed by removed entries and replaced texts must be used again, so the limits at the end
// depend on what the table holds and not on how much was ever written to it. The expected vector
// mirrors the table throughout.
TEST(HashTable, ReplacedAndRemovedTextsDoNotPileUpInALongLivedTable)
{
    tHashTable table(0);
    std::vector<std::string> expected(100);
    for (int i = 0; i < 100; ++i) {
        expected[i] = "v" + std::to_string(i);
        table.Put("k" + std::to_string(i), expected[i]);
    }
    for (int round = 0; round < 20000; ++round) {
        const int i = round % 100;
        const std::string key = "k" + std::to_string(i);
        if (round % 3 == 0) {
            EXPECT_EQ(table.Remove(key), expected[i]);
            // The length runs from 0 to 49, so empty values occur too. The key was just removed,
            // so Put must report it as new even when the old value was empty.
            expected[i] = std::string(static_cast<std::size_t>(round % 50), 'r');
            EXPECT_TRUE(table.Put(key, expected[i]));
        } else {
            // Longer and shorter values in turn: some fit where the old one was, some do not.
            expected[i] = std::string(static_cast<std::size_t>((round * 7) % 90), static_cast<char>('a' + round % 26));
            EXPECT_FALSE(table.Put(key, expected[i]));
        }
    }
    EXPECT_EQ(table.Count(), 100);
    std::size_t live = 0;
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(table.Get("k" + std::to_string(i)), expected[i]) << i;
        // Counts the key, one letter plus its digits, and the value: "k42" with a ten-character
        // value adds 13.
        live += 1 + std::to_string(i).size() + expected[i].size();
    }
    // The 6667 removals, each followed by a Put, must reuse slots; otherwise the slots would grow
    // far beyond the 100 entries.
    EXPECT_LE(table.EntrySlots(), 101u);
    EXPECT_LE(table.TextSize(), 2 * live + 4096 + 2 * 90);
}

// Replacing values during a walk may move all texts in the buffer, so an iterator must not rely on
// where a text lay before SetValue. The key is read again after the value is set on later steps,
// and the visiting order must match the one taken beforehand.
TEST(HashTableIterator, SetValueKeepsTheWalkWhileTheTableRewritesItsTexts)
{
    tHashTable table(0);
    for (int i = 0; i < 200; ++i)
        table.Put("k" + std::to_string(i), "short");
    const std::vector<std::string> order = KeysInOrder(table);
    const std::string longValue(100, 'L');
    // Each pass drops every value for a longer one, so the texts are compacted under the walk.
    for (int pass = 0; pass < 4; ++pass) {
        std::vector<std::string> visited;
        auto it = table.GetIterator();
        for (; it->IsEntryValid(); it->Next()) {
            visited.push_back(it->Key());
            it->SetValue(longValue + std::to_string(pass) + it->Key());
        }
        EXPECT_TRUE(it->IsValid());
        ASSERT_EQ(visited, order) << "pass " << pass;
    }
    // The last pass is number 3, and each value ends in its own key, so a text attached to the
    // wrong entry would be noticed.
    for (const std::string& key : order)
        EXPECT_EQ(table.Get(key), longValue + "3" + key);
    // The limit is 3 * 200 * 108 = 64800 bytes. The four passes write 83560 bytes of values, so
    // keeping all of them would exceed it.
    EXPECT_LE(table.TextSize(), 3u * 200u * (longValue.size() + 8u));
}
