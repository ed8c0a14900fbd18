/*
 * Tests how a window rectangle is moved onto the available screen areas and how placements travel
 * through the settings store. The position test is a pure calculation, while the fixture tests
 * share one settings location and start each time without its file. Several of them go round the
 * store and read or change the raw settings, to pin down the stored keys and value types as well
 * as what the store reads back.
 */
#include "WindowPlacement.h"
#include "PlacementStore.h"
#include "TemporaryConfigHome.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>

namespace {
// Gives raw access to the settings behind the store, so a test can plant values the store would
// not write itself and see the exact type it saved.
QSettings StoredSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Corvane"),
        QStringLiteral("Ravelle Alerts"));
}

TEST(FullyVisiblePositionTest, MovesOntoTheAreaTheWindowMostlyCoversOrTheNearest)
{
    // The second area is shorter and spans x from 1000 to 1799. A window 100 wide beyond the right
    // edge thus ends at 1800 - 100 = 1700, and one 100 high below it at 600 - 100 = 500. The
    // window at x 950 has 50 columns on the first area and 150 on the second, so it moves to 1000.
    const QList<QRect> areas = { QRect(0, 0, 1000, 800), QRect(1000, 0, 800, 600) };
    const struct {
        const char* name;
        QRect window;
        QPoint expected;
    } cases[] = {
        { "inside", QRect(100, 100, 200, 100), QPoint(100, 100) },
        { "mostly on the second, left edge before it", QRect(950, 100, 200, 100), QPoint(1000, 100) },
        { "below the bottom", QRect(100, 750, 200, 100), QPoint(100, 700) },
        { "before every area", QRect(-500, -500, 100, 100), QPoint(0, 0) },
        { "beyond the right", QRect(3000, 100, 100, 100), QPoint(1700, 100) },
        { "below the shorter area", QRect(1500, 650, 100, 100), QPoint(1500, 500) },
        { "larger than the area", QRect(50, 50, 1200, 900), QPoint(0, 0) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FullyVisiblePosition(c.window, areas), c.expected) << c.name;
}

class PlacementStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TemporaryConfigHome::Use(); }
    void SetUp() override { QFile::remove(TPlacementStore().Location()); }
};

TEST_F(PlacementStoreTest, IntegersReadFromNumbersOrDecimalText)
{
    TPlacementStore store;
    const QString section = QStringLiteral("Test");
    const struct {
        QVariant stored;
        int integer;
        bool flag;
    } cases[] = {
        { QStringLiteral("42"), 42, true },
        { QStringLiteral("-7"), -7, true },
        { QStringLiteral("0"), 0, false },
        { 12, 12, true },
        { QStringLiteral("4x2"), -1, true },
        { QStringLiteral(""), -1, true },
        { QStringLiteral("yes"), -1, true },
        { QStringLiteral("99999999999"), -1, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        StoredSettings().setValue(section + QStringLiteral("/Value"), c.stored);
        // The store is opened after the value was planted. Text that is no integer, or too large
        // for an int, gives the default: -1 for the number and true for the flag, so only a real
        // zero reads as false.
        TPlacementStore fresh;
        EXPECT_EQ(fresh.ReadInteger(section, QStringLiteral("Value"), -1), c.integer);
        EXPECT_EQ(fresh.ReadBool(section, QStringLiteral("Value"), true), c.flag);
    }
    EXPECT_EQ(store.ReadInteger(section, QStringLiteral("Missing"), 485), 485);
}

TEST_F(PlacementStoreTest, IntegerKeepsTheTextTypeItAlreadyHas)
{
    {
        TPlacementStore store;
        const QString section = QStringLiteral("Test");
        store.WriteString(section, QStringLiteral("Left"), QStringLiteral("5"));
        // Left already holds text, so 7 is saved as the text "7"; Top has no earlier value and is
        // saved as a number.
        store.WriteInteger(section, QStringLiteral("Left"), 7);
        store.WriteInteger(section, QStringLiteral("Top"), 9);
    }
    QSettings stored = StoredSettings();
    EXPECT_EQ(stored.value(QStringLiteral("Test/Left")), QVariant(QStringLiteral("7")));
    EXPECT_EQ(stored.value(QStringLiteral("Test/Top")), QVariant(9));
}

TEST_F(PlacementStoreTest, WindowIdNeverLeavesItsSection)
{
    EXPECT_EQ(TPlacementStore::WindowSection("ABC-2"), QStringLiteral("Window:ABC-2"));
    // A slash separates groups in a QSettings key, so it has to be escaped. The percent sign is
    // escaped too, which keeps an id that contains "%2F" literally apart from one with a slash.
    const QString section = TPlacementStore::WindowSection("a/b\\c%d");
    EXPECT_EQ(section, QStringLiteral("Window:a%2Fb%5Cc%25d"));
    {
        TPlacementStore store;
        store.WriteInteger(section, QStringLiteral("Width"), 5);
        store.WriteInteger(TPlacementStore::WindowSection("a"), QStringLiteral("Width"), 6);
    }
    QSettings stored = StoredSettings();
    // An unescaped slash would have nested the first section inside "Window:a" instead of listing
    // two groups side by side.
    EXPECT_EQ(stored.childGroups(), QStringList({ QStringLiteral("Window:a"), section }));
    EXPECT_EQ(TPlacementStore().ReadInteger(section, QStringLiteral("Width"), 0), 5);
}
TEST_F(PlacementStoreTest, WindowPlacementRoundTripsAndFillsGapsFromTheCurrentOne)
{
    const TWindowPlacement current { QRect(1, 2, 30, 40), 0, false };
    {
        TPlacementStore store;
        EXPECT_EQ(ReadWindowPlacement(store, "Q/1", current).Normal, current.Normal);
        WriteWindowPlacement(store, "Q/1", TWindowPlacement { QRect(-5, 6, 700, 80), 2, true });
    }
    // With only the height gone, 40 comes from the current placement and the other values from the
    // store, including the negative left edge, which reading does not correct.
    StoredSettings().remove(QStringLiteral("Window:Q%2F1/Height"));
    const TWindowPlacement read = ReadWindowPlacement(TPlacementStore(), "Q/1", current);
    EXPECT_EQ(read.Normal, QRect(-5, 6, 700, 40));
    EXPECT_EQ(read.State, 2);
    EXPECT_TRUE(read.Visible);
}
} // namespace
