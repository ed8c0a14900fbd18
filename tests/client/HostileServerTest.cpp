// The real session manager and one alert window of every kind, over loopback
// TCP, against the simulator's hostile streams: each case shows whether the
// client reports the fault, drops and remakes the connection (or keeps it when
// the data is merely odd), delivers what came before the fault, and how far
// its memory grows while it copes (a figure for docs/reliability.md; only
// growth without bound fails a case).
#include "AlertWindowKinds.h"
#include "AlertWindowUnit.h"
#include "ConfiguredWindows.h"
#include "DebugLogRecorder.h"
#include "EventLoop.h"
#include "HalvikGridFull.h"
#include "MainConnectionUnit.h"
#include "PointsTopListGrid.h"
#include "ProcessMemory.h"
#include "ScaledClock.h"
#include "SimulatorProcess.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
// Growth that means the client holds what it should have let go: the bomb
// decodes to 1 GiB, and each case's own figure is a few MiB to a few tens.
constexpr std::int64_t UnboundedGrowth = 512 << 20;
constexpr std::int64_t LongListRows = 100000;
constexpr std::size_t LongField = 1 << 20;
// Whether the layer has sent a ping whose answer has not come yet.
bool AwaitsPingAnswer(const TTalkWithServer& server)
{
    return std::any_of(server.PendingRequests().begin(), server.PendingRequests().end(),
        [](const TPendingRequest& pending) {
            return pending.Callback && !pending.Message.empty()
                && pending.Message.front() == TMessageToServer::value_type("command", "ping");
        });
}

// One window of every kind in the table of kinds, each on a category of its own.
std::string CategoryOf(const char* kindName)
{
    return std::string("Hostile ") + kindName;
}

std::string IniText()
{
    std::string text = "[General]\nwindow count=" + std::to_string(AlertWindowKinds().size()) + "\n";
    for (std::size_t i = 0; i < AlertWindowKinds().size(); ++i) {
        const TAlertWindowKindRow& kind = AlertWindowKinds()[i];
        text += "[Alert Window " + std::to_string(i) + "]\nsubscription=" + CategoryOf(kind.Name)
            + "\ndisplay=" + kind.Display + "\n";
    }
    return text;
}

// A listed symbol as the checks need it: its length and its start. Keeping
// whole copies of hostile lists would count the test's own memory as the
// client's.
struct TSeenSymbol {
    static constexpr std::size_t Kept = 64;
    std::size_t Size = 0;
    std::string Start;

    explicit TSeenSymbol(const std::string& symbol = {})
        : Size(symbol.size())
        , Start(symbol.substr(0, Kept))
    { }
    bool Is(const std::string& text) const { return Size == text.size() && Start == text; }
};

// What a window lists, newest or first row first: how many rows, the first few
// and the last.
struct TListed {
    static constexpr std::size_t HeadRows = 16;
    std::size_t Count = 0;
    std::vector<TSeenSymbol> Head;
    TSeenSymbol Last;
};

TListed ListedSymbols(const TAlertForm& window)
{
    TListed listed;
    const TAlertWindowKind& kind = *window.Kind();
    listed.Count = kind.ListedCount();
    for (std::size_t i = 0; i < listed.Count && i < TListed::HeadRows; ++i)
        listed.Head.emplace_back(kind.ListedSymbol(i));
    if (listed.Count > 0)
        listed.Last = TSeenSymbol(kind.ListedSymbol(listed.Count - 1));
    return listed;
}

class HostileServer;

enum class TOutcome { Reconnects, Kept, Stopped };

const char* OutcomeName(TOutcome outcome)
{
    switch (outcome) {
    case TOutcome::Reconnects:
        return "dropped, reconnected";
    case TOutcome::Kept:
        return "kept";
    case TOutcome::Stopped:
        return "stopped";
    }
    return "";
}

struct THostileCase {
    const char* Name;
    const char* Fault;
    TOutcome Outcome;
    // In the debug log; null: nothing may be logged.
    const char* DebugLine = nullptr;
    // The login answer reaches the client before the fault, so the next login resumes its session.
    bool ResumesSession = true;
    int TickMs = 20;
    // Test-clock time per tick, as a multiple of TickMs.
    double ClockSpeed = 25;
    // For a kept connection: when the client has taken in all of the fault.
    std::function<bool(HostileServer&)> Done;
    // What the case shows beyond the common checks.
    std::function<void(HostileServer&)> Check;
    // The stall check is what ends the connection.
    bool StallEndsIt = false;
};

void PrintTo(const THostileCase& test, std::ostream* os)
{
    *os << test.Name;
}

class HostileServer : public ::testing::Test {
public:
    void Launch(const QStringList& arguments, int tickMs, double clockSpeed, bool stallEndsIt = false)
    {
        m_simulator = std::make_unique<SimulatorProcess>(IniText());
        ASSERT_TRUE(m_simulator->Start(arguments)) << m_simulator->AllOutput();
        TMainConnectionEnvironment environment = TMainConnectionEnvironment::Default();
        m_clock = std::make_unique<ScaledClock>(clockSpeed);
        environment.Now = m_clock->Function();
        environment.TimerIntervalMs = 0;
        m_stallEndsIt = stallEndsIt;
        m_ticker.setInterval(tickMs);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { Tick(); });
        environment.ConfigFile = m_simulator->IniPath();
        m_connection = std::make_unique<TMainConnection>(std::move(environment));
        m_connection->AddAlertListener([this](const std::string& block) {
            ++m_blocks[block.substr(0, block.find("\r\n"))];
            ++m_total;
            if (block.rfind("Hostile Bomb\r\n", 0) == 0 && block.size() != LongField)
                ++m_misshapenBombs;
            if (block.rfind("Hostile Cut\r\n", 0) == 0)
                m_cutFrames.push_back(block.substr(block.find("frame=") + 6));
        });
        m_connection->OnStatusChange = [this] { m_statuses.push_back(m_connection->Status()); };
        m_windows = std::make_unique<TConfiguredWindows>(*m_connection);
        ASSERT_TRUE(m_windows->IsValid());
        for (const TAlertWindowKindRow& kind : AlertWindowKinds()) {
            TAlertForm& window = m_windows->Make(
                "subscription=" + CategoryOf(kind.Name) + "\r\ndisplay=" + kind.Display + "\r\n");
            m_connection->AddCategory(CategoryOf(kind.Name));
            window.show();
        }
        // After the windows: what a window shows once it has taken its first block,
        // which in the hostile-alert cases is the hostile one.
        m_connection->AddAlertListener([this](const std::string& block) {
            const std::string category = block.substr(0, block.find("\r\n"));
            for (std::size_t i = 0; i < AlertWindowKinds().size(); ++i) {
                TAlertForm& window = (*m_windows)[i];
                if (window.subscription != category || m_firstListed.count(category) != 0)
                    continue;
                window.grab();
                m_firstListed[category] = ListedSymbols(window);
            }
        });
        m_ticker.start();
    }

    // The session manager's tick, on the test's clock. Unless a stall is what
    // the case shows, time stands still while a live connection awaits a ping
    // answer: how soon a loaded machine gets it in is not what these cases are
    // about, so the stall check never cuts one short, and every reconnect left
    // is one the fault caused.
    void Tick()
    {
        const TTalkWithServer* server = m_connection->Server();
        if (!m_stallEndsIt && server && server->State() != TalkState::Closed && AwaitsPingAnswer(*server))
            return;
        m_clock->AdvanceRealMs(m_ticker.interval());
        m_connection->OnTimerTick();
    }

    void TearDown() override
    {
        m_ticker.stop();
        m_windows.reset();
        m_connection.reset();
    }

    void LogIn()
    {
        m_connection->SetUsername("mallory");
        m_connection->SetPassword("pw");
    }

    bool SawStatus(const std::string& status) const
    {
        return std::find(m_statuses.begin(), m_statuses.end(), status) != m_statuses.end();
    }

    int Blocks(const std::string& category) { return m_blocks[category]; }

    TAlertForm& Window(const std::string& kindName)
    {
        for (std::size_t i = 0; i < AlertWindowKinds().size(); ++i) {
            if ((*m_windows)[i].KindRow()->Name == kindName)
                return (*m_windows)[i];
        }
        throw std::logic_error("no window of that kind");
    }

    std::unique_ptr<SimulatorProcess> m_simulator;
    // Stepped by the ticker; time per tick is the case's ClockSpeed times TickMs.
    std::unique_ptr<ScaledClock> m_clock;
    std::unique_ptr<TMainConnection> m_connection;
    std::unique_ptr<TConfiguredWindows> m_windows;
    std::map<std::string, int> m_blocks;
    int m_total = 0;
    int m_misshapenBombs = 0;
    // The frame numbers of the truncated stream's blocks, in the order they came.
    std::vector<std::string> m_cutFrames;
    std::vector<std::string> m_statuses;
    std::map<std::string, TListed> m_firstListed;
    QTimer m_ticker;
    bool m_stallEndsIt = false;
};

// One line for docs/reliability.md: case, outcome, memory growth, time to recover.
void ReportFigures(const std::string& name, const std::string& outcome, std::int64_t growth, qint64 recoverMs)
{
    const std::string memory = ProcessMemory::FiguresAreMeaningful() ? std::to_string(growth / 1024) + " KiB"
                                                                     : std::string("not measured");
    std::printf("hostile-figures | %s | %s | %s | %lld ms |\n", name.c_str(), outcome.c_str(), memory.c_str(),
        static_cast<long long>(recoverMs));
}

class HostileCase : public HostileServer, public ::testing::WithParamInterface<THostileCase> { };

TEST_P(HostileCase, ClientCopes)
{
    const THostileCase& test = GetParam();
    DebugLogRecorder log;
    Launch({ QStringLiteral("--rate"), QStringLiteral("2"), QStringLiteral("--fault"),
               QString::fromLatin1(test.Fault) },
        test.TickMs, test.ClockSpeed, test.StallEndsIt);
    RunEventLoopFor(50);
    ProcessMemory::ResetPeak();
    const std::int64_t baseline = ProcessMemory::ResidentBytes().value_or(0);
    LogIn();

    ASSERT_TRUE(m_simulator->WaitForLine("[client 1] fault: ", 20000)) << m_simulator->AllOutput();
    QElapsedTimer sinceFault;
    sinceFault.start();
    qint64 recoverMs = 0;
    switch (test.Outcome) {
    case TOutcome::Reconnects:
        ASSERT_TRUE(m_simulator->WaitForLine("[client 2] request: message_id=1 command=login", 20000))
            << m_simulator->AllOutput();
        recoverMs = sinceFault.elapsed();
        // The simulator prints the request before it looks at the session it names.
        if (test.ResumesSession) {
            EXPECT_TRUE(m_simulator->WaitForLine(
                "[client 2] resuming session " + m_simulator->SessionIssuedTo(1), 20000))
                << m_simulator->AllOutput();
        }
        break;
    case TOutcome::Kept: {
        ASSERT_TRUE(test.Done);
        ASSERT_TRUE(RunEventLoopUntil([&] { return test.Done(*this); }, 60000))
            << m_simulator->AllOutput() << "debug log:\n"
            << (log.Lines().empty() ? "" : log.Lines().front()) << "\nstatuses: " << m_statuses.size()
            << (m_statuses.empty() ? "" : m_statuses.front()) << " total " << m_total << " session "
            << m_connection->SessionId();
        recoverMs = sinceFault.elapsed();
        // Still the same connection, alive: alerts keep coming and it is never restarted.
        const int before = m_total;
        RunEventLoopFor(std::min(3 * test.TickMs, 1500));
        EXPECT_TRUE(RunEventLoopUntil([&] { return m_total > before; }, 10000));
        EXPECT_EQ(m_simulator->CountLinesContaining("[client 2]"), 0) << m_simulator->AllOutput();
        ASSERT_NE(m_connection->Server(), nullptr);
        EXPECT_EQ(m_connection->Server()->State(), TalkState::Connected);
        break;
    }
    case TOutcome::Stopped:
        ASSERT_TRUE(RunEventLoopUntil([&] { return m_connection->Stopped(); }, 20000))
            << m_simulator->AllOutput();
        ASSERT_TRUE(RunEventLoopUntil([&] { return m_connection->Server() == nullptr; }, 20000));
        recoverMs = sinceFault.elapsed();
        RunEventLoopFor(30 * test.TickMs);
        EXPECT_EQ(m_simulator->CountLinesContaining("[client 2]"), 0);
        break;
    }

    if (test.DebugLine) {
        EXPECT_TRUE(std::any_of(log.Lines().begin(), log.Lines().end(), [&](const std::string& line) {
            return line.find(test.DebugLine) != std::string::npos;
        })) << (log.Lines().empty() ? std::string("(no debug lines)") : log.Lines().front());
    } else {
        EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
    }
    if (test.Check)
        test.Check(*this);

    const std::int64_t growth = ProcessMemory::PeakResidentBytes().value_or(0) - baseline;
    if (ProcessMemory::FiguresAreMeaningful()) {
        EXPECT_LT(growth, UnboundedGrowth) << growth / 1024 << " KiB";
    }
    ReportFigures(test.Name, OutcomeName(test.Outcome), growth, recoverMs);
}

// The hostile blocks go out right after the login answer, ahead of the ordinary
// alerts, so each window's first block is its hostile one.
bool AllHostileBlocksIn(HostileServer& server)
{
    return server.m_firstListed.size() == AlertWindowKinds().size();
}

// Every window listed the wanted symbol once it had taken its hostile block; the
// points list, whose rows end at the first without both numbers, listed nothing.
void EveryWindowListed(HostileServer& server, const std::function<bool(const TSeenSymbol&)>& wanted,
    bool pointsRowHasNumbers = true)
{
    for (const TAlertWindowKindRow& kind : AlertWindowKinds()) {
        const std::string category = CategoryOf(kind.Name);
        const TListed& listed = server.m_firstListed[category];
        if (!pointsRowHasNumbers && kind.Display == std::string("pointslist")) {
            EXPECT_EQ(listed.Count, 0u) << category;
            continue;
        }
        EXPECT_TRUE(std::any_of(listed.Head.begin(), listed.Head.end(), wanted)) << category;
    }
}

const char* const DataAvailable = "Location=TalkWithServer, TTalkWithServer.ServerConnectionDataAvailable";

INSTANTIATE_TEST_SUITE_P(Faults, HostileCase,
    ::testing::Values(
        THostileCase { "LengthClaimMaximum", "claim:2147483647", TOutcome::Reconnects,
            "announces 2147483647 body bytes", true, 20, 25, {}, {} },
        THostileCase { "LengthClaimNegative", "negative", TOutcome::Reconnects, "announces -1 body bytes",
            true, 20, 25, {}, {} },
        THostileCase { "Bomb", "bomb", TOutcome::Kept, nullptr, true, 2000, 1,
            [](HostileServer& s) { return s.Blocks("Hostile Bomb") == 1024; },
            [](HostileServer& s) { EXPECT_EQ(s.m_misshapenBombs, 0); } },
        THostileCase { "TruncatedMidFrame", "truncate", TOutcome::Reconnects, nullptr, true, 20, 25, {},
            [](HostileServer& s) {
                // Every connection brings the three whole frames before its cut, in
                // order; the cut one never arrives. The check may come while the
                // newest connection's frames are still coming in.
                ASSERT_GE(s.m_cutFrames.size(), 3u);
                for (std::size_t i = 0; i < s.m_cutFrames.size(); ++i)
                    EXPECT_EQ(s.m_cutFrames[i], std::to_string(i % 3)) << "block " << i;
            } },
        THostileCase { "BytesAfterStreamEnd", "end-stream", TOutcome::Reconnects,
            "unexpected data after the end of the compressed stream", true, 20, 25, {},
            [](HostileServer& s) { EXPECT_GE(s.Blocks("Hostile End"), 1); } },
        THostileCase { "OneBytePerWrite", "trickle", TOutcome::Kept, nullptr, true, 20, 25,
            [](HostileServer& s) {
                return s.SawStatus("Connected!") && s.m_connection->Status().rfind("Working:  ", 0) == 0
                    && s.Blocks(CategoryOf("halvik")) >= 2 && s.Blocks(CategoryOf("quickstrike")) >= 2;
            },
            [](HostileServer& s) { EXPECT_EQ(s.m_connection->SessionId(), s.m_simulator->SessionIssuedTo(1)); } },
        THostileCase { "HalfOpenLink", "half-open", TOutcome::Reconnects, nullptr, true, 20, 25, {},
            [](HostileServer& s) { EXPECT_TRUE(s.SawStatus("Disconnected.")); }, true },
        THostileCase { "LoginNeverAnswered", "mute", TOutcome::Reconnects, nullptr, false, 20, 25, {},
            [](HostileServer& s) {
                EXPECT_TRUE(s.SawStatus("Disconnected."));
                EXPECT_TRUE(s.m_connection->SessionId().empty());
            },
            true },
        THostileCase { "LongSymbol", "hostile-alert:long-symbol", TOutcome::Kept, nullptr, true, 500, 1,
            AllHostileBlocksIn,
            [](HostileServer& s) {
                EveryWindowListed(s, [](const TSeenSymbol& symbol) { return symbol.Size == LongField; });
            } },
        THostileCase { "ManyPairs", "hostile-alert:many-pairs", TOutcome::Kept, nullptr, true, 500, 1,
            AllHostileBlocksIn,
            [](HostileServer& s) {
                EveryWindowListed(s, [](const TSeenSymbol& symbol) { return symbol.Is("BASE"); });
            } },
        THostileCase { "BadEscapes", "hostile-alert:bad-escapes", TOutcome::Kept, nullptr, true, 500, 1,
            AllHostileBlocksIn,
            [](HostileServer& s) {
                EveryWindowListed(
                    s, [](const TSeenSymbol& symbol) { return symbol.Is(std::string("X%G1\0Y", 6)); }, false);
            } },
        THostileCase { "OddNumbers", "hostile-alert:odd-numbers", TOutcome::Kept, nullptr, true, 500, 1,
            AllHostileBlocksIn,
            [](HostileServer& s) {
                EveryWindowListed(s, [](const TSeenSymbol& symbol) { return symbol.Is("BASE"); }, false);
            } },
        THostileCase { "LongTopLists", "hostile-alert:long-list", TOutcome::Kept, nullptr, true, 500, 1,
            [](HostileServer& s) {
                return s.m_firstListed.count(CategoryOf("pointslist")) != 0
                    && s.m_firstListed.count(CategoryOf("halvik")) != 0;
            },
            [](HostileServer& s) {
                for (const std::string& category : { CategoryOf("pointslist"), CategoryOf("halvik") }) {
                    const TListed& listed = s.m_firstListed[category];
                    ASSERT_EQ(listed.Count, static_cast<std::size_t>(LongListRows)) << category;
                    EXPECT_TRUE(listed.Last.Is("L99999")) << category << ": " << listed.Last.Start;
                }
            } },
        THostileCase { "BollingerChurn", "hostile-alert:symbol-churn", TOutcome::Kept, nullptr, true, 2000, 1,
            [](HostileServer& s) { return s.Blocks(CategoryOf("set")) >= 200000; },
            [](HostileServer& s) {
                // Every symbol added was deleted again; the normal stream's own may be listed.
                EXPECT_LT(ListedSymbols(s.Window("set")).Count, 100u);
                EXPECT_LT(KindOf<TBollingerKind>(s.Window("set")).bollinger_symbols.Count(), 100u);
            } },
        THostileCase { "SessionAnswerAndUnknownIdFlood", "answer-flood", TOutcome::Kept, nullptr, true, 20, 25,
            [](HostileServer& s) { return s.m_connection->SessionId() == "flood-9999"; }, {} },
        THostileCase { "StopFlood", "stop-flood", TOutcome::Stopped, nullptr, true, 20, 25, {},
            [](HostileServer& s) {
                EXPECT_EQ(s.m_connection->Status(), "Stopped by the flood, answer 10000");
            } }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

TEST_F(HostileServer, EveryBitFlipOfASmallFrameEndsInAFreshConnection)
{
    DebugLogRecorder log;
    // Connection K flips bit K - 1, so one run covers every position.
    Launch({ QStringLiteral("--rate"), QStringLiteral("2"), QStringLiteral("--fault"),
               QStringLiteral("bitflip") },
        10, 50);
    RunEventLoopFor(50);
    ProcessMemory::ResetPeak();
    const std::int64_t baseline = ProcessMemory::ResidentBytes().value_or(0);
    LogIn();

    ASSERT_TRUE(m_simulator->WaitForLine("[client 1] fault: flipped bit 0 of the "))
        << m_simulator->AllOutput();
    std::string first;
    for (const std::string& line : m_simulator->Lines()) {
        if (line.rfind("[client 1] fault: flipped bit 0 of the ", 0) == 0)
            first = line;
    }
    const int bits = std::stoi(first.substr(first.find("of the ") + 7));
    ASSERT_GT(bits, 0);
    QElapsedTimer elapsed;
    elapsed.start();
    const std::string whole
        = "[client " + std::to_string(bits + 1) + "] fault: bit " + std::to_string(bits) + " is past the";
    ASSERT_TRUE(m_simulator->WaitForLine(whole, 90000)) << m_simulator->AllOutput();
    const qint64 perFlip = elapsed.elapsed() / bits;

    // Every connection after a flip resumed the session of the one before: the
    // login answer ahead of the flipped frame was delivered. The only other
    // cause allowed is the stall check, which no periodic answer ever resets on
    // these short connections: time stands still while one awaits its first
    // ping's answer, but when the server answers that before the flip the
    // check may cut the connection short, maybe before its login answer came,
    // which costs that connection and the next one.
    const auto stalls = std::count(m_statuses.begin(), m_statuses.end(), "Disconnected.");
    int resumedPrevious = 0;
    for (int client = 2; client <= bits + 1; ++client) {
        resumedPrevious += m_simulator->CountLinesContaining("[client " + std::to_string(client)
            + "] resuming session " + m_simulator->SessionIssuedTo(client - 1));
    }
    EXPECT_GE(resumedPrevious + 2 * stalls, bits) << stalls << " stall restarts";
    // A connection that gets the frame whole stays once a periodic ping is
    // answered on it.
    ASSERT_TRUE(RunEventLoopUntil(
        [&] { return m_connection->Status().rfind("Working:  ", 0) == 0; }, 10000))
        << m_simulator->AllOutput();
    const int connections = m_simulator->CountLinesContaining("] connected from ");
    const int before = m_total;
    EXPECT_TRUE(RunEventLoopUntil([&] { return m_total > before + 8; }, 10000));
    RunEventLoopFor(30 * 10);
    EXPECT_EQ(m_simulator->CountLinesContaining("] connected from "), connections) << m_simulator->AllOutput();
    const auto invalid = std::count_if(log.Lines().begin(), log.Lines().end(),
        [](const std::string& line) { return line.find(DataAvailable) != std::string::npos; });
    EXPECT_GT(invalid, 0);

    const std::int64_t growth = ProcessMemory::PeakResidentBytes().value_or(0) - baseline;
    if (ProcessMemory::FiguresAreMeaningful()) {
        EXPECT_LT(growth, UnboundedGrowth) << growth / 1024 << " KiB";
    }
    ReportFigures("BitFlip (" + std::to_string(bits) + " positions, " + std::to_string(invalid)
            + " reported as invalid data)",
        "dropped, reconnected", growth, perFlip);
}
} // namespace
