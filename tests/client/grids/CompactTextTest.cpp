/*
 * Checks that a TCompactText gives back exactly the bytes it was built from, whatever their
 * length. One shared list of samples feeds the round-trip test and the copy and move test, which
 * pairs every sample with every other so that each length overwrites each other length. A last
 * test covers comparison and stream output.
 */
#include "CompactText.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Lengths around the in-place limit, with bytes that C strings would cut.
std::vector<std::string> Samples()
{
    // The explicit length 3 keeps the embedded null; built from the bare literal, the string would
    // end after "a".
    return { "", "A", std::string("a\0b", 3), std::string(15, 'x'), std::string(16, 'y'),
        "2024-01-02 09:30:00.123456", std::string(1000, '\xE9') };
}

TEST(CompactTextTest, KeepsEveryByteOfShortAndLongText)
{
    for (const std::string& sample : Samples()) {
        const TCompactText text(sample);
        EXPECT_EQ(text.View(), sample) << sample.size();
        EXPECT_EQ(text.size(), sample.size());
        EXPECT_EQ(text.empty(), sample.empty());
        EXPECT_EQ(std::string(text), sample);
    }
    EXPECT_TRUE(TCompactText().empty());
}

TEST(CompactTextTest, CopiesAndMovesAreIndependent)
{
    const std::vector<std::string> samples = Samples();
    for (const std::string& a : samples) {
        for (const std::string& b : samples) {
            TCompactText first(a);
            TCompactText second(b);
            TCompactText copy(first);
            second = first;
            // Overwriting the source after both copies were taken would show up in them if they
            // shared its storage.
            first = TCompactText("changed");
            EXPECT_EQ(copy, a);
            EXPECT_EQ(second, a);

            TCompactText moved(std::move(second));
            EXPECT_EQ(moved, a);
            TCompactText target(b);
            target = std::move(moved);
            EXPECT_EQ(target, a);
            // Assignment through the alias is self-assignment, which must leave the text intact.
            TCompactText& alias = target;
            target = alias;
            EXPECT_EQ(target, a);
        }
    }
}

TEST(CompactTextTest, ComparesAndPrintsAsText)
{
    const TCompactText text("IBM");
    EXPECT_TRUE(text == "IBM");
    EXPECT_TRUE(text == std::string("IBM"));
    EXPECT_FALSE(text == "IB");
    EXPECT_TRUE(text == TCompactText("IBM"));
    std::ostringstream out;
    out << TCompactText(std::string(20, 'z'));
    EXPECT_EQ(out.str(), std::string(20, 'z'));
}

} // namespace
