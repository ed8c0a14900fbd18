/*
 * Feeds raw alert blocks to windows built from configuration text and checks which symbols each
 * window reports through the SymbolsDelivered callback. The fixture's callback appends to one list
 * shared by its windows, so a single comparison covers window, title, symbols and order. The last
 * test passes in a throwing callback instead and expects the alert to be listed all the same.
 */
#include "AlertDelivery.h"

#include "ConfiguredWindows.h"
#include "DebugLogRecorder.h"
#include "MainConnectionUnit.h"
#include "OfflineSession.h"
#include "SortedStringSet.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct TDelivered {
    std::string WindowId;
    QString Title;
    std::vector<std::string> Symbols;
    friend bool operator==(const TDelivered&, const TDelivered&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so a failed comparison prints fields instead
// of raw bytes.
void PrintTo(const TDelivered& d, std::ostream* out)
{
    *out << d.WindowId << " " << d.Title.toStdString() << " [";
    for (const std::string& symbol : d.Symbols)
        *out << symbol << " ";
    *out << "]";
}

class AlertDeliveryTest : public ::testing::Test {
protected:
    // The result points into the fixture and its callback captures this, so it must not be used
    // after the fixture is gone.
    TAlertWindowServices Services()
    {
        TAlertWindowServices services;
        services.QuickstrikeExcludeList = &m_excluded;
        services.SymbolsDelivered = [this](const std::string& windowId, const QString& title,
                                      const std::vector<std::string>& symbols) {
            m_delivered.push_back({ windowId, title, symbols });
        };
        return services;
    }

    // Declared before m_windows because members are built in order and destroyed in reverse: the
    // windows' services refer to both of these.
    TSortedStringSet m_excluded;
    std::vector<TDelivered> m_delivered;
    TMainConnection m_connection { OfflineSessionEnvironment() };
    TConfiguredWindows m_windows { m_connection, Services() };
};

TEST_F(AlertDeliveryTest, ReportsWhatEachKindTookInWithItsSymbols)
{
    m_excluded.Add("XYZ");
    TAlertForm& quick = m_windows.Make("subscription=M\nsuffix=-q\ntitle=Quick\n");
    TAlertForm& symbols = m_windows.Make("subscription=M\ntitle=Symbols\ndisplay=symbol\n");
    TAlertForm& points = m_windows.Make("subscription=P\ntitle=Points\ndisplay=pointslist\n");
    TAlertForm& set = m_windows.Make("subscription=B\ntitle=Set\ndisplay=set\n");
    for (TAlertForm* window : { &quick, &symbols, &points, &set }) {
        // Each window gets all seven blocks, yet 28 calls give five reports: lower-case "m", a
        // block without a symbol and a delete add none.
        for (const char* block : { "M\r\nsymbol=AAPL", "M\r\nsymbol=xyz", "m\r\nsymbol=MSFT", "M\r\nlast=1",
                 "P\r\nsymbol0=IBM&last0=1&change0=1&symbol1=GE&last1=2&change1=2",
                 "B\r\nsymbol=ORCL&action=add&last=1", "B\r\nsymbol=ORCL&action=delete" })
            window->HandleAlertData(block);
    }
    // Grouped by window, then block. Quick lacks "xyz" although the list holds "XYZ", so case is
    // ignored there.
    const std::vector<TDelivered> expected {
        { "M-q", QStringLiteral("Quick"), { "AAPL" } },
        // The exclude list holds only for quick strike.
        { "M", QStringLiteral("Symbols"), { "AAPL" } },
        { "M", QStringLiteral("Symbols"), { "xyz" } },
        { "P", QStringLiteral("Points"), { "IBM", "GE" } },
        { "B", QStringLiteral("Set"), { "ORCL" } },
    };
    EXPECT_EQ(m_delivered, expected);
}

TEST_F(AlertDeliveryTest, AFailingListenerIsLoggedAndTheListStillTakesTheAlert)
{
    TAlertWindowServices services = Services();
    services.SymbolsDelivered = [](const std::string&, const QString&, const std::vector<std::string>&) {
        throw std::runtime_error("no sound today");
    };
    TConfiguredWindows windows(m_connection, services);
    TAlertForm& window = windows.Make("subscription=M\n");
    const DebugLogRecorder log;
    window.HandleAlertData("M\r\nsymbol=AAPL");
    EXPECT_EQ(window.Kind()->ListedCount(), 1U);
    // ASSERT ends the test here, before an empty log could be indexed.
    ASSERT_EQ(log.Lines().size(), 1U);
    EXPECT_NE(log.Lines()[0].find("no sound today"), std::string::npos);
}

} // namespace
