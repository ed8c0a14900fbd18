/*
 * Builds alert windows from small ini sections, feeds them text blocks through an offline
 * connection and compares the resulting lists, grids and menus with fixed expectations. Most tests
 * follow one path: the fixture writes the settings and configures the window, a block goes to the
 * connection, and the connection's listeners pass it to the windows, whose kind updates a list and
 * its grid. The fixture owns the connection, the exclude list and the windows, so windows made in
 * one test share all three. Two parameterised suites run one body over tables of display and color
 * lines. The last test needs no fixture and compares the demo settings with the table of kinds.
 */
#include "AlertWindowKinds.h"
#include "AlertWindowUnit.h"

#include "ConfiguredWindows.h"
#include "DebugLogRecorder.h"
#include "Errors.h"
#include "EventLoop.h"
#include "FakeMonotonicClock.h"
#include "IniFile.h"
#include "MainConnectionUnit.h"
#include "OfflineSession.h"
#include "SortedStringSet.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>

#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

// The tests that call ConfigureAlertWindow themselves pass this name, so they read the same
// section as windows made through m_windows.
const std::string Section = TConfiguredWindows::Section;

// GoogleTest builds a new fixture for each test, so alerts, excluded symbols and listeners do not
// carry over from one test to the next.
class AlertWindowTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no window is made from an
    // invalid m_windows.
    void SetUp() override { ASSERT_TRUE(m_windows.IsValid()); }

    void TearDown() override
    {
        // TearDown also runs after a failed ASSERT has left a test early. The application object
        // outlives the test, so a menu left open would be the active popup that the next test
        // finds.
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }

    // A window listening to the test's own session manager, configured from
    // a "Mevra.ini" holding the given lines in its section.
    TAlertForm& MakeWindow(const std::string& sectionLines) { return m_windows.Make(sectionLines); }

    // The first line of a block names the category and the line after it holds the fields, joined
    // by &. The call goes straight to the connection's alert path, so a test needs no login first.
    void Deliver(const std::string& block)
    {
        m_connection.DeliverAlertData(true, block, TMessageToServer {});
    }

    // Right-clicks the middle of the window, on whatever child lies there,
    // and answers the popup menu that opened, if any.
    static QWidget* RightClick(TAlertForm& window, QWidget** clicked = nullptr)
    {
        // childAt finds visible children only, so the window has to be on screen before the
        // lookup.
        window.show();
        QWidget* target = window.childAt(window.rect().center());
        // childAt gives null where no child covers the point; the window itself then takes the
        // click.
        if (!target)
            target = &window;
        if (clicked)
            *clicked = target;
        // The event needs the point twice, relative to the target and on the screen; both come
        // from the window's centre, so they mean the same spot.
        const QPoint local = target->mapFrom(&window, window.rect().center());
        QContextMenuEvent event(QContextMenuEvent::Mouse, local, target->mapToGlobal(local));
        // sendEvent returns after the handlers have run, and a child that ignores the event passes
        // it on to its parents. A menu opened without a loop of its own is therefore already
        // active on the next line; one run with exec() would block here, which is the case
        // MenuOfferedOn handles.
        QApplication::sendEvent(target, &event);
        QWidget* popup = QApplication::activePopupWidget();
        if (popup)
            popup->close();
        // Hidden again so that this window does not stay on screen while other windows are
        // clicked.
        window.hide();
        return popup;
    }

    // Right-clicks the widget and gives the name of the popup menu that
    // opened, if any; a menu run modally is closed as soon as it shows.
    static std::optional<QString> MenuOfferedOn(QWidget* target)
    {
        // Stays empty when no menu opened, which differs from an empty string: a menu without an
        // object name, such as the standard one of a Qt scroll bar, still counts as offered.
        std::optional<QString> offered;
        QTimer closer;
        closer.setInterval(10);
        // A modal menu runs its own event loop inside sendEvent, and this timer fires in that
        // loop. It repeats, so a tick that comes before the menu is up does no harm; the next one
        // closes it. Without the close, sendEvent would not return.
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                offered = popup->objectName();
                popup->close();
            }
        });
        closer.start();
        const QPoint local = target->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, local, target->mapToGlobal(local));
        QApplication::sendEvent(target, &event);
        // A menu that is not modal lets sendEvent return at once, before the timer had a loop to
        // fire in, so it is picked up here.
        if (QWidget* popup = QApplication::activePopupWidget()) {
            offered = popup->objectName();
            popup->close();
        }
        return offered;
    }

    // Has to come before m_windows, whose initialiser takes this connection and the address of
    // m_excluded; members are built in the order of declaration.
    TMainConnection m_connection { OfflineSessionEnvironment() };
    // The exclude list the quick-strike windows are given.
    TSortedStringSet m_excluded;
    // Destroyed before the session manager they listen to.
    TConfiguredWindows m_windows { m_connection, TAlertWindowServices { {}, {}, &m_excluded, {}, {} } };
};

// Uses the constructor alone, without ConfigureAlertWindow, to pin down what a window is before
// any setting is read: titled by its design, hidden, without a kind, yet with its one-second timer
// already running.
TEST_F(AlertWindowTest, NewWindowHasItsDesignUntilConfigured)
{
    TAlertForm window(m_connection);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("AlertForm"));
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.geometry(), QRect(36, 36, 385, 446));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(window.Kind(), nullptr);
    EXPECT_TRUE(window.ExpireBollingersTimer->isActive());
    EXPECT_EQ(window.ExpireBollingersTimer->interval(), 1000);
    EXPECT_EQ(window.ClearWindowMenuItem->text(), QStringLiteral("Clear Window"));
    EXPECT_EQ(window.FreezeAction->text(), QStringLiteral("Freeze"));
    EXPECT_EQ(window.SortNowAction->text(), QStringLiteral("Sort Now"));

    // Listening already, but without a kind: a block for its (empty)
    // subscription must not reach a grid that does not exist yet.
    Deliver("\r\nsymbol=A");
    EXPECT_EQ(window.Kind(), nullptr);
}

TEST_F(AlertWindowTest, ConfigureAlertWindowRejectsASecondConfiguration)
{
    // The first window made by m_windows has its settings in Mevra0.ini. The second call below
    // reads that same valid file, so bad settings cannot be the cause of the exception.
    TAlertForm& window = MakeWindow("display=symbol\r\n");
    EXPECT_THROW(
        ConfigureAlertWindow(window, TIniFile(m_windows.FilePath(QStringLiteral("Mevra0.ini"))), Section),
        EAssertionFailed);
    // The failed second call must leave the first configuration in place.
    EXPECT_STREQ(window.KindRow()->Name, "symbol");
}

TEST_F(AlertWindowTest, MissingSectionGivesAWhiteQuickStrikeWindowTitledAlerts)
{
    TAlertForm window(m_connection);
    // No file of this name is written, so every value checked below is a default: empty
    // subscription and suffix, and thus an empty window id, the quickstrike kind and the base
    // colour 0xFFFFFF.
    ConfigureAlertWindow(window, TIniFile(m_windows.FilePath(QStringLiteral("absent.ini"))), Section);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Alerts"));
    EXPECT_EQ(window.subscription, "");
    EXPECT_EQ(window.suffix, "");
    EXPECT_EQ(window.WindowId(), "");
    EXPECT_STREQ(window.KindRow()->Name, "quickstrike");
    ASSERT_NE(KindOf<TQuickStrikeKind>(window).quick_strike_grid, nullptr);
    EXPECT_EQ(KindOf<TQuickStrikeKind>(window).quick_strike_grid->BaseColor(), 0xFFFFFFu);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(AlertWindowTest, SectionKeysSetSubscriptionSuffixTitleAndWindowId)
{
    TAlertForm& window = MakeWindow("subscription=ABC\r\nsuffix=-2\r\ntitle=My Alerts\r\n");
    EXPECT_EQ(window.subscription, "ABC");
    EXPECT_EQ(window.suffix, "-2");
    // The id is the subscription followed directly by the suffix: "ABC" and "-2" give "ABC-2".
    EXPECT_EQ(window.WindowId(), "ABC-2");
    EXPECT_EQ(window.windowTitle(), QStringLiteral("My Alerts"));
}

// Absent grids and menus are given as "" and not as null, because the test builds a std::string
// from both fields, which a null pointer does not allow.
struct KindCase {
    const char* Line; // the "display" line of the section, as written in the file
    const char* Kind; // the name of the kind in the table of kinds
    const char* Grid; // objectName of the grid; empty for the layouts without one
    const char* Menu; // objectName of the context menu; empty for none
};

// GoogleTest finds this overload through the namespace of KindCase and uses it to name the failing
// row. Without it the report would show the raw bytes of the struct.
void PrintTo(const KindCase& c, std::ostream* os)
{
    *os << '"' << c.Line << '"';
}

// The parameter interface is added in a derived class, so the plain TEST_F tests on
// AlertWindowTest stay free of parameters.
class AlertWindowKindTest : public AlertWindowTest, public ::testing::WithParamInterface<KindCase> { };

// Takes one row through configuration, grid type, a right-click on the grid and a right-click on
// its scroll bar. KindAs gives null for a kind of another type, so the comparisons check both that
// the right type is there and that the others are not.
TEST_P(AlertWindowKindTest, DisplayPicksKindGridAndContextMenu)
{
    const KindCase& c = GetParam();
    TAlertForm& window = MakeWindow(std::string(c.Line) + "\r\n");
    EXPECT_STREQ(window.KindRow()->Name, c.Kind);

    // Made a std::string because == on the two character pointers would compare addresses, not
    // text.
    const std::string grid = c.Grid;
    EXPECT_EQ(window.KindAs<TQuickStrikeKind>() != nullptr, grid == "QuickStrikeGrid");
    EXPECT_EQ(window.KindAs<TSymbolOnlyKind>() != nullptr, grid == "SymbolOnlyGrid");
    // Two display values share this grid: pointslist and simplelist both lead to a TPointsListKind
    // and differ in name, menu and list handling.
    EXPECT_EQ(window.KindAs<TPointsListKind>() != nullptr, grid == "PointsTopListGrid");
    EXPECT_EQ(window.KindAs<TBollingerKind>() != nullptr, grid == "BollingerGrid");
    EXPECT_EQ(window.KindAs<TZandorSimpleListKind>() != nullptr, grid == "ZandorGrid");
    EXPECT_EQ(window.KindAs<TGrollaSimpleListKind>() != nullptr, grid == "GrollaGrid");
    EXPECT_EQ(window.KindAs<THalvikKind>() != nullptr, grid == "HalvikTopListFullGrid");

    // A right-click in the window, on the grid itself, offers
    // the kind's menu and nothing else.
    QWidget* clicked = nullptr;
    QWidget* offered = RightClick(window, &clicked);
    if (!grid.empty()) {
        QWidget* gridWidget = window.findChild<QWidget*>(QString::fromLatin1(c.Grid));
        ASSERT_NE(gridWidget, nullptr);
        // The widget under the pointer may be a child of the grid, such as the viewport of a
        // scroll area, so a descendant counts as well.
        EXPECT_TRUE(clicked == gridWidget || gridWidget->isAncestorOf(clicked));
    }
    const std::string menu = c.Menu;
    if (menu.empty()) {
        EXPECT_EQ(window.ContextMenu(), nullptr);
        EXPECT_EQ(offered, nullptr);
    } else {
        ASSERT_NE(offered, nullptr);
        EXPECT_EQ(offered->objectName().toStdString(), menu);
        // Compares the pointers, so a second menu that merely carries the same name would fail.
        EXPECT_EQ(offered, window.ContextMenu());
    }

    // The grid's scroll bar has no menu of its own either.
    if (auto* area = window.findChild<QAbstractScrollArea*>(QString::fromLatin1(c.Grid))) {
        window.show();
        // Goes through MenuOfferedOn because Qt's own scroll bar menu runs modally and would block
        // RightClick. The outcome has to match the rest of the window: no menu for pointslist, the
        // kind's menu for the others.
        const std::optional<QString> onScrollBar = MenuOfferedOn(area->verticalScrollBar());
        window.hide();
        if (menu.empty())
            EXPECT_FALSE(onScrollBar.has_value()) << onScrollBar.value_or(QString()).toStdString();
        else
            EXPECT_EQ(onScrollBar, QString::fromLatin1(c.Menu));
    }
}

// After one row for each keyword come the fallbacks. An empty value, a missing line, another case
// such as "Set" and a longer word such as "symbols" all give quickstrike, so the whole value has
// to match and not just its beginning.
INSTANTIATE_TEST_SUITE_P(Keywords, AlertWindowKindTest,
    ::testing::Values(KindCase { "display=set", "set", "BollingerGrid", "WindowMenu" },
        KindCase { "display=symbol", "symbol", "SymbolOnlyGrid", "ClearPopup" },
        KindCase { "display=pointslist", "pointslist", "PointsTopListGrid", "" },
        KindCase { "display=halvik", "halvik", "HalvikTopListFullGrid", "HalvikMenu" },
        KindCase { "display=zandor-simplelist", "zandor", "ZandorGrid", "WindowMenu" },
        KindCase { "display=grolla-simplelist", "grolla", "GrollaGrid", "WindowMenu" },
        KindCase { "display=simplelist", "simplelist", "PointsTopListGrid", "ClearPopup" },
        KindCase { "display=", "quickstrike", "QuickStrikeGrid", "ClearPopup" },
        KindCase { "", "quickstrike", "QuickStrikeGrid", "ClearPopup" },
        // The comparison is case-sensitive; the file reader trims blanks.
        KindCase { "display=Set", "quickstrike", "QuickStrikeGrid", "ClearPopup" },
        KindCase { "display=SET", "quickstrike", "QuickStrikeGrid", "ClearPopup" },
        KindCase { "display =  set  ", "set", "BollingerGrid", "WindowMenu" },
        KindCase { "display=symbols", "quickstrike", "QuickStrikeGrid", "ClearPopup" }));

struct ColorCase {
    const char* Line;
    TColor Expected;
};

void PrintTo(const ColorCase& c, std::ostream* os)
{
    *os << '"' << c.Line << '"';
}

class AlertWindowColorTest : public AlertWindowTest, public ::testing::WithParamInterface<ColorCase> { };

// Builds five windows from each color line, one for each kind of grid examined here, since each
// kind passes the colour to a grid class of its own.
TEST_P(AlertWindowColorTest, ColorBecomesTheGridsBaseColor)
{
    const ColorCase& c = GetParam();
    TAlertForm& quickStrike = MakeWindow(std::string(c.Line) + "\r\n");
    ASSERT_NE(KindOf<TQuickStrikeKind>(quickStrike).quick_strike_grid, nullptr);
    EXPECT_EQ(KindOf<TQuickStrikeKind>(quickStrike).quick_strike_grid->BaseColor(), c.Expected);
    TAlertForm& symbol = MakeWindow(std::string(c.Line) + "\r\ndisplay=symbol\r\n");
    EXPECT_EQ(KindOf<TSymbolOnlyKind>(symbol).symbol_grid->BaseColor(), c.Expected);
    TAlertForm& points = MakeWindow(std::string(c.Line) + "\r\ndisplay=pointslist\r\n");
    EXPECT_EQ(KindOf<TPointsListKind>(points).points_grid->BaseColor(), c.Expected);
    TAlertForm& zandor = MakeWindow(std::string(c.Line) + "\r\ndisplay=zandor-simplelist\r\n");
    EXPECT_EQ(KindOf<TZandorSimpleListKind>(zandor).zandor_grid->BaseColor(), c.Expected);
    TAlertForm& grolla = MakeWindow(std::string(c.Line) + "\r\ndisplay=grolla-simplelist\r\n");
    EXPECT_EQ(KindOf<TGrollaSimpleListKind>(grolla).grolla_grid->BaseColor(), c.Expected);
}

// The same number may be written in decimal or in hex after $ or 0x: 255, $0000FF and 0x0000FF
// agree, and 16711680 is 255 * 65536, which is 0xFF0000. Text that is no number, an empty value
// and a missing key all give 0xFFFFFF.
INSTANTIATE_TEST_SUITE_P(Values, AlertWindowColorTest,
    ::testing::Values(ColorCase { "color=255", 0x0000FF }, ColorCase { "color=$0000FF", 0x0000FF },
        ColorCase { "color=0x0000FF", 0x0000FF }, ColorCase { "color=16711680", 0xFF0000 },
        ColorCase { "color=red", 0xFFFFFF }, ColorCase { "color=", 0xFFFFFF }, ColorCase { "", 0xFFFFFF }));

// Reduces a list to its symbols in list order, which is newest first, so a failed comparison
// prints readable names.
std::vector<std::string> Symbols(const TQuickStrikeEntries& entries)
{
    std::vector<std::string> symbols;
    for (const TQuickStrikeEntry& entry : entries)
        symbols.push_back(entry.symbol);
    return symbols;
}

TEST_F(AlertWindowTest, BlocksReachOnlyTheWindowOfTheirExactCategory)
{
    TAlertForm& abc = MakeWindow("subscription=ABC\r\n");
    TAlertForm& unnamed = MakeWindow("");

    // Only this one of the first three blocks matches "ABC": the category is compared with its
    // case and its trailing blank, so "abc" and "ABC " reach neither window.
    Deliver("ABC\r\nsymbol=A1");
    Deliver("abc\r\nsymbol=A2");
    Deliver("ABC \r\nsymbol=A3");
    // An empty category line belongs to the window without a subscription.
    Deliver("\r\nsymbol=E1");
    // Empty category and no fields: the window still adds a row, with an empty symbol.
    Deliver("\r\n");
    // Only the line right after the category is read, so IGNORED and "more" leave no trace.
    Deliver("ABC\r\nsymbol=A4&last=1.5\r\nsymbol=IGNORED&last=9\r\nmore");
    // A block without any line break is a category alone and adds a row with an empty symbol. From
    // newest to oldest the list is then "", A4, A1.
    Deliver("ABC");

    EXPECT_EQ(Symbols(KindOf<TQuickStrikeKind>(abc).quick_strike_entries),
        (std::vector<std::string> { "", "A4", "A1" }));
    EXPECT_DOUBLE_EQ(KindOf<TQuickStrikeKind>(abc).quick_strike_entries[1].last, 1.5);
    EXPECT_EQ(Symbols(KindOf<TQuickStrikeKind>(abc).quick_strike_grid->Entries()),
        Symbols(KindOf<TQuickStrikeKind>(abc).quick_strike_entries));
    EXPECT_EQ(Symbols(KindOf<TQuickStrikeKind>(unnamed).quick_strike_entries),
        (std::vector<std::string> { "", "E1" }));
}

TEST_F(AlertWindowTest, WindowsOfOneCategoryTakeEachBlockInRegistrationOrder)
{
    TAlertForm& first = MakeWindow("subscription=ABC\r\n");
    std::vector<std::pair<int, int>> seen;
    // Registered between the two windows, so it runs after the first has taken the block and
    // before the second has: counts 1 and 0. m_windows[1] does not exist yet at this point; it is
    // looked up only when a block arrives, so nothing may be delivered before the second window is
    // made.
    m_connection.AddAlertListener([&](const std::string&) {
        seen.emplace_back(m_windows[0].Kind()->ListedCount(), m_windows[1].Kind()->ListedCount());
    });
    TAlertForm& second = MakeWindow("subscription=ABC\r\ndisplay=symbol\r\n");

    Deliver("ABC\r\nsymbol=X");

    EXPECT_EQ(seen, (std::vector<std::pair<int, int>> { { 1, 0 } }));
    EXPECT_EQ(
        Symbols(KindOf<TQuickStrikeKind>(first).quick_strike_entries), std::vector<std::string> { "X" });
    EXPECT_EQ(Symbols(KindOf<TSymbolOnlyKind>(second).symbol_entries), std::vector<std::string> { "X" });
}

TEST_F(AlertWindowTest, EachKindRunsItsOwnListMaintenance)
{
    TAlertForm& points = MakeWindow("subscription=P\r\ndisplay=pointslist\r\n");
    TAlertForm& simple = MakeWindow("subscription=S\r\ndisplay=simplelist\r\n");

    // A pointslist block carries a whole list in numbered fields. The first block gives the two
    // rows A and B, the second replaces them with C alone, which leaves a count of 1.
    Deliver("P\r\nsymbol0=A&last0=1&change0=2&symbol1=B&last1=3&change1=4");
    Deliver("P\r\nsymbol0=C&last0=1&change0=2");
    // A simplelist block carries one alert in fields without numbers, and each goes to the front:
    // B, then A. The entry type is the same as for pointslist, only the upkeep differs.
    Deliver("S\r\nsymbol=A&last=1&change=2");
    Deliver("S\r\nsymbol=B");

    ASSERT_EQ(KindOf<TPointsListKind>(points).points_entries.Count(), 1);
    EXPECT_EQ(KindOf<TPointsListKind>(points).points_entries[0].symbol, "C");
    EXPECT_EQ(KindOf<TPointsListKind>(points).points_grid->Entries().Count(), 1);
    ASSERT_EQ(KindOf<TPointsListKind>(simple).points_entries.Count(), 2);
    EXPECT_EQ(KindOf<TPointsListKind>(simple).points_entries[0].symbol, "B");
    EXPECT_EQ(KindOf<TPointsListKind>(simple).points_entries[1].symbol, "A");
    EXPECT_EQ(KindOf<TPointsListKind>(simple).points_grid->Entries().Count(), 2);
}

TEST_F(AlertWindowTest, ExcludedSymbolsAreDroppedOnlyByQuickStrikeWindows)
{
    // The windows hold the address of this set, so a symbol added after m_windows was built still
    // counts.
    m_excluded.Add("XYZ");
    TAlertForm& quickStrike = MakeWindow("subscription=Q\r\n");
    TAlertForm& symbol = MakeWindow("subscription=Q\r\ndisplay=symbol\r\n");

    // Dropped although the list says XYZ: exclusion ignores case.
    Deliver("Q\r\nsymbol=xyz");
    Deliver("Q\r\nsymbol=XYZ");
    // %20 decodes to a trailing blank, and "XYZ " is not the excluded "XYZ", so this one passes.
    // The symbol window, which does not consult the list, keeps all three.
    Deliver("Q\r\nsymbol=XYZ%20");

    EXPECT_EQ(Symbols(KindOf<TQuickStrikeKind>(quickStrike).quick_strike_entries),
        std::vector<std::string> { "XYZ " });
    EXPECT_EQ(Symbols(KindOf<TQuickStrikeKind>(quickStrike).quick_strike_grid->Entries()),
        std::vector<std::string> { "XYZ " });
    EXPECT_EQ(Symbols(KindOf<TSymbolOnlyKind>(symbol).symbol_entries),
        (std::vector<std::string> { "XYZ ", "XYZ", "xyz" }));
}

TEST_F(AlertWindowTest, SimpleListWindowsKeepEveryAlertAndOfferNoClear)
{
    TAlertForm& grolla = MakeWindow("subscription=L\r\ndisplay=grolla-simplelist\r\n");
    TAlertForm& zandor = MakeWindow("subscription=L\r\ndisplay=zandor-simplelist\r\n");
    // %3A decodes to a colon, giving the time 09:30. The percentage comes from last and
    // prev_close, (10.5 - 10) / 10 * 100 = 5, and not from the change field.
    Deliver("L\r\ntime=09%3A30&symbol=A&last=10.5&prev_close=10&count=3&volume=100&change=1&rank=0.5");
    Deliver("L\r\nsymbol=B");

    ASSERT_EQ(KindOf<TGrollaSimpleListKind>(grolla).grolla_entries.Count(), 2);
    // The newer alert is at index 0, so the fully filled one from the first block is read at index
    // 1.
    EXPECT_EQ(KindOf<TGrollaSimpleListKind>(grolla).grolla_entries[0].symbol, "B");
    EXPECT_EQ(KindOf<TGrollaSimpleListKind>(grolla).grolla_entries[1].time, "09:30");
    EXPECT_DOUBLE_EQ(KindOf<TGrollaSimpleListKind>(grolla).grolla_entries[1].percent_change(), 5);
    EXPECT_EQ(KindOf<TGrollaSimpleListKind>(grolla).grolla_grid->Entries().Count(), 2);
    ASSERT_EQ(KindOf<TZandorSimpleListKind>(zandor).zandor_entries.Count(), 2);
    EXPECT_EQ(KindOf<TZandorSimpleListKind>(zandor).zandor_entries[1].rank, 0.5);
    EXPECT_EQ(KindOf<TZandorSimpleListKind>(zandor).zandor_grid->Entries().Count(), 2);

    // Calling the operation directly leaves both lists at 2 entries, so the lack of a Clear item
    // in the menu is not the only thing that protects them.
    grolla.ClearWindow();
    zandor.ClearWindow();
    EXPECT_EQ(KindOf<TGrollaSimpleListKind>(grolla).grolla_entries.Count(), 2);
    EXPECT_EQ(KindOf<TZandorSimpleListKind>(zandor).zandor_entries.Count(), 2);
}

std::vector<std::string> Symbols(const TBollingerEntries& entries)
{
    std::vector<std::string> symbols;
    for (const TBollingerEntry& entry : entries)
        symbols.push_back(entry.symbol);
    return symbols;
}

TEST_F(AlertWindowTest, BollingerWindowsTakeTheExtraHeaderAndExpireOnTheirClock)
{
    TAlertForm& plain = MakeWindow("subscription=B\r\ndisplay=set\r\nextra=\r\n");
    TAlertForm& window = MakeWindow("subscription=B\r\ndisplay=set\r\nextra=Dist %\r\ncolor=255\r\n");
    // An empty extra value counts as none and gives the header BBand.
    EXPECT_EQ(KindOf<TBollingerKind>(plain).bollinger_grid->ExtraHeader(), QStringLiteral("BBand"));
    EXPECT_EQ(KindOf<TBollingerKind>(window).bollinger_grid->ExtraHeader(), QStringLiteral("Dist %"));
    FakeMonotonicClock clock;
    // The fake clock goes in before the first delivery, so the entries are stamped with the same
    // clock that later measures their age.
    window.MonotonicNow = clock.Function();
    plain.MonotonicNow = clock.Function();

    Deliver("B\r\nsymbol=A&action=add&dist_from_bb=1");
    clock.AdvanceSeconds(60);
    Deliver("B\r\nsymbol=C&action=add&dist_from_bb=2");
    EXPECT_EQ(
        Symbols(KindOf<TBollingerKind>(window).bollinger_entries), (std::vector<std::string> { "C", "A" }));
    // Looked up in lower case on purpose: the set of symbols ignores case.
    EXPECT_TRUE(KindOf<TBollingerKind>(window).bollinger_symbols.Contains("a"));

    // A is now 60 + 59.999 = 119.999 seconds old and has to stay.
    clock.AdvanceMs(59'999);
    window.ExpireBollingersTimerTimer();
    EXPECT_EQ(Symbols(KindOf<TBollingerKind>(window).bollinger_grid->Entries()),
        (std::vector<std::string> { "C", "A" }));
    // At exactly 120 seconds A goes, while C, which came 60 seconds later, stays. The tick is
    // called by hand; no event loop has run so far, so the real timer has not interfered.
    clock.AdvanceMs(1);
    window.ExpireBollingersTimerTimer();
    EXPECT_EQ(Symbols(KindOf<TBollingerKind>(window).bollinger_entries), std::vector<std::string> { "C" });
    EXPECT_EQ(
        Symbols(KindOf<TBollingerKind>(window).bollinger_grid->Entries()), std::vector<std::string> { "C" });
    // The symbol set has to shrink together with the list, or A would still count as listed.
    EXPECT_FALSE(KindOf<TBollingerKind>(window).bollinger_symbols.Contains("A"));

    // The timer itself drives the expiry.
    clock.AdvanceSeconds(60);
    // C reaches 120 seconds with the last advance, and in this window, which had no tick by hand,
    // A is still listed too. The timer runs on real time at one tick a second, so 3000 ms leaves
    // room for more than one tick.
    ASSERT_TRUE(
        RunEventLoopUntil([&] { return KindOf<TBollingerKind>(plain).bollinger_entries.empty(); }, 3000));
    ASSERT_TRUE(
        RunEventLoopUntil([&] { return KindOf<TBollingerKind>(window).bollinger_entries.empty(); }, 3000));
    EXPECT_TRUE(KindOf<TBollingerKind>(window).bollinger_grid->Entries().empty());
}

TEST_F(AlertWindowTest, AFailingTickIsWrittenToTheDebugWindow)
{
    TAlertForm& window = MakeWindow("subscription=B\r\ndisplay=set\r\n");
    // The return type has to be spelled out: a lambda that only throws would be deduced to return
    // void and would not fit the clock's signature.
    window.MonotonicNow = []() -> std::int64_t { throw Exception("clock gone"); };
    DebugLogRecorder log;
    window.ExpireBollingersTimerTimer();
    // Nor may an error that is no std::exception escape into the event loop.
    window.MonotonicNow = []() -> std::int64_t { throw 0; };
    EXPECT_NO_THROW(window.ExpireBollingersTimerTimer());
    // One line for each failed tick, in order. The int has no text of its own, so the log names
    // its type instead.
    EXPECT_EQ(log.Lines(),
        (std::vector<std::string> { "Class=Exception, Message=clock gone, Location=AlertWindowUnit, "
                                    "TAlertForm.ExpireBollingersTimerTimer",
            "Class=int, Message=an error of type int, which carries no message, Location=AlertWindowUnit, "
            "TAlertForm.ExpireBollingersTimerTimer" }));
}

TEST_F(AlertWindowTest, ClearWindowEmptiesOnlyTheRollingLists)
{
    TAlertForm& quickStrike = MakeWindow("subscription=A\r\n");
    TAlertForm& symbol = MakeWindow("subscription=A\r\ndisplay=symbol\r\n");
    TAlertForm& simple = MakeWindow("subscription=A\r\ndisplay=simplelist\r\n");
    TAlertForm& points = MakeWindow("subscription=A\r\ndisplay=pointslist\r\n");
    // Each block has both symbol and symbol0, so one delivery feeds all four windows. The rolling
    // lists grow by a row each time, while pointslist replaces its list and ends with the single
    // row P.
    for (int i = 0; i < 5; ++i)
        Deliver("A\r\nsymbol=S" + std::to_string(i) + "&symbol0=P&last0=1&change0=2");

    // The menu item is how the user clears; PointsList offers none, so it is
    // cleared through the operation itself.
    quickStrike.ClearWindowMenuItem->trigger();
    symbol.ClearWindowMenuItem->trigger();
    simple.ClearWindowMenuItem->trigger();
    points.ClearWindow();

    EXPECT_TRUE(KindOf<TQuickStrikeKind>(quickStrike).quick_strike_entries.empty());
    EXPECT_TRUE(KindOf<TQuickStrikeKind>(quickStrike).quick_strike_grid->Entries().empty());
    EXPECT_TRUE(KindOf<TSymbolOnlyKind>(symbol).symbol_entries.empty());
    EXPECT_TRUE(KindOf<TSymbolOnlyKind>(symbol).symbol_grid->Entries().empty());
    // -1 stands for no newest cell; an index kept from before the clear would point at a row that
    // is gone.
    EXPECT_EQ(KindOf<TSymbolOnlyKind>(symbol).symbol_grid->NewestCell(), -1);
    EXPECT_TRUE(KindOf<TPointsListKind>(simple).points_entries.empty());
    EXPECT_TRUE(KindOf<TPointsListKind>(simple).points_grid->Entries().empty());
    EXPECT_EQ(KindOf<TPointsListKind>(points).points_entries.Count(), 1);
    EXPECT_EQ(KindOf<TPointsListKind>(points).points_grid->Entries().Count(), 1);
}

TEST_F(AlertWindowTest, ClearWindowDoesNotPassAnEmptyListAgain)
{
    TAlertForm& window = MakeWindow("");
    // The grid holds rows the window's (empty) list does not: were the empty
    // list passed again, they would be gone.
    TQuickStrikeEntry entry;
    entry.symbol = "GRID";
    TQuickStrikeEntries shown;
    shown.PushFront(entry);
    KindOf<TQuickStrikeKind>(window).quick_strike_grid->SetEntries(shown);

    window.ClearWindow();

    EXPECT_EQ(KindOf<TQuickStrikeKind>(window).quick_strike_grid->Entries().Count(), 1);
}

TEST_F(AlertWindowTest, ClosingHidesAndTheWindowKeepsTakingAlerts)
{
    TAlertForm& window = MakeWindow("subscription=A\r\n");
    window.show();
    ASSERT_TRUE(window.isVisible());

    window.close();

    EXPECT_FALSE(window.isVisible());
    // Were this attribute set, closing would delete the window and the reference used below would
    // dangle.
    EXPECT_FALSE(window.testAttribute(Qt::WA_DeleteOnClose));
    Deliver("A\r\nsymbol=S");
    EXPECT_EQ(KindOf<TQuickStrikeKind>(window).quick_strike_entries.Count(), 1);
}

// The demo shows a window of every kind: a kind added to the table of kinds
// without a demo window fails here.
TEST(DemoConfigurationTest, HasAWindowOfEveryKind)
{
    const TIniFile ini(QStringLiteral(RAVELLE_DEMO_INI));
    // The default of 0 keeps a missing or unreadable file from passing: no section is read, the
    // set stays empty and each kind is reported.
    const int count = ini.ReadInteger("General", "window count", 0);
    // A set, so several demo windows of one kind still count as 1.
    std::set<std::string> shown;
    // Sections are numbered from 0. One without a display key counts as a quickstrike window, as
    // it does in the program's own lookup.
    for (int i = 0; i < count; ++i)
        shown.insert(
            AlertWindowKindOfDisplay(ini.ReadString("Alert Window " + std::to_string(i), "display", ""))
                .Name);
    for (const TAlertWindowKindRow& kind : AlertWindowKinds())
        EXPECT_EQ(shown.count(kind.Name), 1u) << kind.Name;
}

} // namespace
