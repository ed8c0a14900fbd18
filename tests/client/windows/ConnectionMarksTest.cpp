// Alert windows show the session's state in their client area: a strip and
// shaded rows while it is not working, a gap line in history lists after a
// reconnect, a whole list marked until its first list after it, and the time
// of the last alert. Driven by a real session manager over the fake
// transport, moved through login, drop, reconnect, refusal and stall.
#include "ConnectionMarks.h"
#include "AlertGrid.h"
#include "AlertWindowUnit.h"
#include "ConfiguredWindows.h"
#include "FakeMonotonicClock.h"
#include "GridRender.h"
#include "HoldStillChoice.h"
#include "ScriptedSession.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QWindow>

#include <map>
#include <string>
#include <utility>

namespace {

// Expected pixels at the top of the window: amber for a dropped connection, red for a refusal.
const QColor StripAmber(255, 196, 0);
const QColor StripRed(190, 30, 30);

class ConnectionMarksTest : public ::testing::Test {
protected:
    // Backs the remembered menu choices with m_choices, so a test can preset a choice or read what
    // a window stored. Both functions capture the fixture and touch the map only when called.
    TAlertWindowServices Services()
    {
        TAlertWindowServices services;
        services.ReadWindowChoice = [this](const std::string& id, const char* key, bool defaultValue) {
            // find and not [], which would insert false for an unknown key and hide the caller's
            // default.
            const auto found = m_choices.find({ id, key });
            return found == m_choices.end() ? defaultValue : found->second;
        };
        services.WriteWindowChoice = [this](const std::string& id, const char* key, bool value) {
            m_choices[{ id, key }] = value;
        };
        return services;
    }

    // The subscription is the category that Alert delivers to. An empty display gives the
    // quickstrike kind, which keeps a history.
    TAlertForm& Make(const std::string& display)
    {
        TAlertForm& window
            = m_windows.Make("subscription=MOVERS\r\ntitle=Movers\r\ndisplay=" + display + "\r\n");
        // A fixed size keeps the pixel areas and pointer positions used below valid.
        window.resize(400, 240);
        return window;
    }
    static TConnectionStrip& Strip(const TAlertForm& window) { return window.ConnectionMarks()->Strip(); }
    static TAlertGrid& Grid(const TAlertForm& window) { return window.Kind()->Grid(); }
    static QImage Render(TAlertForm& window)
    {
        window.show();
        // Layout and painting wait for events, so they have to be processed before the picture is
        // taken.
        QApplication::processEvents();
        return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    void Alert(const char* symbol) { m_session.DeliverAlert("MOVERS", std::string("symbol=") + symbol); }

    // Declared before m_windows and so destroyed after it, since the windows' services refer to
    // this map.
    std::map<std::pair<std::string, std::string>, bool> m_choices;
    TScriptedSession m_session;
    TConfiguredWindows m_windows { m_session.Connection(), Services() };
};

TEST_F(ConnectionMarksTest, AHistoryListIsMarkedWhileDownAndGetsAGapLineAfterTheReconnect)
{
    TAlertForm& window = Make("");
    EXPECT_EQ(Strip(window).Text(), QStringLiteral("Not logged in"));
    EXPECT_TRUE(Grid(window).Stale());

    m_session.LogIn();
    // isVisibleTo asks whether the strip would show if the window did; the window has not been
    // shown yet, so isVisible would be false in any case.
    EXPECT_FALSE(Strip(window).isVisibleTo(&window));
    EXPECT_FALSE(Grid(window).Stale());
    EXPECT_EQ(window.accessibleDescription(), QStringLiteral("No alert yet"));
    Alert("IBM");
    EXPECT_EQ(Grid(window).toolTip(), QStringLiteral("Last alert 10:55:03"));
    EXPECT_FALSE(Grid(window).GapIndex());

    // The session starts at 10:55:03, so the drop falls at 10:55:13 and, 57 seconds later, the
    // reconnect at 10:56:10. The gap text names both ends.
    m_session.Clock().AdvanceSeconds(10);
    m_session.Drop();
    const QString down = QStringLiteral("Disconnected since 10:55:13 \u2013 reconnecting");
    EXPECT_EQ(Strip(window).Text(), down);
    EXPECT_TRUE(Strip(window).isVisibleTo(&window));
    EXPECT_TRUE(Grid(window).Stale());
    EXPECT_EQ(window.accessibleDescription(), down + QStringLiteral(". Last alert 10:55:03"));
    EXPECT_EQ(Grid(window).accessibleDescription(), window.accessibleDescription());
    // The strip lies across the top of the client area, above the grid.
    const QImage image = Render(window);
    EXPECT_TRUE(AreaContains(image, QRect(0, 0, 400, 4), StripAmber));
    EXPECT_GE(Grid(window).geometry().top(), Strip(window).geometry().bottom());

    m_session.Clock().AdvanceSeconds(57);
    m_session.Reconnect();
    EXPECT_FALSE(Strip(window).isVisibleTo(&window));
    EXPECT_FALSE(Grid(window).Stale());
    const QString gap = QStringLiteral("reconnected 10:56:10 \u2013 alerts may be missing since 10:55:13");
    // The index is that of the row below the line. At 0 the line is above all old rows; MSFT then
    // enters at the front and pushes it to 1, so it keeps dividing new from old.
    EXPECT_EQ(Grid(window).GapIndex(), 0);
    EXPECT_EQ(Grid(window).GapText(), gap);
    Alert("MSFT");
    EXPECT_EQ(Grid(window).GapIndex(), 1);
    EXPECT_EQ(window.accessibleDescription(), gap + QStringLiteral(". Last alert 10:56:10"));
    EXPECT_FALSE(AreaContains(Render(window), QRect(0, 0, 400, 4), StripAmber));
}

TEST_F(ConnectionMarksTest, AWholeListStaysMarkedUntilItsFirstListAfterTheReconnect)
{
    TAlertForm& window = Make("pointslist");
    m_session.LogIn();
    // Even the first login leaves this kind marked, because its rows are worth nothing until a
    // list arrives.
    EXPECT_EQ(Strip(window).Text(), QStringLiteral("Connected 10:55:03 \u2013 waiting for the list"));
    Alert("IBM");
    EXPECT_FALSE(Grid(window).Stale());
    m_session.Drop();
    m_session.Clock().AdvanceSeconds(5);
    m_session.Reconnect();
    EXPECT_EQ(Strip(window).Text(), QStringLiteral("Reconnected 10:55:08 \u2013 waiting for the list"));
    EXPECT_TRUE(Grid(window).Stale());
    // No gap line here: the next list replaces all rows, so nothing from before the drop stays
    // beside newer rows.
    EXPECT_FALSE(Grid(window).GapIndex());
    Alert("IBM");
    EXPECT_FALSE(Strip(window).isVisibleTo(&window));
    EXPECT_FALSE(Grid(window).Stale());
}

TEST_F(ConnectionMarksTest, ARefusalShowsTheServersTextShortenedInRedUntilTheNextLogin)
{
    TAlertForm& window = Make("");
    m_session.LogIn();
    m_session.Refuse(std::string(200, 'x'));
    const QString text = Strip(window).Text();
    // The 200 characters are cut to 79 and an ellipsis, 80 in all.
    EXPECT_EQ(text, QString(79, QLatin1Char('x')) + QChar(0x2026));
    EXPECT_TRUE(AreaContains(Render(window), QRect(0, 0, 400, 4), StripRed));
    // The server closing the refused connection changes nothing.
    m_session.Drop();
    EXPECT_EQ(Strip(window).Text(), text);
    EXPECT_TRUE(Grid(window).Stale());
}

TEST_F(ConnectionMarksTest, UnansweredPingsMarkTheWindowUntilTheNewConnectionAnswers)
{
    TAlertForm& window = Make("symbol");
    m_session.LogIn();
    m_session.Stall();
    // Only the start is compared; the seconds depend on when the last answer came.
    EXPECT_TRUE(Strip(window).Text().startsWith(QStringLiteral("No answer from the server since 10:55:")))
        << Strip(window).Text().toStdString();
    EXPECT_TRUE(Grid(window).Stale());
    // A symbol window keeps a history, so it is clear as soon as the connection is back, without
    // waiting for an alert.
    m_session.Reconnect();
    EXPECT_FALSE(Grid(window).Stale());
}

TEST_F(ConnectionMarksTest, HoldStillIsAWindowMenuChoiceRememberedPerWindow)
{
    // Stored before the window is made, because the item takes its state from the stored choice at
    // configuration.
    m_choices[{ "MOVERS", HoldStillKey }] = false;
    TAlertForm& window = Make("grolla-simplelist");
    ASSERT_NE(window.ContextMenu(), nullptr);
    auto* item = window.ContextMenu()->findChild<QAction*>(QStringLiteral("HoldStillMenuItem"));
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(Grid(window).HoldStill().Enabled());
    item->trigger();
    EXPECT_TRUE(Grid(window).HoldStill().Enabled());
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_TRUE((m_choices[{ "MOVERS", HoldStillKey }]));

    // The window's clock times the pause.
    FakeMonotonicClock clock;
    window.MonotonicNow = clock.Function();
    m_session.LogIn();
    Alert("AAA");
    Render(window);
    // With the pointer over a row, the next alert is held back and only counted.
    PointerEnters(Grid(window).viewport(), QPoint(5, 30));
    Alert("BBB");
    EXPECT_EQ(Grid(window).PauseText(), QStringLiteral("Paused \u2013 1 new"));
    clock.AdvanceSeconds(3);
    // Called directly in place of waiting: after three idle seconds by the window's clock the list
    // catches up and the pause text goes.
    Grid(window).HoldStill().CheckIdle();
    EXPECT_TRUE(Grid(window).PauseText().isEmpty());

    // A whole list does not move with alerts: no choice, no menu of its own.
    EXPECT_EQ(Make("pointslist").ContextMenu(), nullptr);
}

TEST_F(ConnectionMarksTest, ARightPressThatOpensTheWindowMenuStillLetsTheListCatchUp)
{
    TAlertForm& window = Make("");
    FakeMonotonicClock clock;
    window.MonotonicNow = clock.Function();
    m_session.LogIn();
    Alert("AAA");
    // Besides painting, this shows the window, which creates the window handle that the press
    // below needs.
    Render(window);
    QWidget* viewport = Grid(window).viewport();
    const QPoint inRow(5, 30);
    // The press is sent to the top-level window, so the row's point is translated from viewport to
    // window coordinates.
    const QPoint at = viewport->mapTo(&window, inRow);
    PointerEnters(viewport, inRow);

    // Through the window, as the platform delivers it: the press reaches the
    // list, which holds, and opens the menu, which takes the release.
    QTest::mousePress(window.windowHandle(), Qt::RightButton, Qt::NoModifier, at);
    QMenu* menu = window.ContextMenu();
    ASSERT_TRUE(menu->isVisible());
    Alert("BBB");
    EXPECT_EQ(Grid(window).PauseText(), QStringLiteral("Paused \u2013 1 new"));
    // The open menu takes this release, so the list never sees it. A hold that waited for the
    // button to come up would last forever; the idle check below proves it ends.
    QTest::mouseRelease(window.windowHandle(), Qt::RightButton, Qt::NoModifier, at);
    menu->hide();

    clock.AdvanceSeconds(3);
    Grid(window).HoldStill().CheckIdle();
    EXPECT_TRUE(Grid(window).PauseText().isEmpty());
}

} // namespace
