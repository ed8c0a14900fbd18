#include "SortedStringSet.h"

#include "SystemText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using Items = std::vector<std::string>;

TEST(SortedStringSet, SpellingsDifferingOnlyInCaseAreOneMemberAndTheFirstStays)
{
    TSortedStringSet set;
    EXPECT_TRUE(set.Add("abc"));
    EXPECT_FALSE(set.Add("ABC"));
    EXPECT_FALSE(set.Add("Abc"));
    EXPECT_EQ(set.Count(), 1u);
    EXPECT_EQ(set.Items(), Items { "abc" });
    EXPECT_TRUE(set.Contains("aBC"));
    EXPECT_FALSE(set.Contains("ab"));
    EXPECT_FALSE(set.Contains("abcd"));
}

TEST(SortedStringSet, OrderIsLocaleCollationNotByteOrder)
{
    // The accented letter as the system's code page writes it.
    const std::string eclair = ToSystemText(QStringLiteral("\u00c9clair"));
    TSortedStringSet set;
    for (const std::string& item : Items { "cherry", "Banana", eclair, "apple", "zebra", "Apricot", "10", "9" })
        set.Add(item);
    // Byte order would put upper case and the accented letter elsewhere.
    EXPECT_EQ(set.Items(), (Items { "10", "9", "apple", "Apricot", "Banana", "cherry", eclair, "zebra" }));
}

TEST(SortedStringSet, RemoveIgnoresCaseAndKeepsTheRestSorted)
{
    TSortedStringSet set;
    for (const char* item : { "MSFT", "aapl", "IBM", "goog" })
        set.Add(item);
    EXPECT_TRUE(set.Remove("AAPL"));
    EXPECT_FALSE(set.Remove("aapl"));
    EXPECT_FALSE(set.Contains("Aapl"));
    EXPECT_EQ(set.Items(), (Items { "goog", "IBM", "MSFT" }));
    EXPECT_TRUE(set.Contains("ibm"));
    EXPECT_TRUE(set.Add("Aapl"));
    EXPECT_EQ(set.Items(), (Items { "Aapl", "goog", "IBM", "MSFT" }));

    set.Clear();
    EXPECT_EQ(set.Count(), 0u);
    EXPECT_FALSE(set.Contains("IBM"));
    EXPECT_FALSE(set.Remove("IBM"));
}

TEST(SortedStringSet, TextThatCannotBeConvertedIsComparedByItsBytesIgnoringCase)
{
#ifdef Q_OS_WIN
    // A single-byte code page (1252, Wine's default) reads every byte as text.
    // The Japanese one (932) has bytes that are not, as UTF-8 has: the test
    // SortedStringSetJapaneseCodePage runs this there.
    if (::GetACP() != 932)
        GTEST_SKIP() << "code page " << ::GetACP() << " reads every byte used here as text";
#endif
    // Under a UTF-8 code page (and 932) these are invalid, and would all read as
    // U+FFFD (or, on Windows, be left out).
    TSortedStringSet set;
    EXPECT_TRUE(set.Add("\xff"));
    EXPECT_TRUE(set.Add("\xfe"));
    EXPECT_TRUE(set.Add("A\xff"));
    EXPECT_FALSE(set.Add("a\xff"));
    EXPECT_TRUE(set.Add("IBM"));
    EXPECT_TRUE(set.Add("\xef\xbf\xbd")); // U+FFFD itself is valid text
    EXPECT_EQ(set.Count(), 5u);
    EXPECT_TRUE(set.Remove("\xef\xbf\xbd"));
    EXPECT_TRUE(set.Contains("\xfe"));
    EXPECT_FALSE(set.Contains("\xfd"));
    EXPECT_TRUE(set.Contains("a\xFF"));
    EXPECT_FALSE(set.Contains("ibm\xff"));
    EXPECT_TRUE(set.Contains("ibm"));
    // Convertible text keeps its collation order, the rest follows in byte order.
    EXPECT_EQ(set.Items(), (Items { "IBM", "A\xff", "\xfe", "\xff" }));
    EXPECT_TRUE(set.Remove("\xff"));
    EXPECT_TRUE(set.Contains("\xfe"));
    EXPECT_EQ(set.Items(), (Items { "IBM", "A\xff", "\xfe" }));
}
