/*
 * Tests how alerts are gathered into desktop notifications, one gathering per window. The first
 * alert of a quiet window is shown at once, and those that follow wait until ShowDue is called at
 * or after the end of the five-second span. Time is passed in as milliseconds, so no test sleeps,
 * and a fake notifier records what was shown. The last tests cover the cutting of long texts and
 * the case where notifications are unavailable.
 */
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
    // Holds a pointer to the notifier above, so it is declared after it and destroyed before it.
    TAlertNotifications m_notifications { &m_notifier };
};

TEST_F(AlertNotificationsTest, AlertsWithinFiveSecondsComeAsOneNotification)
{
    m_notifications.AlertDelivered(Highs, QStringLiteral("New Highs"), { "GE" }, 0);
    m_notifications.AlertDelivered(Highs, QStringLiteral("New Highs"), { "AAPL" }, 1000);
    m_notifications.AlertDelivered(Highs, QStringLiteral("New Highs"), { "MSFT" }, 2000);
    m_notifications.AlertDelivered(Highs, QStringLiteral("New Highs"), { "AAPL" }, 2500);
    m_notifications.AlertDelivered(Highs, QStringLiteral("New Highs"), { "IBM" }, 3000);
    // GE was shown at 0, so the span ends at 5000: the call at 4999 shows nothing, the one at 5000
    // shows the summary, and the one at 20,000 finds nothing left. The repeated AAPL counts as an
    // alert but is named once, which gives four alerts and three symbols.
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
    // This window was never turned on, so its alert leaves no trace. D waits behind B in its own
    // window, whatever happens to the other one.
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

TEST_F(AlertNotificationsTest, AManySymbolSpanNamesItsFirstEightAndSumsUpTheRest)
{
    struct TCase {
        const char* what;
        int distinct;
        int repeats;
        QString expected;
    };
    const TCase cases[] = {
        { "eight, each again and again: no more than those", 8, 50,
            QStringLiteral("400 new alerts in Top: S1, S2, S3, S4, S5, S6, S7, S8") },
        { "a ninth once, after the eight", 9, 1,
            QStringLiteral("9 new alerts in Top: S1, S2, S3, S4, S5, S6, S7, S8, \u2026") },
        { "fifty thousand", 50'000, 1,
            QStringLiteral("50000 new alerts in Top: S1, S2, S3, S4, S5, S6, S7, S8, \u2026") },
    };
    std::int64_t start = 100'000;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        m_notifier.Shown.clear();
        // The first alert of a span is shown at once; the span is what follows.
        m_notifications.AlertDelivered(Highs, QStringLiteral("Top"), { "FIRST" }, start);
        // Every round adds one millisecond, so even 50 rounds stay well inside the span. Eight
        // symbols in 50 rounds make 400 alerts with eight names and no ellipsis, since the
        // ellipsis stands for further distinct symbols and not for repeats. The empty symbol sent
        // along is neither named nor counted.
        for (int round = 0; round < c.repeats; ++round)
            for (int i = 1; i <= c.distinct; ++i)
                m_notifications.AlertDelivered(
                    Highs, QStringLiteral("Top"), { "S" + std::to_string(i), "" }, start + 1 + round);
        m_notifications.ShowDue(start + TNotifyCoalescer::GapMs);
        ASSERT_EQ(m_notifier.Shown.size(), 2U);
        EXPECT_EQ(m_notifier.Shown[1].Text, c.expected);
        // A minute's step leaves the window quiet long enough for the next case's first alert to
        // show at once again.
        start += 60'000;
    }
}

TEST(NotifyCoalescerTest, LongTitlesAndSymbolsAreCut)
{
    // Without symbols the text ends after the title, with no colon.
    EXPECT_EQ(TNotifyCoalescer::NoticeText(2, QStringLiteral("Top"), {}, false),
        QStringLiteral("2 new alerts in Top"));

    TNotifyCoalescer coalescer;
    const QString title(1000, QLatin1Char('T'));
    const std::string huge(1 << 20, 'X');
    // The first alert is for immediate display and stays out of the summary, which therefore
    // counts 20 and does not name IBM.
    ASSERT_TRUE(coalescer.Add("W", title, { "IBM" }, 0));
    // Each alert brings two symbols of over a million characters. The number at the end of the
    // first lies far past the cut, so 20 different symbols shrink to one name. The second starts
    // with a two-byte UTF-8 letter that counts as one character in the cut, hence one X fewer
    // after it.
    for (int i = 0; i < 20; ++i)
        coalescer.Add("W", title, { huge + std::to_string(i), "\xc3\xa9" + huge }, 1);
    const std::vector<TNotifyCoalescer::TNotice> due = coalescer.TakeDue(TNotifyCoalescer::GapMs);
    ASSERT_EQ(due.size(), 1U);
    const QString& text = due[0].Text;
    EXPECT_LE(text.size(), TNotifyCoalescer::MaxSummaryChars);
    const QString cutTitle
        = QString(TNotifyCoalescer::MaxTitleChars - 1, QLatin1Char('T')) + QStringLiteral("\u2026");
    const QString cutSymbol
        = QString(TNotifyCoalescer::MaxSymbolChars - 1, QLatin1Char('X')) + QStringLiteral("\u2026");
    // Symbols that differ only past what is shown are shown once.
    EXPECT_EQ(text,
        QStringLiteral("20 new alerts in ") + cutTitle + QStringLiteral(": ") + cutSymbol
            + QStringLiteral(", \u00e9") + cutSymbol.mid(1));
}

TEST(AlertNotificationsUnavailableTest, SaysWhyAndShowsNothing)
{
    // A null notifier is accepted: enabling a window and delivering an alert do nothing harmful,
    // and a reason is still given.
    TAlertNotifications none(nullptr);
    none.SetEnabled("W", true);
    none.AlertDelivered("W", QStringLiteral("T"), { "A" }, 0);
    EXPECT_FALSE(none.Unavailable().isEmpty());
    FakeDesktopNotifier notifier;
    notifier.Why = QStringLiteral("No desktop notification service");
    // With a notifier present, the reason is the notifier's own.
    EXPECT_EQ(TAlertNotifications(&notifier).Unavailable(), notifier.Why);
}

} // namespace
