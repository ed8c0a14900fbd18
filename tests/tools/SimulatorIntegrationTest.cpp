// The session manager against the real simulator over loopback: login, alert
// streaming and recovery from each fault the simulator can show.
#include "DebugLogRecorder.h"
#include "EventLoop.h"
#include "MainConnectionUnit.h"
#include "ScaledClock.h"
#include "SimulatorProcess.h"
#include "WireCodec.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <memory>

namespace {
const std::string IniText = "[General]\n"
                            "window count=3\n"
                            "[Alert Window 0]\n"
                            "subscription=Fast Movers\n"
                            "[Alert Window 1]\n"
                            "subscription=Top List\n"
                            "display=halvik\n"
                            "[Alert Window 2]\n"
                            "subscription=Bands\n"
                            "display=set\n";

class SimulatorIntegration : public ::testing::Test {
protected:
    // The fast clock makes pings and stall restarts come quickly; a test whose
    // simulator is busy for long (a slow build, a heavy load) needs the real one.
    void Launch(const QStringList& arguments, const std::string& connectionLine = {}, bool fastClock = true)
    {
        m_simulator = std::make_unique<SimulatorProcess>(IniText);
        if (!connectionLine.empty())
            m_simulator->AddConnectionLine(connectionLine);
        ASSERT_TRUE(m_simulator->Start(arguments)) << m_simulator->AllOutput();
        TMainConnectionEnvironment environment = TMainConnectionEnvironment::Default();
        if (fastClock) {
            // 25 times faster than real time: a ping falls due about every
            // 180 ms, and with a 20 ms tick a stall is detected after 500 ms.
            environment.Now = ScaledClock::FollowingRealTime(25);
            environment.TimerIntervalMs = 20;
        }
        environment.ConfigFile = m_simulator->IniPath();
        m_connection = std::make_unique<TMainConnection>(std::move(environment));
        for (const char* category : { "Top List", "Fast Movers", "Bands" })
            m_connection->AddCategory(category);
        m_connection->AddAlertListener([this](const std::string& block) {
            m_alerts[block.substr(0, block.find("\r\n"))].push_back(block);
        });
        m_connection->OnStatusChange = [this] { m_statuses.push_back(m_connection->Status()); };
    }

    void LogIn(const std::string& user = "alice", const std::string& password = "s3cret-Value")
    {
        m_connection->SetUsername(user);
        m_connection->SetPassword(password);
    }

    bool SawStatus(const std::string& status) const
    {
        return std::find(m_statuses.begin(), m_statuses.end(), status) != m_statuses.end();
    }

    std::unique_ptr<SimulatorProcess> m_simulator;
    std::unique_ptr<TMainConnection> m_connection;
    std::map<std::string, std::vector<std::string>> m_alerts;
    std::vector<std::string> m_statuses;
};

TEST_F(SimulatorIntegration, LogsInInOrderAndReceivesAlertsOfEveryCategory)
{
    Launch({ QStringLiteral("--rate"), QStringLiteral("20") });
    EXPECT_EQ(m_connection->Address(), "127.0.0.1:" + std::to_string(m_simulator->Port()));
    LogIn();

    ASSERT_TRUE(RunEventLoopUntil([&] { return m_alerts.size() == 3; }, 10000)) << m_simulator->AllOutput();
    ASSERT_TRUE(RunEventLoopUntil(
        [&] { return m_connection->Status().rfind("Working:  ", 0) == 0 && SawStatus("Connected!"); },
        10000));

    // The login sequence as the server read it: login, listen, sorted categories, ping.
    std::vector<std::string> requests;
    for (const std::string& line : m_simulator->Lines()) {
        if (line.rfind("[client 1] request: ", 0) == 0)
            requests.push_back(line.substr(20));
    }
    ASSERT_GE(requests.size(), 6u);
    EXPECT_EQ(requests[0], "message_id=1 command=login username=alice password=(hidden) session_id=");
    EXPECT_EQ(requests[1], "message_id=8 command=listen_for_alerts");
    EXPECT_EQ(requests[2], "command=add_alert_category category=Bands");
    EXPECT_EQ(requests[3], "command=add_alert_category category=Fast%20Movers");
    EXPECT_EQ(requests[4], "command=add_alert_category category=Top%20List");
    EXPECT_EQ(requests[5], "message_id=7 command=ping response=1");
    EXPECT_EQ(m_simulator->AllOutput().find("s3cret-Value"), std::string::npos);
    EXPECT_EQ(m_connection->SessionId(), m_simulator->SessionIssuedTo(1));

    // Each category's block carries the fields of the window kind configured for it.
    const std::string& quick = m_alerts["Fast Movers"].front();
    for (const char* key : { "\r\nsymbol=", "&last=", "&prev_close=", "&sma_divergence=", "&time=" })
        EXPECT_NE(quick.find(key), std::string::npos) << key << " in " << quick;
    const std::string& top = m_alerts["Top List"].front();
    for (const char* key : { "\r\nsymbol0=", "&strength0=", "&new_low0=", "&symbol9=", "&count9=" })
        EXPECT_NE(top.find(key), std::string::npos) << key << " in " << top;
    const std::string& band = m_alerts["Bands"].front();
    for (const char* key : { "\r\nsymbol=", "&action=add", "&dist_from_bb=" })
        EXPECT_NE(band.find(key), std::string::npos) << key << " in " << band;
}

struct TReconnectCase {
    const char* Fault;
    bool InvalidData; // the client must report undecodable server data
    // The corrupt bytes may arrive in the same read as the login answer, which
    // then need not survive; every other fault leaves the answer intact.
    bool ResumesSession;
};

class SimulatorReconnect : public SimulatorIntegration,
                           public ::testing::WithParamInterface<TReconnectCase> { };

TEST_P(SimulatorReconnect, ReconnectsAfterTheFault)
{
    DebugLogRecorder log;
    Launch({ QStringLiteral("--rate"), QStringLiteral("50"), QStringLiteral("--fault"),
        QString::fromLatin1(GetParam().Fault) });
    LogIn();

    ASSERT_TRUE(m_simulator->WaitForLine("[client 2] request: message_id=1 command=login"))
        << m_simulator->AllOutput();
    const std::string firstSession = m_simulator->SessionIssuedTo(1);
    ASSERT_FALSE(firstSession.empty());
    if (GetParam().ResumesSession) {
        EXPECT_TRUE(m_simulator->WaitForLine("[client 2] resuming session " + firstSession))
            << m_simulator->AllOutput();
    }

    const bool reported = std::any_of(log.Lines().begin(), log.Lines().end(), [](const std::string& line) {
        return line.find("Location=TalkWithServer, TTalkWithServer.ServerConnectionDataAvailable")
            != std::string::npos;
    });
    EXPECT_EQ(reported, GetParam().InvalidData);
    EXPECT_FALSE(m_connection->Stopped());
}

INSTANTIATE_TEST_SUITE_P(Faults, SimulatorReconnect,
    ::testing::Values(TReconnectCase { "drop-after:3", false, true },
        TReconnectCase { "corrupt", true, false }, TReconnectCase { "oversized", true, true },
        TReconnectCase { "negative", true, true }),
    [](const auto& testCase) {
        std::string name = testCase.param.Fault;
        name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return c == '-' || c == ':'; }),
            name.end());
        return name;
    });

TEST_F(SimulatorIntegration, DropKeepsDeliveringAlertsOnTheNewConnection)
{
    Launch({ QStringLiteral("--rate"), QStringLiteral("50"), QStringLiteral("--fault"),
        QStringLiteral("drop-after:3") });
    LogIn();
    // Three alerts per connection: more than three means a later connection delivered too.
    ASSERT_TRUE(RunEventLoopUntil(
        [&] {
            std::size_t total = 0;
            for (const auto& entry : m_alerts)
                total += entry.second.size();
            return total > 6;
        },
        10000))
        << m_simulator->AllOutput();
}

TEST_F(SimulatorIntegration, UnansweredPingsRestartTheConnection)
{
    Launch({ QStringLiteral("--fault"), QStringLiteral("no-ping") });
    LogIn();

    ASSERT_TRUE(m_simulator->WaitForLine("[client 2] request: message_id=1 command=login"))
        << m_simulator->AllOutput();
    EXPECT_TRUE(SawStatus("Disconnected."));
    EXPECT_FALSE(SawStatus("Connected!"));
    EXPECT_FALSE(m_connection->SessionId().empty());
}

struct TStopCase {
    const char* Name;
    QStringList Arguments;
    const char* ExpectedStatus;
};

class SimulatorStop : public SimulatorIntegration, public ::testing::WithParamInterface<TStopCase> { };

TEST_P(SimulatorStop, StopsAndNeverReconnects)
{
    Launch(GetParam().Arguments);
    LogIn("bob", "pw");

    ASSERT_TRUE(RunEventLoopUntil([&] { return m_connection->Stopped(); }, 10000))
        << m_simulator->AllOutput();
    EXPECT_EQ(m_connection->Status(), GetParam().ExpectedStatus);
    ASSERT_TRUE(m_simulator->WaitForLine("[client 1] disconnected"));
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_connection->Server() == nullptr; }, 5000));
    // Thirty ticks with nothing more: no pings, no stall restart, no reconnect.
    RunEventLoopFor(600);
    EXPECT_EQ(m_simulator->CountLinesContaining("[client 2]"), 0);
    EXPECT_EQ(m_connection->Server(), nullptr);
    EXPECT_EQ(m_connection->Status(), GetParam().ExpectedStatus);
}

INSTANTIATE_TEST_SUITE_P(Refusals, SimulatorStop,
    ::testing::Values(TStopCase { "FaultStop", { QStringLiteral("--fault"), QStringLiteral("stop") },
                          "Service suspended by the simulator (--fault=stop)." },
        TStopCase { "WrongUser", { QStringLiteral("--user"), QStringLiteral("alice") },
            "Invalid user name or password." }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });
} // namespace

namespace {
std::vector<std::string> RequestsOf(SimulatorProcess& simulator, const std::string& client)
{
    std::vector<std::string> requests;
    const std::string marker = client + " request: ";
    for (const std::string& line : simulator.Lines()) {
        if (line.rfind(marker, 0) == 0)
            requests.push_back(line.substr(marker.size()));
    }
    return requests;
}

TEST_F(SimulatorIntegration, HttpTunnelCarriesTheWholeSession)
{
    Launch({ QStringLiteral("--rate"), QStringLiteral("20"), QStringLiteral("--tunnel-port"), QStringLiteral("0") });
    ASSERT_NE(m_simulator->TunnelPort(), 0);
    EXPECT_EQ(m_connection->HttpTunnelUrl(),
        "http://127.0.0.1:" + std::to_string(m_simulator->TunnelPort()) + "/tunnel");
    LogIn();

    ASSERT_TRUE(RunEventLoopUntil([&] { return m_alerts.size() == 3; }, 10000)) << m_simulator->AllOutput();
    ASSERT_TRUE(RunEventLoopUntil(
        [&] { return m_connection->Status().rfind("Working:  ", 0) == 0 && SawStatus("Connected!"); },
        10000))
        << m_simulator->AllOutput();
    EXPECT_EQ(m_simulator->CountLinesContaining("[tunnel 1] opened"), 1);
    EXPECT_GE(m_simulator->CountLinesContaining("[tunnel 1] upload 1 applied"), 1);
    const std::vector<std::string> requests = RequestsOf(*m_simulator, "[client 1]");
    ASSERT_GE(requests.size(), 6u);
    EXPECT_EQ(requests[0], "message_id=1 command=login username=alice password=(hidden) session_id=");
    EXPECT_EQ(requests[1], "message_id=8 command=listen_for_alerts");
    EXPECT_EQ(requests[5], "message_id=7 command=ping response=1");
    EXPECT_EQ(m_connection->SessionId(), m_simulator->SessionIssuedTo(1));
    EXPECT_EQ(m_simulator->AllOutput().find("s3cret-Value"), std::string::npos);
}

struct TTunnelFaultCase {
    const char* Name;
    const char* Fault;
    const char* Shows; // the simulator's line that proves the fault happened
    const char* Recovers; // the line that proves the session went on
};

class SimulatorTunnelFault : public SimulatorIntegration,
                             public ::testing::WithParamInterface<TTunnelFaultCase> { };

TEST_P(SimulatorTunnelFault, SessionSurvivesTheFault)
{
    Launch({ QStringLiteral("--rate"), QStringLiteral("20"), QStringLiteral("--tunnel-port"), QStringLiteral("0"),
               QStringLiteral("--tunnel-fault"), QString::fromLatin1(GetParam().Fault) },
        // Long enough that only the stalled upload times out on a loaded machine. A stalled
        // upload holds back the pings queued behind it, so the session manager's restart after
        // 25 ticks without a ping answer must come well after the time-out: with the fast
        // clock's 20 ms tick it would end the tunnel 500 ms into the stall, before the repost.
        "http tunnel timeout=2000", false);
    LogIn();
    // A fault on upload 1 waits for it: the ping due about five seconds after the login.
    ASSERT_TRUE(m_simulator->WaitForLine(GetParam().Shows, 20000)) << m_simulator->AllOutput();
    ASSERT_TRUE(m_simulator->WaitForLine(GetParam().Recovers)) << m_simulator->AllOutput();
    // Every request reached the server once, in order, however often its upload went.
    const std::vector<std::string> requests = RequestsOf(*m_simulator, "[client 1]");
    ASSERT_GE(requests.size(), 6u);
    EXPECT_EQ(std::count(requests.begin(), requests.end(),
                  "message_id=1 command=login username=alice password=(hidden) session_id="),
        1);
    const std::size_t before = m_alerts["Fast Movers"].size();
    EXPECT_TRUE(RunEventLoopUntil([&] { return m_alerts["Fast Movers"].size() > before; }, 10000));
}

INSTANTIATE_TEST_SUITE_P(Faults, SimulatorTunnelFault,
    ::testing::Values(
        TTunnelFaultCase { "FailedUpload", "fail-upload:1", "fault: answering 500 to upload 1",
            "[tunnel 1] upload 1 applied" },
        TTunnelFaultCase { "StalledUpload", "stall-upload:1", "fault: stalling the answer to upload 1",
            "[tunnel 1] upload 1 repeated: applied before, not again" },
        TTunnelFaultCase { "EndedDownload", "end-download-after:1500", "[tunnel 1] fault: ending the download",
            "[client 2] resuming session" }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });
} // namespace

namespace {
std::size_t TotalAlerts(const std::map<std::string, std::vector<std::string>>& alerts)
{
    std::size_t total = 0;
    for (const auto& entry : alerts)
        total += entry.second.size();
    return total;
}

TEST_F(SimulatorIntegration, FloodDeliversExactlyTheCountIntoListCategoriesAndKeepsTheSessionAlive)
{
    Launch({ QStringLiteral("--flood"), QStringLiteral("3000"), QStringLiteral("--record"),
               QStringLiteral("flood.bin") },
        {}, false);
    LogIn();

    ASSERT_TRUE(RunEventLoopUntil([&] { return TotalAlerts(m_alerts) >= 3000; }, 20000))
        << m_simulator->AllOutput();
    ASSERT_TRUE(m_simulator->WaitForLine("[client 1] load sent: 3000 alerts")) << m_simulator->AllOutput();
    // Of the three categories only the quick-strike one is list-like; the others get nothing.
    EXPECT_EQ(m_alerts.size(), 1u);
    EXPECT_EQ(m_alerts["Fast Movers"].size(), 3000u);

    // Pings go on being answered after the flood: the next one (every five
    // seconds) is answered, which starts the count of ticks without an answer afresh.
    const int pings = m_simulator->CountLinesContaining("command=ping");
    ASSERT_TRUE(
        RunEventLoopUntil([&] { return m_simulator->CountLinesContaining("command=ping") > pings; }, 10000));
    EXPECT_TRUE(RunEventLoopUntil([&] { return m_connection->TicksSincePing() < 2; }, 3000));
    EXPECT_EQ(m_simulator->CountLinesContaining("[client 2]"), 0);
    EXPECT_EQ(TotalAlerts(m_alerts), 3000u);

    // The recorded bytes are the server's stream: the login answer, the flood and the pongs.
    QFile record(QFileInfo(m_simulator->IniPath()).dir().filePath(QStringLiteral("flood.bin")));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QByteArray bytes = record.readAll();
    // The connection is still open: the recording may end inside a frame.
    std::string unfinished;
    std::size_t alertFrames = 0;
    for (const TWireFrame& frame : DecodeServerStream(bytes.toStdString(), &unfinished))
        alertFrames += frame.second.rfind("Fast Movers\r\n", 0) == 0 ? 1 : 0;
    EXPECT_EQ(alertFrames, 3000u);
}

TEST_F(SimulatorIntegration, PacedStreamSpreadsItsAlertsOverTheTimeIntoOneCategory)
{
    Launch({ QStringLiteral("--paced"), QStringLiteral("400:1:Fast Movers") }, {}, false);
    LogIn();
    QElapsedTimer clock;
    qint64 firstMs = -1;
    qint64 lastMs = -1;
    m_connection->AddAlertListener([&](const std::string&) {
        if (!clock.isValid())
            clock.start();
        lastMs = clock.elapsed();
        if (firstMs < 0)
            firstMs = lastMs;
    });

    ASSERT_TRUE(m_simulator->WaitForLine("[client 1] load sent: 400 alerts", 20000)) << m_simulator->AllOutput();
    ASSERT_TRUE(RunEventLoopUntil([&] { return TotalAlerts(m_alerts) >= 400; }, 10000));
    RunEventLoopFor(100);
    EXPECT_EQ(m_alerts.size(), 1u);
    EXPECT_EQ(m_alerts["Fast Movers"].size(), 400u);
    // Sent as one burst they would arrive within a few milliseconds; paced, over about a second.
    EXPECT_GE(lastMs - firstMs, 500);
}
TEST_F(SimulatorIntegration, AnOutageDropsTheSessionAndItsReconnectTellsWhenTheLossBegan)
{
    Launch(
        { QStringLiteral("--rate"), QStringLiteral("5"), QStringLiteral("--outage"), QStringLiteral("2:1") });
    std::vector<TSessionCondition> conditions;
    m_connection->AddHealthListener([&] { conditions.push_back(m_connection->Health().Condition); });
    LogIn();
    ASSERT_TRUE(RunEventLoopUntil(
        [&] { return m_connection->Health().Working() && m_connection->Health().LostAt != 0; }, 20000))
        << m_simulator->AllOutput();
    EXPECT_GE(m_simulator->CountLinesContaining("outage: dropping 1 connections for 1 s"), 1);
    EXPECT_LT(m_connection->Health().LostAt, m_connection->Health().Since);
    EXPECT_NE(
        std::find(conditions.begin(), conditions.end(), TSessionCondition::Disconnected), conditions.end());
}

} // namespace
