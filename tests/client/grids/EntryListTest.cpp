#include "EntryList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using TList = TEntryList<std::string>;

std::vector<std::string> Items(const TList& list)
{
    return std::vector<std::string>(list.begin(), list.end());
}

std::vector<std::string> V(std::initializer_list<const char*> items)
{
    return std::vector<std::string>(items.begin(), items.end());
}

TEST(EntryListTest, PushFrontKeepsNewestFirstUpToTheCap)
{
    TList list;
    EXPECT_TRUE(list.empty());
    for (const char* item : { "a", "b", "c", "d" })
        list.PushFront(item, 3);
    EXPECT_EQ(Items(list), V({ "d", "c", "b" }));
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], "d");
    EXPECT_EQ(list.back(), "b");
}

TEST(EntryListTest, SnapshotsNeverSeeLaterChanges)
{
    TList window;
    window.PushFront("a", 3);
    window.PushFront("b", 3);
    const TList grid = window; // what a grid keeps
    window.PushFront("c", 3);
    window.PushFront("d", 3); // "a" falls off the window's list only
    EXPECT_EQ(Items(grid), V({ "b", "a" }));
    EXPECT_EQ(Items(window), V({ "d", "c", "b" }));

    window.Clear();
    window.PushFront("e", 3);
    EXPECT_EQ(Items(grid), V({ "b", "a" }));
    EXPECT_EQ(Items(window), V({ "e" }));
}

TEST(EntryListTest, DivergingCopiesOfCopiesStayApart)
{
    TList first;
    first.PushBack("x");
    TList second = first;
    TList third = second;
    first.PushBack("1");
    second.PushBack("2"); // no longer at the tip of the shared storage
    third.PushFront("3");
    const TList fourth = second;
    second.PushBack("22");
    EXPECT_EQ(Items(first), V({ "x", "1" }));
    EXPECT_EQ(Items(second), V({ "x", "2", "22" }));
    EXPECT_EQ(Items(third), V({ "3", "x" }));
    EXPECT_EQ(Items(fourth), V({ "x", "2" }));
}

TEST(EntryListTest, InPlaceChangesCopyOnWrite)
{
    TList list(V({ "a", "b", "c" }));
    const TList snapshot = list;
    list.Set(1, "B");
    list.Insert(0, "start");
    list.Erase(3);
    EXPECT_EQ(Items(list), V({ "start", "a", "B" }));
    EXPECT_EQ(Items(snapshot), V({ "a", "b", "c" }));
}

TEST(EntryListTest, MixedPushesKeepLogicalOrder)
{
    TList list;
    list.PushBack("b");
    list.PushFront("a");
    list.PushBack("c");
    EXPECT_EQ(Items(list), V({ "a", "b", "c" }));
}

TEST(EntryListTest, LongRunAgainstAVectorModel)
{
    // Many pushes with snapshots taken and dropped along the way exercise
    // compaction; every snapshot must still match its model.
    TList list;
    std::vector<std::string> model;
    std::vector<std::pair<TList, std::vector<std::string>>> snapshots;
    for (int i = 0; i < 5000; ++i) {
        list.PushFront(std::to_string(i), 100);
        model.insert(model.begin(), std::to_string(i));
        if (model.size() > 100)
            model.pop_back();
        if (i % 37 == 0)
            snapshots.emplace_back(list, model);
        if (snapshots.size() > 5)
            snapshots.erase(snapshots.begin());
        if (i == 2500) {
            list.Clear();
            model.clear();
        }
    }
    EXPECT_EQ(Items(list), model);
    for (const auto& [snapshot, expected] : snapshots)
        EXPECT_EQ(Items(snapshot), expected);
}

TEST(EntryListTest, AtTheCapEveryPushStaysAPushThroughCompaction)
{
    // A list at its cap compacts its storage now and then; to the snapshots
    // taken before, what follows is still that list with entries pushed.
    TList list;
    list.PushFront("0", 100);
    const TList early = list;
    for (int i = 1; i < 5000; ++i) {
        const TList before = list;
        list.PushFront(std::to_string(i), 100);
        ASSERT_EQ(list.PushedFrontSince(before), 1u) << i;
        ASSERT_FALSE(before.PushedFrontSince(list)) << i;
        if (i == 150) {
            EXPECT_EQ(list.PushedFrontSince(early), 150u);
        }
    }
    EXPECT_EQ(list.PushedFrontSince(early), 4999u);
}

TEST(EntryListTest, CopiesLeftInCompactedStorageGoTheirOwnWay)
{
    TList window;
    for (int i = 0; i < 40; ++i)
        window.PushFront(std::to_string(i), 10);
    const TList grid = window;
    // Enough pushes that the window's list moves to storage of its own.
    for (int i = 0; i < 40; ++i)
        window.PushFront("w" + std::to_string(i), 10);
    ASSERT_EQ(window.PushedFrontSince(grid), 40u);

    // A copy pushing from the old storage is no continuation of the window's list.
    TList stray = grid;
    stray.PushFront("stray", 10);
    EXPECT_FALSE(window.PushedFrontSince(stray));
    EXPECT_FALSE(stray.PushedFrontSince(window));
    EXPECT_EQ(Items(stray).front(), "stray");

    // Nor is a list whose entry changed in place.
    TList changed = window;
    window = TList();
    changed.Set(0, "changed");
    EXPECT_FALSE(changed.PushedFrontSince(grid));
}

TEST(EntryListTest, SameAsHoldsOnlyForTheSameSnapshot)
{
    TList list;
    EXPECT_TRUE(list.SameAs(TList(V({}))));
    list.PushFront("a", 3);
    const TList copy = list;
    EXPECT_TRUE(list.SameAs(copy));
    list.PushFront("b", 3);
    EXPECT_FALSE(list.SameAs(copy));
    EXPECT_FALSE(TList(V({ "a" })).SameAs(copy));
}

TEST(EntryListTest, ReferencesIntoASnapshotSurviveGrowthOfTheOriginal)
{
    TList window;
    window.PushFront("kept", 1000);
    const TList grid = window;
    const std::string& held = grid[0];
    for (int i = 0; i < 10000; ++i)
        window.PushFront(std::to_string(i), 1000);
    EXPECT_EQ(held, "kept");
}

TEST(EntryListTest, OutOfRangeIndexIsAnAssertion)
{
    TList list(V({ "a" }));
    EXPECT_THROW(list[1], EAssertionFailed);
    EXPECT_THROW(list.PushFront("b", 0), EAssertionFailed);
}

} // namespace
