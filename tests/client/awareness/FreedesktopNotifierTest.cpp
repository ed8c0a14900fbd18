/*
 * Runs TFreedesktopNotifier on a test session bus, against a fake notification service that tests
 * can start, remove or replace. Calls, replies and signals travel through the bus, so each step
 * waits in the event loop until its effect shows before the next one builds on it. Unavailable()
 * is the state the tests steer by: empty while a service is there, otherwise the reason, which
 * starts with "Still" until the bus has answered. The notifier remembers a notification id for
 * each window and uses it both to replace that notification and to find the window when it is
 * clicked.
 */
#include "FreedesktopNotifier.h"

#include "DebugLogRecorder.h"
#include "EventLoop.h"
#include "FakeNotificationService.h"
#include "SessionBusFixture.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QElapsedTimer>

#include <algorithm>
#include <memory>

namespace {

class FreedesktopNotifierTest : public SessionBusFixture { };

bool Mentions(const std::vector<std::string>& lines, const char* text)
{
    // Serves as a wait condition: failed calls are logged when their replies come in, some time
    // after Show returned.
    return std::any_of(lines.begin(), lines.end(),
        [text](const std::string& line) { return line.find(text) != std::string::npos; });
}

TEST_F(FreedesktopNotifierTest, WithoutAServiceItSaysWhy)
{
    const TFreedesktopNotifier notifier(Connect(QStringLiteral("client")), QStringLiteral("App"), QStringLiteral("app.id"));
    // The wait is for the final reason that names the service; until the bus answers, a
    // provisional one is given.
    EXPECT_TRUE(RunEventLoopUntil([&notifier] {
        return notifier.Unavailable().contains(QStringLiteral("org.freedesktop.Notifications"));
    })) << notifier.Unavailable().toStdString();

    // No event loop is needed here: a connection that never came about is known to be down at
    // once.
    const TFreedesktopNotifier unconnected(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("nowhere")),
        QStringLiteral("App"), QStringLiteral("app.id"));
    EXPECT_TRUE(unconnected.Unavailable().contains(QStringLiteral("session bus")));
    // Qt keeps connections by name for the whole process, so this one is dropped by hand.
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
}

TEST_F(FreedesktopNotifierTest, NotifiesReplacesAndRaisesOnTheDefaultAction)
{
    FakeNotificationService service(Connect(QStringLiteral("service")));
    ASSERT_TRUE(service.Registered());
    TFreedesktopNotifier notifier(Connect(QStringLiteral("client")), QStringLiteral("Ravelle"), QStringLiteral("app.id"));
    ASSERT_TRUE(RunEventLoopUntil([&notifier] { return notifier.Unavailable().isEmpty(); }))
        << notifier.Unavailable().toStdString();
    std::vector<std::string> activated;
    notifier.OnActivated = [&activated](const std::string& windowId) { activated.push_back(windowId); };

    notifier.Show("QS_NEW_HIGH", QStringLiteral("1 new alert in New Highs: AAPL"));
    ASSERT_TRUE(RunEventLoopUntil([&service] { return service.Calls().size() == 1; }));
    const FakeNotificationService::TCall& first = service.Calls()[0];
    EXPECT_EQ(first.AppName, QStringLiteral("Ravelle"));
    // An id of 0 asks for a new notification rather than a replacement.
    EXPECT_EQ(first.ReplacesId, 0U);
    EXPECT_EQ(first.Summary, QStringLiteral("1 new alert in New Highs: AAPL"));
    EXPECT_TRUE(first.Actions.contains(QStringLiteral("default")));
    EXPECT_EQ(first.Hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("app.id"));

    notifier.Show("SO_NEW_LOW", QStringLiteral("1 new alert in New Lows: IBM"));
    // The id comes with the service's reply, so it has to be waited for. The fake numbers from 1:
    // New Highs got 1, New Lows 2.
    ASSERT_TRUE(RunEventLoopUntil([&notifier] { return notifier.NotificationId("SO_NEW_LOW") == 2; }));
    EXPECT_EQ(notifier.NotificationId("QS_NEW_HIGH"), 1U);
    // The window's next notification takes the place of its earlier one.
    notifier.Show("QS_NEW_HIGH", QStringLiteral("2 new alerts in New Highs: MSFT, IBM"));
    ASSERT_TRUE(RunEventLoopUntil([&service] { return service.Calls().size() == 3; }));
    EXPECT_EQ(service.Calls()[2].ReplacesId, 1U);

    // Only "default" on a notification of ours activates its window; the
    // signals arrive in order, so the first two are handled by the time the
    // third is.
    service.InvokeAction(2, QStringLiteral("other"));
    // No notification has the id 99, so this must activate nothing even though the action is
    // right.
    service.InvokeAction(99, QStringLiteral("default"));
    service.InvokeAction(2, QStringLiteral("default"));
    ASSERT_TRUE(RunEventLoopUntil([&activated] { return !activated.empty(); }));
    // Exactly one entry: the other action and the unknown id left no trace.
    EXPECT_EQ(activated, std::vector<std::string> { "SO_NEW_LOW" });
}

TEST_F(FreedesktopNotifierTest, AServiceComingAndGoingIsOneLineEachAndNothingIsSentWhileItIsGone)
{
    const DebugLogRecorder log;
    TFreedesktopNotifier notifier(
        Connect(QStringLiteral("client")), QStringLiteral("Ravelle"), QStringLiteral("app.id"));
    // Lets the first look for a service end before one appears. Being without a service at the
    // start writes no line, as the list of expected lines below begins with "running".
    ASSERT_TRUE(RunEventLoopUntil(
        [&notifier] { return !notifier.Unavailable().startsWith(QStringLiteral("Still")); }));
    EXPECT_FALSE(notifier.Unavailable().isEmpty());

    // Held by pointer so that the test can take the service off the bus halfway through and bring
    // up a new one later.
    auto service = std::make_unique<FakeNotificationService>(Connect(QStringLiteral("service")));
    ASSERT_TRUE(service->Registered());
    ASSERT_TRUE(RunEventLoopUntil([&notifier] { return notifier.Unavailable().isEmpty(); }));
    notifier.Show("A", QStringLiteral("1 new alert in A: IBM"));
    // Waits for the reply, so that there is an id to forget when the service goes.
    ASSERT_TRUE(RunEventLoopUntil([&notifier] { return notifier.NotificationId("A") != 0; }));

    service.reset();
    ASSERT_TRUE(RunEventLoopUntil([&notifier] { return !notifier.Unavailable().isEmpty(); }));
    // Every window, again and again, as the coalescer's timer would.
    for (int round = 0; round < 3; ++round)
        for (const char* window : { "A", "B", "C" })
            notifier.Show(window, QStringLiteral("1 new alert"));
    // Ids belong to the service that gave them out; kept past its end, one could replace an
    // unrelated notification of the next service.
    EXPECT_EQ(notifier.NotificationId("A"), 0U);

    // A name owner that does not serve notifications: its failures are one line.
    QDBusConnection impostor = Connect(QStringLiteral("impostor"));
    // Owning the name is enough to make the notifier believe a service is running. With no object
    // behind it, each call comes back as an error.
    ASSERT_TRUE(impostor.registerService(QLatin1String(TFreedesktopNotifier::Service)));
    ASSERT_TRUE(RunEventLoopUntil([&notifier] { return notifier.Unavailable().isEmpty(); }));
    for (const char* window : { "A", "B", "C" })
        notifier.Show(window, QStringLiteral("1 new alert"));
    // The failure must be logged before the name is given up, or the order of the lines below
    // would not be certain.
    ASSERT_TRUE(RunEventLoopUntil([&log] { return Mentions(log.Lines(), "failed"); }));
    ASSERT_TRUE(impostor.unregisterService(QLatin1String(TFreedesktopNotifier::Service)));
    ASSERT_TRUE(RunEventLoopUntil([&notifier] { return !notifier.Unavailable().isEmpty(); }));

    service = std::make_unique<FakeNotificationService>(Connect(QStringLiteral("service again")));
    ASSERT_TRUE(RunEventLoopUntil([&notifier] { return notifier.Unavailable().isEmpty(); }));
    notifier.Show("B", QStringLiteral("1 new alert in B: GE"));
    // Just one call: what was shown while no service was there is dropped, not sent later.
    ASSERT_TRUE(RunEventLoopUntil([&service] { return service->Calls().size() == 1; }));
    EXPECT_EQ(service->Calls()[0].Summary, QStringLiteral("1 new alert in B: GE"));

    std::vector<std::string> expected { "running", "gone", "running", "failed", "gone", "running" };
    // The exact count matters as much as the order: nine Shows without a service wrote nothing,
    // and three failed calls wrote one line between them.
    ASSERT_EQ(log.Lines().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NE(log.Lines()[i].find(expected[i]), std::string::npos) << log.Lines()[i];
}

TEST_F(FreedesktopNotifierTest, AStuckBusHoldsUpNeitherTheStartNorTheMenu)
{
    FakeNotificationService service(Connect(QStringLiteral("service")));
    ASSERT_TRUE(service.Registered());
    // Connected before the pause, since connecting needs an answer from the bus as well.
    const QDBusConnection client = Connect(QStringLiteral("client"));
    ASSERT_TRUE(client.isConnected());
    PauseBus();
    // A call that waited for the stopped bus would take its 25 s timeout; far
    // less than that is no wait at all.
    QElapsedTimer elapsed;
    elapsed.start();
    TFreedesktopNotifier notifier(client, QStringLiteral("Ravelle"), QStringLiteral("app.id"));
    // Read before the event loop runs and kept for later, because the state changes once the bus
    // goes on.
    const QString meanwhile = notifier.Unavailable();
    notifier.Show("A", QStringLiteral("1 new alert in A: IBM"));
    EXPECT_LT(elapsed.elapsed(), 10'000);
    EXPECT_TRUE(meanwhile.startsWith(QStringLiteral("Still"))) << meanwhile.toStdString();

    ResumeBus();
    ASSERT_TRUE(RunEventLoopUntil([&notifier] { return notifier.Unavailable().isEmpty(); }));
    // The notification shown while the bus stood still does arrive. Not yet knowing whether there
    // is a service differs from knowing there is none, where Show sends nothing.
    ASSERT_TRUE(RunEventLoopUntil([&service] { return service.Calls().size() == 1; }));
}

} // namespace
