#include "FreedesktopNotifier.h"

#include "EventLoop.h"
#include "FakeNotificationService.h"
#include "SessionBusFixture.h"

#include <gtest/gtest.h>

namespace {

class FreedesktopNotifierTest : public SessionBusFixture { };

TEST_F(FreedesktopNotifierTest, WithoutAServiceItSaysWhy)
{
    const TFreedesktopNotifier notifier(Connect(QStringLiteral("client")), QStringLiteral("App"), QStringLiteral("app.id"));
    EXPECT_TRUE(notifier.Unavailable().contains(QStringLiteral("org.freedesktop.Notifications")))
        << notifier.Unavailable().toStdString();

    const TFreedesktopNotifier unconnected(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("nowhere")),
        QStringLiteral("App"), QStringLiteral("app.id"));
    EXPECT_TRUE(unconnected.Unavailable().contains(QStringLiteral("session bus")));
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
}

TEST_F(FreedesktopNotifierTest, NotifiesReplacesAndRaisesOnTheDefaultAction)
{
    FakeNotificationService service(Connect(QStringLiteral("service")));
    ASSERT_TRUE(service.Registered());
    TFreedesktopNotifier notifier(Connect(QStringLiteral("client")), QStringLiteral("Ravelle"), QStringLiteral("app.id"));
    EXPECT_EQ(notifier.Unavailable(), QString());
    std::vector<std::string> activated;
    notifier.OnActivated = [&activated](const std::string& windowId) { activated.push_back(windowId); };

    notifier.Show("QS_NEW_HIGH", QStringLiteral("1 new alert in New Highs: AAPL"));
    ASSERT_TRUE(RunEventLoopUntil([&service] { return service.Calls().size() == 1; }));
    const FakeNotificationService::TCall& first = service.Calls()[0];
    EXPECT_EQ(first.AppName, QStringLiteral("Ravelle"));
    EXPECT_EQ(first.ReplacesId, 0U);
    EXPECT_EQ(first.Summary, QStringLiteral("1 new alert in New Highs: AAPL"));
    EXPECT_TRUE(first.Actions.contains(QStringLiteral("default")));
    EXPECT_EQ(first.Hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("app.id"));

    notifier.Show("SO_NEW_LOW", QStringLiteral("1 new alert in New Lows: IBM"));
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
    service.InvokeAction(99, QStringLiteral("default"));
    service.InvokeAction(2, QStringLiteral("default"));
    ASSERT_TRUE(RunEventLoopUntil([&activated] { return !activated.empty(); }));
    EXPECT_EQ(activated, std::vector<std::string> { "SO_NEW_LOW" });
}

} // namespace
