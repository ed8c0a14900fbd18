#include "AlertNotifications.h"

#include "FakeAwareness.h"

#include <gtest/gtest.h>

namespace {

const std::string Highs = "QS_NEW_HIGH";
const std::string Lows = "SO_NEW_LOW";

class AlertNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_notifications.SetEnabled(Highs, true);
        m_notifications.SetEnabled(Lows, true);
    }

    std::vector<QString> Texts() const
    {
        std::vector<QString> texts;
        for (const auto& shown : m_notifier.Shown)
            texts.push_back(QString::fromStdString(shown.WindowId) + QStringLiteral(" | ") + shown.Text);
        return texts;
    }

    FakeDesktopNotifier m_notifier;
    TAlertNotifications m_notifications { &m_notifier };
};

TEST_F(AlertNotificationsTest, AlertsWithinFiveSecondsComeAsOneNotification)
{
    m_notifications.AlertDelivered(Highs, QStringLiteral("New Highs"), { "GE" }, 0);
    m_notifications.AlertDelivered(Highs, QStringLiteral("New Highs"), { "AAPL" }, 1000);
    m_notifications.AlertDelivered(Highs, QStringLiteral("New Highs"), { "MSFT" }, 2000);
    m_notifications.AlertDelivered(Highs, QStringLiteral("New Highs"), { "AAPL" }, 2500);
    m_notifications.AlertDelivered(Highs, QStringLiteral("New Highs"), { "IBM" }, 3000);
    EXPECT_EQ(m_notifications.NextDueMs(), 5000);
    m_notifications.ShowDue(4999);
    m_notifications.ShowDue(5000);
    m_notifications.ShowDue(20'000);
    EXPECT_EQ(Texts(),
        (std::vector<QString> { QStringLiteral("QS_NEW_HIGH | 1 new alert in New Highs: GE"),
            QStringLiteral("QS_NEW_HIGH | 4 new alerts in New Highs: AAPL, MSFT, IBM") }));
    EXPECT_EQ(m_notifications.NextDueMs(), std::nullopt);

    // After a quiet spell of five seconds the next alert shows at once.
    m_notifications.AlertDelivered(Highs, QStringLiteral("New Highs"), { "ORCL" }, 10'000);
    EXPECT_EQ(m_notifier.Shown.size(), 3U);
}

TEST_F(AlertNotificationsTest, WindowsAreCoalescedApartAndOnlyWhenTurnedOn)
{
    m_notifications.AlertDelivered(Highs, QStringLiteral("New Highs"), { "A" }, 0);
    m_notifications.AlertDelivered(Lows, QStringLiteral("New Lows"), { "B" }, 100);
    m_notifications.AlertDelivered("off", QStringLiteral("Off"), { "C" }, 100);
    m_notifications.AlertDelivered(Lows, QStringLiteral("New Lows"), { "D" }, 200);
    // Turning a window off drops what waits for it.
    m_notifications.AlertDelivered(Highs, QStringLiteral("New Highs"), { "E" }, 300);
    m_notifications.SetEnabled(Highs, false);
    m_notifications.ShowDue(60'000);
    EXPECT_EQ(Texts(),
        (std::vector<QString> { QStringLiteral("QS_NEW_HIGH | 1 new alert in New Highs: A"),
            QStringLiteral("SO_NEW_LOW | 1 new alert in New Lows: B"),
            QStringLiteral("SO_NEW_LOW | 1 new alert in New Lows: D") }));
}

TEST(NotifyCoalescerTest, NamesAtMostEightSymbols)
{
    EXPECT_EQ(TNotifyCoalescer::NoticeText(2, QStringLiteral("Top"), {}), QStringLiteral("2 new alerts in Top"));
    QStringList many;
    for (int i = 1; i <= 9; ++i)
        many.append(QStringLiteral("S%1").arg(i));
    EXPECT_EQ(TNotifyCoalescer::NoticeText(9, QStringLiteral("Top"), many),
        QStringLiteral("9 new alerts in Top: S1, S2, S3, S4, S5, S6, S7, S8, \u2026"));
}

TEST(AlertNotificationsUnavailableTest, SaysWhyAndShowsNothing)
{
    TAlertNotifications none(nullptr);
    none.SetEnabled("W", true);
    none.AlertDelivered("W", QStringLiteral("T"), { "A" }, 0);
    EXPECT_FALSE(none.Unavailable().isEmpty());
    FakeDesktopNotifier notifier;
    notifier.Why = QStringLiteral("No desktop notification service");
    EXPECT_EQ(TAlertNotifications(&notifier).Unavailable(), notifier.Why);
}

} // namespace
