// The session manager over a fake transport: what it puts on the wire, how it
// reads the server's answers, and its keep-alive and reconnect rules, driven
// tick by tick with a fake clock.
#include "DebugLogRecorder.h"
#include "EventLoop.h"
#include "FakeClock.h"
#include "FakeServerConnection.h"
#include "MainConnectionUnit.h"
#include "ScopedSystemTextEncoding.h"
#include "SystemText.h"
#include "WireCodec.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {
using TWireMessages = std::vector<TWireMessage>;

// Builds the login request as it is expected on the wire. A message is an ordered list of pairs,
// so comparing with it checks the order of the fields as well as their values.
TWireMessage Login(const std::string& user, const std::string& password, const std::string& sessionId)
{
    return { { "message_id", "1" }, { "command", "login" }, { "username", user }, { "password", password },
        { "session_id", sessionId } };
}

// Returns the first value stored under the key. A missing key and an empty value give the same
// empty result, so a check for presence needs something else.
std::string Field(const TWireMessage& message, const std::string& key)
{
    for (const auto& [k, v] : message) {
        if (k == key)
            return v;
    }
    return {};
}

// Holds one session manager at a time together with the fake clock, the transport factory and the
// counter rate it is built from. Time and ticks move just when a test says so, while new
// connections are made by a wake-up that needs the event loop.
class MainConnectionTest : public ::testing::Test {
protected:
    void SetUp() override { Make(); }

    // Builds the session manager anew from the fixture's current members, so a test that changes
    // m_factory or m_counterRate calls this again afterwards. Without an argument the
    // configuration path names a file nobody has written, which leaves the default address.
    void Make(const QString& configFile = {})
    {
        // The old manager is destroyed before its successor is built, so the two do not exist side
        // by side.
        m_connection.reset();
        TMainConnectionEnvironment environment;
        environment.Now = m_clock.Function();
        environment.TimerIntervalMs = 0; // the tests tick by hand
        environment.ReadCounterRate = [this] { return m_counterRate; };
        environment.CreateTransport = m_factory;
        environment.ConfigFile
            = configFile.isEmpty() ? m_directory.filePath(QStringLiteral("Mevra.ini")) : configFile;
        m_connection = std::make_unique<TMainConnection>(std::move(environment));
        // Notes the status at each notification. The callback reads it through m_connection and is
        // therefore attached once that pointer holds the new manager.
        m_connection->OnStatusChange = [this] { m_statuses.push_back(m_connection->Status()); };
    }

    // Waits for the wake-up that makes a new connection, and reports it up.
    TFakeServerConnection& Connected()
    {
        TFakeServerConnection& transport = Made();
        transport.ReportConnected();
        return transport;
    }

    // Waits for the wake-up that makes a new connection, leaving it as it is.
    TFakeServerConnection& Made()
    {
        // The count is taken on entry, so the call has to come before the event loop makes the
        // connection. Once that has happened, the wait would be for yet another one.
        const int before = TFakeServerConnection::CreatedCount();
        EXPECT_TRUE(RunEventLoopUntil([&] { return TFakeServerConnection::CreatedCount() > before; }));
        TFakeServerConnection* transport = TFakeServerConnection::Latest();
        // A gtest assertion that returns early cannot be used in a function returning a reference,
        // so a missing transport is raised as an exception instead.
        if (!transport)
            throw std::runtime_error("no transport was made");
        // Each connection has its own server stream.
        m_deflater = std::make_unique<TWireDeflater>();
        return *transport;
    }

    // Both credentials are set before the event loop runs, so they lead to one connection, which
    // is then reported as up. The reference is valid until the manager drops that connection.
    TFakeServerConnection& LogIn(const std::string& user = "ann", const std::string& password = "pw")
    {
        m_connection->SetUsername(user);
        m_connection->SetPassword(password);
        return Connected();
    }

    // The requests on the wire so far, once at least count have arrived.
    TWireMessages Requests(TFakeServerConnection& transport, std::size_t count)
    {
        // Output written in this event leaves with the layer's posted flush.
        QCoreApplication::sendPostedEvents();
        TWireMessages messages;
        // The result of the wait is ignored on purpose: after a timeout the caller gets what has
        // arrived and compares the size itself. The whole stream is decoded on each pass, so the
        // list covers everything since the connection began and not just what is new.
        RunEventLoopUntil([&] {
            messages = transport.SentBytes().empty() ? TWireMessages {}
                                                     : DecodeClientStream(transport.SentBytes()).Messages;
            return messages.size() >= count;
        });
        return messages;
    }

    // A response frame on the newest connection's server stream.
    void Answer(TFakeServerConnection& transport, std::int32_t id, const std::string& body)
    {
        // The deflater carries its state from one frame to the next and belongs to the newest
        // connection, so answers have to go to that transport and in the order in which they are
        // to be read.
        transport.Deliver(m_deflater->Deflate(ServerFrameBytes(id, body)));
    }

    // Moves the clock forward before each tick. Tick(30, 5) is thirty ticks over 150 seconds,
    // while the default adds ticks without any time passing, which keeps the stall count apart
    // from the ping interval.
    void Tick(int count = 1, double secondsBetween = 0)
    {
        for (int i = 0; i < count; ++i) {
            m_clock.AdvanceSeconds(secondsBetween);
            m_connection->OnTimerTick();
        }
    }

    QTemporaryDir m_directory;
    TFakeServerConnection::TFactory m_factory = TFakeServerConnection::Factory();
    FakeClock m_clock;
    // Any rate other than 0 will do for the ordinary tests; 0 stands for a machine without the
    // counter, where no periodic pings are sent.
    std::int64_t m_counterRate = 2'000'000;
    std::unique_ptr<TMainConnection> m_connection;
    std::vector<std::string> m_statuses;
    std::unique_ptr<TWireDeflater> m_deflater;
};

TEST_F(MainConnectionTest, LoginSequenceGoesOutInOrderBehindTheNegotiation)
{
    // Five calls leave three categories: "ALPHA" repeats "Alpha" in other letters and the first
    // spelling stays, the empty name is dropped, and the rest go out sorted without regard to
    // case.
    for (const char* category : { "beta", "Alpha", "gamma", "ALPHA", "" })
        m_connection->AddCategory(category);
    const int before = TFakeServerConnection::CreatedCount();
    TFakeServerConnection& transport = LogIn("ann", "pw");
    // Both credentials changed in one event: one reconnect, not two.
    RunEventLoopFor(30);
    EXPECT_EQ(TFakeServerConnection::CreatedCount(), before + 1);
    EXPECT_EQ(transport.Host(), "localhost");
    EXPECT_EQ(transport.Port(), "9339");

    const TWireMessages requests = Requests(transport, 6);
    EXPECT_EQ(DecodeClientStream(transport.SentBytes()).Negotiation, WireNegotiationText);
    // The order is part of the check: login first, then the request for alerts, then the
    // categories, and the ping last. The answer to that ping, number 7, is what later turns the
    // status to "Connected!".
    const TWireMessages expected = {
        Login("ann", "pw", ""),
        { { "message_id", "8" }, { "command", "listen_for_alerts" } },
        { { "command", "add_alert_category" }, { "category", "Alpha" } },
        { { "command", "add_alert_category" }, { "category", "beta" } },
        { { "command", "add_alert_category" }, { "category", "gamma" } },
        { { "message_id", "7" }, { "command", "ping" }, { "response", "1" } },
    };
    EXPECT_EQ(requests, expected);
}

TEST_F(MainConnectionTest, AddressComesFromTheConnectionSection)
{
    const QString path = m_directory.filePath(QStringLiteral("custom.ini"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The address stands behind another section, so it has to be looked up by section and key. It
    // is then split at the colon into host and port.
    file.write("[General]\r\ntitle=x\r\n[Connection]\r\naddress=alerts.example.test:7001\r\n");
    file.close();
    Make(path);
    EXPECT_EQ(m_connection->Address(), "alerts.example.test:7001");
    TFakeServerConnection& transport = LogIn();
    EXPECT_EQ(transport.Host(), "alerts.example.test");
    EXPECT_EQ(transport.Port(), "7001");

    // The file does not exist. That is no error and gives the built-in address.
    Make(m_directory.filePath(QStringLiteral("absent.ini")));
    EXPECT_EQ(m_connection->Address(), "localhost:9339");
}

TEST_F(MainConnectionTest, HttpTunnelUrlSendsEveryConnectionThroughTheTunnel)
{
    // The text written under [Connection] and the settings expected from it. An empty tunnel
    // address means no tunnel. With a tunnel, a timeout that is absent or 0 becomes 30000, a proxy
    // without a port gives port 0, and the brackets around an IPv6 proxy are taken off.
    struct TCase {
        const char* Connection;
        bool Tunnel;
        std::string Proxy;
        int ProxyPort;
        int Timeout;
    };
    // Port 9 of loopback: the tunnel's download fails there without leaving the machine.
    const std::vector<TCase> cases {
        { "address=alerts.example.test:7001\r\n", false, "", 0, 0 },
        { "http tunnel url=\r\n", false, "", 0, 0 },
        { "http tunnel url=http://127.0.0.1:9/t\r\n", true, "", 0, 30000 },
        { "http tunnel url=http://127.0.0.1:9/t\r\nhttp proxy=proxy.example.test:3128\r\n"
          "http tunnel timeout=4500\r\n",
            true, "proxy.example.test", 3128, 4500 },
        { "http tunnel url=http://127.0.0.1:9/t\r\nhttp proxy=[::1]:8080\r\nhttp tunnel timeout=0\r\n", true,
            "::1", 8080, 30000 },
        { "http tunnel url=http://127.0.0.1:9/t\r\nhttp proxy=proxy.example.test\r\n", true,
            "proxy.example.test", 0, 30000 },
    };
    const QString path = m_directory.filePath(QStringLiteral("tunnel.ini"));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Connection);
        QFile file(path);
        // The same file serves all cases, so it is truncated to keep the longer lines of one case
        // out of the next. It is closed before Make, so that its content is on disk when the
        // manager is built.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("[Connection]\r\n") + c.Connection);
        file.close();
        Make(path);
        const int before = TFakeServerConnection::CreatedCount();
        m_connection->SetUsername("ann");
        m_connection->SetPassword("pw");
        ASSERT_TRUE(RunEventLoopUntil([&] { return m_connection->Server() != nullptr; }));
        const TTalkWithServer& server = *m_connection->Server();
        EXPECT_EQ(server.Settings.UseHttpTunnel, c.Tunnel);
        EXPECT_EQ(server.Settings.HttpTunnelUrl, c.Tunnel ? "http://127.0.0.1:9/t" : "");
        EXPECT_EQ(server.Settings.Proxy, c.Proxy);
        EXPECT_EQ(server.Settings.ProxyPort, c.ProxyPort);
        EXPECT_EQ(server.Settings.RequestTimeout, c.Timeout);
        // The tunnel takes the place of the TCP transport, made by the same factory.
        ASSERT_GT(TFakeServerConnection::CreatedCount(), before);
        EXPECT_EQ(TFakeServerConnection::Latest()->Settings.UseHttpTunnel, c.Tunnel);
        // Ends this case's connection before the file is rewritten for the next. Make accepts the
        // empty pointer this leaves.
        m_connection.reset();
    }
}

TEST_F(MainConnectionTest, EmptyPasswordConnectsButNeverLogsInOrReconnects)
{
    TFakeServerConnection& transport = LogIn("ann", "");
    RunEventLoopFor(30);
    // The transport is up, yet nothing but the negotiation text has been written: no login, and no
    // request for alerts.
    EXPECT_EQ(transport.SentBytes(), WireNegotiationText);

    // Thirty ticks over 150 seconds go past both the ping interval and the stall limit of 25
    // ticks, so this shows that neither applies without a login.
    Tick(30, 5);
    EXPECT_TRUE(Requests(transport, 0).empty());
    const int made = TFakeServerConnection::CreatedCount();
    transport.ReportClosed();
    Tick();
    // The tick drops the closed connection, and the event loop that runs afterwards must not bring
    // a new one.
    EXPECT_EQ(m_connection->Server(), nullptr);
    RunEventLoopFor(30);
    EXPECT_EQ(TFakeServerConnection::CreatedCount(), made);
}

TEST_F(MainConnectionTest, SameCredentialsAgainChangeNothing)
{
    TFakeServerConnection& transport = LogIn();
    TTalkWithServer* server = m_connection->Server();
    // Answering the first ping sets the status to "Connected!", which gives the test something
    // that an unwanted reconnect would disturb.
    Answer(transport, 7, "");
    const int made = TFakeServerConnection::CreatedCount();
    m_connection->SetUsername("ann");
    m_connection->SetPassword("pw");
    RunEventLoopFor(30);
    EXPECT_EQ(TFakeServerConnection::CreatedCount(), made);
    // The same object is expected and not merely an equal state, so a quiet replacement would be
    // noticed too.
    EXPECT_EQ(m_connection->Server(), server);
    EXPECT_EQ(m_connection->Status(), "Connected!");
}

// One server answer to the login with the state expected after it. Name becomes the last part of
// the test's name, where gtest accepts letters, digits and underscores.
struct TLoginAnswerCase {
    const char* Name;
    std::string Answer;
    bool Stopped;
    std::string Status;
    std::string SessionId;
};

class MainConnectionLoginAnswer : public MainConnectionTest,
                                  public ::testing::WithParamInterface<TLoginAnswerCase> { };

TEST_P(MainConnectionLoginAnswer, IsReadLineByLine)
{
    TFakeServerConnection& transport = LogIn();
    // Brings the status to "Connected!" beforehand. Cases that give no reason must leave exactly
    // this text in place.
    Answer(transport, 7, "");
    // The login request keeps waiting, so every answer reaches it; the first sets a known id.
    Answer(transport, 1, "SESSION ID\r\nold");
    Answer(transport, 1, GetParam().Answer);
    EXPECT_EQ(m_connection->Stopped(), GetParam().Stopped);
    EXPECT_EQ(m_connection->Status(), GetParam().Status);
    EXPECT_EQ(m_connection->SessionId(), GetParam().SessionId);
}

// The first line selects the meaning and must match exactly, so "stop" has no effect. The second
// line is the reason or the new session id, and a third is ignored. CR LF, LF alone and CR alone
// all end a line. If the second line is missing, the earlier value stays.
INSTANTIATE_TEST_SUITE_P(Answers, MainConnectionLoginAnswer,
    ::testing::Values(TLoginAnswerCase { "StopAlone", "STOP", true, "Connected!", "old" },
        TLoginAnswerCase { "StopWithReason", "STOP\r\nAccount disabled", true, "Account disabled", "old" },
        TLoginAnswerCase { "StopWithLfAndMore", "STOP\nNo\r\nthird", true, "No", "old" },
        TLoginAnswerCase { "StopIsCaseSensitive", "stop\r\nNo", false, "Connected!", "old" },
        TLoginAnswerCase { "SessionId", "SESSION ID\r\nnew-1", false, "Connected!", "new-1" },
        TLoginAnswerCase { "SessionIdCrOnly", "SESSION ID\rnew-2\r", false, "Connected!", "new-2" },
        TLoginAnswerCase { "SessionIdWithoutValue", "SESSION ID", false, "Connected!", "old" },
        TLoginAnswerCase { "Empty", "", false, "Connected!", "old" }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

TEST_F(MainConnectionTest, StoppedSessionNeitherPingsNorReconnectsUntilLoggedInAgain)
{
    TFakeServerConnection& transport = LogIn();
    // With no categories the login sequence is three requests: login, the request for alerts and
    // the first ping. The test waits for all of them, so that a later count cannot grow through
    // late arrivals.
    const std::size_t sent = Requests(transport, 3).size();
    Answer(transport, 1, "STOP\r\nGo away");
    // Enough ticks for a stall and enough time for many pings; a stopped session must show
    // neither.
    Tick(30, 5);
    EXPECT_EQ(Requests(transport, sent).size(), sent);

    const int made = TFakeServerConnection::CreatedCount();
    transport.ReportClosed();
    Tick();
    RunEventLoopFor(30);
    EXPECT_EQ(m_connection->Server(), nullptr);
    EXPECT_EQ(TFakeServerConnection::CreatedCount(), made);
    // The server's reason outlasts the loss of the connection, so the user can still read why the
    // session ended.
    EXPECT_EQ(m_connection->Status(), "Go away");

    // The same credentials again: a stopped session always starts over.
    m_connection->SetUsername("ann");
    TFakeServerConnection& again = Connected();
    EXPECT_FALSE(m_connection->Stopped());
    // The new login carries an empty session id, as none was given during the stopped session.
    EXPECT_EQ(Requests(again, 1).at(0), Login("ann", "pw", ""));
}

TEST_F(MainConnectionTest, SessionIdTravelsToTheNextLoginUntilReset)
{
    TFakeServerConnection& first = LogIn();
    Answer(first, 1, "SESSION ID\r\nS-42");
    first.ReportClosed();
    // The first ping was not answered, so the status has not changed so far, and the close alone
    // does not change it either.
    EXPECT_EQ(m_connection->Status(), "");
    Tick();
    TFakeServerConnection& second = Connected();
    EXPECT_EQ(Requests(second, 1).at(0), Login("ann", "pw", "S-42"));

    // Unlike a lost connection, a reset forgets the session id. It also starts a new connection
    // without waiting for a tick.
    m_connection->ResetConnection();
    EXPECT_EQ(m_connection->Status(), "");
    // The reset accounts for both entries: first "Disconnected.", then the empty text. Losing the
    // first connection and replacing it were not announced.
    EXPECT_EQ(m_statuses, (std::vector<std::string> { "Disconnected.", "" }));
    TFakeServerConnection& third = Connected();
    EXPECT_EQ(Requests(third, 1).at(0), Login("ann", "pw", ""));
}

TEST_F(MainConnectionTest, ClosedConnectionIsReplacedAtTheNextTickOnly)
{
    TFakeServerConnection& transport = LogIn();
    Answer(transport, 7, "");
    const int made = TFakeServerConnection::CreatedCount();
    transport.ReportClosed();
    // Running the event loop without a tick must not replace the connection. The closed one stays
    // available until then, so its state can still be read.
    RunEventLoopFor(30);
    EXPECT_EQ(TFakeServerConnection::CreatedCount(), made);
    ASSERT_NE(m_connection->Server(), nullptr);
    EXPECT_EQ(m_connection->Server()->State(), TalkState::Closed);

    Tick();
    // The tick just drops the old connection; the new one is made by a wake-up that follows, which
    // the next line waits for.
    EXPECT_EQ(m_connection->Server(), nullptr);
    TFakeServerConnection& next = Connected();
    EXPECT_EQ(Requests(next, 3).size(), 3u);
    // The first ping on the new connection is still unanswered here, so this is the earlier
    // status, carried over the replacement of a working connection.
    EXPECT_EQ(m_connection->Status(), "Connected!");
}

TEST_F(MainConnectionTest, PeriodicPingEveryFiveSecondsAndLateAnswersIgnored)
{
    TFakeServerConnection& transport = LogIn();
    Answer(transport, 7, "");
    EXPECT_EQ(m_connection->Status(), "Connected!");

    // Due only once 4.5 s have passed since the layer was made.
    Tick(1, 4.4);
    EXPECT_EQ(Requests(transport, 3).size(), 3u);
    // 4.4 and 0.2 make 4.6 seconds, which is past the limit of 4.5, so this tick sends the fourth
    // request.
    Tick(1, 0.2);
    TWireMessages requests = Requests(transport, 4);
    ASSERT_EQ(requests.size(), 4u);
    const std::string firstId = Field(requests[3], "message_id");
    EXPECT_EQ(Field(requests[3], "command"), "ping");

    // The interval is counted from the last ping: another 4.4 seconds are too few, although 9
    // seconds have passed in all.
    Tick(1, 4.4);
    EXPECT_EQ(Requests(transport, 4).size(), 4u);
    Tick(1, 0.2);
    requests = Requests(transport, 5);
    ASSERT_EQ(requests.size(), 5u);
    const std::string secondId = Field(requests[4], "message_id");
    ASSERT_NE(firstId, secondId);
    // Each of the four ticks so far has been counted, including the two that sent a ping. Sending
    // does not reset the count; an answer to the latest ping does.
    EXPECT_EQ(m_connection->TicksSincePing(), 4);

    // The answer to the first ping comes after the second was sent: ignored.
    Answer(transport, std::stoi(firstId), "");
    EXPECT_EQ(m_connection->TicksSincePing(), 4);
    EXPECT_EQ(m_connection->Status(), "Connected!");

    Answer(transport, std::stoi(secondId), "");
    EXPECT_EQ(m_connection->TicksSincePing(), 0);
    const std::string status = m_connection->Status();
    // rfind with position 0 tests for a prefix. "Working:  " has two blanks and is 10 characters
    // long, which is where the 10 in the substr call below comes from.
    ASSERT_EQ(status.rfind("Working:  ", 0), 0u) << status;
    // The long time format of the tests' locale, without its time zone.
    const QLocale locale;
    ASSERT_EQ(locale.timeFormat(QLocale::LongFormat), QStringLiteral("h:mm:ss AP t"));
    const QString time = QString::fromStdString(status.substr(10));
    EXPECT_TRUE(locale.toTime(time, QStringLiteral("h:mm:ss AP")).isValid()) << status;
}

TEST_F(MainConnectionTest, WorkingTimeIsSystemTextInTheSystemsCodePage)
{
    // A locale whose morning and afternoon marks are not ASCII, under a code
    // page that is not UTF-8: the status must read back as the locale wrote it.
    // Windows has such a code page of its own; elsewhere Latin-1 stands in.
    const QLocale previous;
    QLocale::setDefault(QLocale(QStringLiteral("tr_CY")));
#ifdef Q_OS_WIN
    ASSERT_NE(::GetACP(), static_cast<UINT>(CP_UTF8));
#else
    const ScopedSystemTextEncoding windowsCodePage(QStringConverter::Latin1);
#endif
    TFakeServerConnection& transport = LogIn();
    // One tick after 5 seconds is past the 4.5 second limit, so a periodic ping follows the three
    // requests of the login. Its answer is what writes the time into the status.
    Tick(1, 5);
    const TWireMessages requests = Requests(transport, 4);
    ASSERT_EQ(requests.size(), 4u);
    Answer(transport, std::stoi(Field(requests[3], "message_id")), "");
    // The status is decoded with the system encoding and compared as Unicode. The default locale
    // is put back before the checks, which no longer need it.
    const QString status = FromSystemText(m_connection->Status());
    QLocale::setDefault(previous);
    EXPECT_TRUE(status.startsWith(QStringLiteral("Working:  "))) << status.toStdString();
    // The two Turkish marks for morning and afternoon. Either is accepted, because the test is
    // about the letters surviving the code page and not about the hour.
    EXPECT_TRUE(status.endsWith(QStringLiteral("\u00d6\u00d6")) || status.endsWith(QStringLiteral("\u00d6S")))
        << status.toStdString();
}

TEST(TimeFormatWithoutZoneTest, LeavesOutZoneFieldsAndTheirSurroundings)
{
    // A zone field goes together with the blank or the brackets around it: "h:mm:ss t AP" keeps a
    // single blank, and "(t)" leaves no empty brackets. A letter t inside quotes is text and no
    // zone field.
    const struct {
        const char* format;
        const char* expected;
    } cases[] = {
        { "h:mm:ss AP t", "h:mm:ss AP" },
        { "HH:mm:ss t", "HH:mm:ss" },
        { "h:mm:ss t AP", "h:mm:ss AP" },
        { "tttt HH:mm:ss", "HH:mm:ss" },
        { "HH:mm:ss (t)", "HH:mm:ss" },
        { "HH 'h' mm 'min' ss 's' tttt", "HH 'h' mm 'min' ss 's'" },
        // Quoted text is kept, letters and quotes alike.
        { "h 'at' mm 't''s' ss", "h 'at' mm 't''s' ss" },
        { "HH:mm:ss", "HH:mm:ss" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeFormatWithoutZone(QString::fromLatin1(c.format)), QString::fromLatin1(c.expected))
            << c.format;
}

TEST_F(MainConnectionTest, FirstPingAnsweredAfterTheFirstTicksStillConnects)
{
    TFakeServerConnection& transport = LogIn();
    // This tick brings the count to 1 without any time passing, and the next one brings it to 2.
    // That is the value checked after the first ping's answer.
    Tick();
    Tick(1, 5); // a periodic ping goes out before the first one is answered
    const TWireMessages requests = Requests(transport, 4);
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(Field(requests[3], "command"), "ping");
    // Sending the periodic ping does not touch the status; it is still waiting for an answer.
    EXPECT_EQ(m_connection->Status(), "");

    Answer(transport, 7, "");
    EXPECT_EQ(m_connection->Status(), "Connected!");
    EXPECT_EQ(m_connection->TicksSincePing(), 2); // only a periodic answer resets the count
    Answer(transport, std::stoi(Field(requests[3], "message_id")), "");
    EXPECT_EQ(m_connection->TicksSincePing(), 0);
    EXPECT_EQ(m_connection->Status().rfind("Working:  ", 0), 0u) << m_connection->Status();
}

TEST_F(MainConnectionTest, StallWhileTheTransportNeverComesUpMakesAFreshConnection)
{
    m_connection->SetUsername("ann");
    m_connection->SetPassword("pw");
    // Made is used in place of Connected, so the transport is left in its connecting state. The
    // pointer is later compared and not followed, because the object is expected to be gone by
    // then.
    TFakeServerConnection* stuck = &Made();
    // Twenty-four ticks of half a second are 12 seconds, one tick short of the limit. The next one
    // is the twenty-fifth and makes the 12.5 seconds named in the message.
    Tick(24, 0.5);
    EXPECT_EQ(TFakeServerConnection::Latest(), stuck);
    EXPECT_EQ(m_connection->Status(), "");

    // The attempt that never came up is told as such.
    const DebugLogRecorder log;
    Tick(1, 0.5);
    EXPECT_EQ(m_connection->Status(), "Not connected: the connection was not made within 12.5 s");
    EXPECT_EQ(log.Lines(), std::vector<std::string> { m_connection->Status() });
    // Looks for the old transport among the living ones before the event loop runs again. The new
    // transport is made in that loop, so it cannot yet have taken over the old address.
    const auto& alive = TFakeServerConnection::Instances();
    EXPECT_EQ(std::find(alive.begin(), alive.end(), stuck), alive.end());
    TFakeServerConnection& next = Connected();
    // The new connection carries its own login sequence, none of the old one's queued pings.
    const TWireMessages requests = Requests(next, 3);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0], Login("ann", "pw", ""));
    // Number 7 is the ping that ends the login sequence. A leftover ping from the stuck connection
    // would show here under another number or as an extra request.
    EXPECT_EQ(Field(requests[2], "message_id"), "7");
    Answer(next, 7, "");
    EXPECT_EQ(m_connection->Status(), "Connected!");
}

TEST_F(MainConnectionTest, ConnectFailingInsideTheCallIsRetriedAtTheNextTick)
{
    // The counter makes the first transport fail inside its connect call and lets the later one
    // succeed. The manager was already built with the earlier factory, hence the Make that
    // follows.
    m_factory = TFakeServerConnection::Factory([](TFakeServerConnection& transport) {
        static int made = 0;
        transport.FailConnect = ++made == 1;
    });
    Make();
    m_connection->SetUsername("ann");
    m_connection->SetPassword("pw");
    TFakeServerConnection& failed = Made();
    EXPECT_EQ(failed.State(), TFakeServerConnection::TState::Closed);
    // The failed connection is kept with its state and error text until a tick collects it, in the
    // same way as one that closed later.
    ASSERT_NE(m_connection->Server(), nullptr);
    EXPECT_EQ(m_connection->Server()->State(), TalkState::Closed);
    EXPECT_EQ(m_connection->Server()->ErrorMessage(), "DNS error");
    const int made = TFakeServerConnection::CreatedCount();
    RunEventLoopFor(30);
    EXPECT_EQ(TFakeServerConnection::CreatedCount(), made); // no retry before the tick

    Tick();
    TFakeServerConnection& next = Connected();
    EXPECT_EQ(Requests(next, 1).at(0), Login("ann", "pw", ""));
    Answer(next, 7, "");
    EXPECT_EQ(m_connection->Status(), "Connected!");
}

TEST_F(MainConnectionTest, AFailedConnectionIsToldOncePerReasonNeverWithPasswordOrQuery)
{
    const QString path = m_directory.filePath(QStringLiteral("tunnel.ini"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Connection]\r\nhttp tunnel url=https://gate.example.test/t?key=k3y\r\n");
    file.close();
    std::string failure;
    // The factory reads failure at the moment a transport is made: an empty text means that
    // connecting works, any other text is the error it fails with. The capture by reference lets
    // one factory serve all attempts.
    m_factory = TFakeServerConnection::Factory([&failure](TFakeServerConnection& transport) {
        transport.FailConnect = !failure.empty();
        transport.FailConnectMessage = failure;
    });
    Make(path);
    const DebugLogRecorder log;
    // One failed attempt from start to report. The reason is set before the event loop makes the
    // transport, and the tick collects the failed connection, reports it and clears the way for
    // the next attempt.
    const auto attempt = [&](const std::string& reason) {
        failure = reason;
        Made();
        Tick();
    };

    m_connection->SetUsername("ann");
    m_connection->SetPassword("hunter2");
    attempt("THttpTunnel: the tunnel URL answered 403 Forbidden instead of 200");
    attempt("THttpTunnel: the tunnel URL answered 403 Forbidden instead of 200");
    // This reason contains both things that must not be shown. The query of the address is cut to
    // "?..." and the password becomes "****", while host, path and the rest of the wording stay.
    attempt("THttpTunnel: https://gate.example.test/t?key=k3y refused hunter2");
    const std::string forbidden
        = "Not connected: THttpTunnel: the tunnel URL answered 403 Forbidden instead of 200";
    const std::string redacted = "Not connected: THttpTunnel: https://gate.example.test/t?... refused ****";
    // Three attempts give two lines, because the second failed for the same reason as the first.
    // The status changes are held to the same list as the log.
    EXPECT_EQ(log.Lines(), (std::vector<std::string> { forbidden, redacted }));
    EXPECT_EQ(m_statuses, (std::vector<std::string> { forbidden, redacted }));

    // Once a connection works, the same failure is news again; the end of one
    // that worked is no failed attempt.
    failure.clear();
    TFakeServerConnection& working = Connected();
    Answer(working, 7, "");
    EXPECT_EQ(m_connection->Status(), "Connected!");
    // This connection had been working, so its end goes through the tick without a "Not connected"
    // text, even though the transport gives an error message.
    working.ReportClosed("Unexpected disconnect from server.");
    Tick();
    EXPECT_EQ(m_connection->Status(), "Connected!");
    attempt("THttpTunnel: the tunnel URL answered 403 Forbidden instead of 200");
    // The forbidden text appears a second time because the successful connection in between
    // cleared the memory of the last reason.
    EXPECT_EQ(log.Lines(), (std::vector<std::string> { forbidden, redacted, forbidden }));
    EXPECT_EQ(m_connection->Status(), forbidden);
}

TEST_F(MainConnectionTest, StallRestartsOnTheTwentyFifthTickKeepingTheSession)
{
    TFakeServerConnection& transport = LogIn();
    Answer(transport, 1, "SESSION ID\r\nS-7");
    Answer(transport, 7, "");
    TTalkWithServer* server = m_connection->Server();
    // No time passes during these ticks, so no periodic ping falls due and the stall can be seen
    // to depend on the number of ticks. After 24 of them the same connection is still in use.
    Tick(24);
    EXPECT_EQ(m_connection->Server(), server);
    EXPECT_EQ(m_connection->Status(), "Connected!");

    Tick();
    // A connection that had been working reads "Disconnected." after a stall, in contrast to the
    // "Not connected" text for one that did not come up.
    EXPECT_EQ(m_connection->Status(), "Disconnected.");
    EXPECT_EQ(m_connection->TicksSincePing(), 0);
    TFakeServerConnection& next = Connected();
    // A stall keeps the session id, so the login on the new connection can offer it to the server;
    // ResetConnection clears it.
    EXPECT_EQ(Requests(next, 1).at(0), Login("ann", "pw", "S-7"));
    EXPECT_EQ(m_connection->Status(), "Disconnected.");
    Answer(next, 7, "");
    EXPECT_EQ(m_statuses, (std::vector<std::string> { "Connected!", "Disconnected.", "Connected!" }));
}

TEST_F(MainConnectionTest, WithoutHighResolutionCounterNoPingsAndTheStallCheckRestarts)
{
    // The rate is an input of Make, so the manager has to be rebuilt for the change to count.
    m_counterRate = 0;
    Make();
    EXPECT_EQ(m_connection->CounterRate(), 0);
    TFakeServerConnection& transport = LogIn();
    Answer(transport, 7, "");
    // At 5 seconds a tick, pings would be due with a working counter. The number of requests stays
    // at three, while the tick count goes on towards the stall limit.
    Tick(24, 5);
    EXPECT_EQ(Requests(transport, 3).size(), 3u);
    EXPECT_EQ(m_connection->Status(), "Connected!");
    // The twenty-fifth tick restarts the connection. Without pings no periodic answer can reset
    // the count, so the restart comes even though the first ping was answered.
    Tick(1, 5);
    EXPECT_EQ(m_connection->Status(), "Disconnected.");
}

TEST_F(MainConnectionTest, SetStatusNotifiesOnlyChangesAndSurvivesAFailingObserver)
{
    m_connection->SetStatus("a");
    // The same text again is no change, so the observer hears of "a" once.
    m_connection->SetStatus("a");
    m_connection->SetStatus("b");
    EXPECT_EQ(m_statuses, (std::vector<std::string> { "a", "b" }));

    DebugLogRecorder log;
    // Replaces the fixture's recording observer. The new status has to be in place although the
    // observer throws, and the error goes to the log instead of to the caller of SetStatus.
    m_connection->OnStatusChange = [] { throw std::runtime_error("observer broke"); };
    m_connection->SetStatus("c");
    EXPECT_EQ(m_connection->Status(), "c");
    // Not every thrown value derives from std::exception. An int carries no message, so the log
    // line names its type instead.
    m_connection->OnStatusChange = [] { throw 5; };
    EXPECT_NO_THROW(m_connection->SetStatus("d"));
    EXPECT_EQ(m_connection->Status(), "d");
    EXPECT_EQ(log.Lines(),
        (std::vector<std::string> { "Class=std::runtime_error, Message=observer broke, "
                                    "Location=MainConnectionUnit, TMainConnection.SetStatus",
            "Class=int, Message=an error of type int, which carries no message, Location=MainConnectionUnit, "
            "TMainConnection.SetStatus" }));
}

TEST_F(MainConnectionTest, AlertsReachListenersInOrderDespiteAFailingOne)
{
    std::vector<std::string> calls;
    m_connection->AddAlertListener([&](const std::string& data) { calls.push_back("1:" + data); });
    // Fails in a different way for each block, a standard exception for the first and an int for
    // "second", so that both kinds are seen not to keep the third listener from its turn.
    m_connection->AddAlertListener([&](const std::string& data) {
        calls.push_back("2:" + data);
        if (data == "second")
            throw 2;
        throw std::runtime_error("window broke");
    });
    m_connection->AddAlertListener([&](const std::string& data) {
        calls.push_back("3:" + data);
        // Registering during a delivery is safe; the newcomer starts with the next block.
        if (calls.size() < 4)
            m_connection->AddAlertListener([&](const std::string& later) { calls.push_back("4:" + later); });
    });

    DebugLogRecorder log;
    TFakeServerConnection& transport = LogIn();
    // The length of 22 takes in the NUL and the "y" behind it, which a plain literal would lose.
    // The listeners must get the block byte for byte, with %26 still encoded.
    const std::string block("Cat\r\nsymbol=A%26B&x=\0y", 22);
    Answer(transport, 8, block);
    Answer(transport, 8, "second");
    // With false as its first argument the call passes nothing on, which is why "ignored" does not
    // appear in the expected list.
    m_connection->DeliverAlertData(false, "ignored", {});
    const std::vector<std::string> expected
        = { "1:" + block, "2:" + block, "3:" + block, "1:second", "2:second", "3:second", "4:second" };
    EXPECT_EQ(calls, expected);
    // The failing window's errors, of any kind, reach the debug window.
    EXPECT_EQ(log.Lines(),
        (std::vector<std::string> {
            "Class=std::runtime_error, Message=window broke, Location=MainConnectionUnit, "
            "TMainConnection.DeliverAlertData",
            "Class=int, Message=an error of type int, which carries no message, Location=MainConnectionUnit, "
            "TMainConnection.DeliverAlertData" }));
}

TEST(MainConnectionTimer, TickErrorIsLoggedInsteadOfEscapingTheEventLoop)
{
    DebugLogRecorder log;
    // Chooses what the clock does: 0 returns a fixed time, 1 throws a standard exception and 2
    // throws an int. It is declared before the connection that reads it through the clock, so it
    // outlives that connection.
    int failing = 0;
    TMainConnectionEnvironment environment;
    environment.Now = [&]() -> double {
        if (failing == 1)
            throw std::runtime_error("clock broke");
        if (failing == 2)
            throw failing;
        return 45000.0;
    };
    // Unlike the fixture, this test lets the real timer run, since the point is what happens when
    // a tick started by the event loop fails.
    environment.TimerIntervalMs = 5;
    environment.CreateTransport = TFakeServerConnection::Factory();
    TMainConnection connection(std::move(environment));
    connection.SetUsername("ann");
    connection.SetPassword("pw");
    // The connection is set up while the clock still works, so that the error provoked afterwards
    // comes from a tick.
    ASSERT_TRUE(RunEventLoopUntil([&] { return connection.Server() != nullptr; }));
    failing = 1;
    ASSERT_TRUE(RunEventLoopUntil([&] { return !log.Lines().empty(); }));
    EXPECT_EQ(log.Lines().front(),
        "Class=std::runtime_error, Message=clock broke, Location=MainConnectionUnit, "
        "TMainConnection.OnTimerTick");
    // Ticks happen just while the event loop runs, so no line can be added between this count and
    // the switch to the other error. The next line to arrive must come from the int.
    const std::size_t logged = log.Lines().size();
    failing = 2;
    ASSERT_TRUE(RunEventLoopUntil([&] { return log.Lines().size() > logged; }));
    EXPECT_EQ(log.Lines().back(),
        "Class=int, Message=an error of type int, which carries no message, Location=MainConnectionUnit, "
        "TMainConnection.OnTimerTick");
}
} // namespace

// The default clock is the local wall clock in days since 1899-12-30: a wrong
// zone offset or epoch shows as hours or days.
TEST(MainConnectionClock, TheDefaultClockIsTheLocalWallClockInDays)
{
    // Computes the expected value by another route: whole days from the calendar date plus the
    // part of the day gone by, so noon adds 0.5.
    const auto localDays = [] {
        const QDateTime now = QDateTime::currentDateTime();
        return static_cast<double>(QDate(1899, 12, 30).daysTo(now.date()))
            + static_cast<double>(now.time().msecsSinceStartOfDay()) / 86'400'000.0;
    };
#ifdef Q_OS_WIN
    // Windows: the machine's own zone. Qt reads the current local time from
    // the system there, which ignores TZ, while its conversions go through
    // the C runtime, which reads it: under TZ the two disagree.
    const double expectedOffsetDays = QDateTime::currentDateTime().offsetFromUtc() / 86'400.0;
#else
    // A zone half an hour off any whole-hour zone and without summer time, so
    // that an offset applied wrongly cannot pass for the machine's own zone.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Asia/Kolkata");
    const double expectedOffsetDays = 5.5 / 24.0;
#endif
    // The clock is fetched after the zone has been set, so its first reading already falls under
    // the new zone.
    const auto now = TMainConnectionEnvironment::Default().Now;
    for (int reading = 0; reading < 3; ++reading) {
        // The tested clock is read between two reference readings and must lie between them, apart
        // from the allowed second. This holds however long the machine pauses in between.
        const double before = localDays();
        const double clock = now();
        const double after = localDays();
        // One second of slack either side: the zone's offset is read once a second.
        EXPECT_GE(clock, before - 1.0 / 86'400.0);
        EXPECT_LE(clock, after + 1.0 / 86'400.0);
    }
    // Local days since 1899 minus UTC days since 1970 leave the distance between the two starting
    // points plus the zone's offset. For the zone set here that is 25,569 plus 5.5/24, about
    // 25,569.229.
    const double offsetDays = localDays() - static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 86'400'000.0;
#ifndef Q_OS_WIN
    // A null value means that the variable was not set, which differs from being set to an empty
    // text, so it is removed again and not written back as empty. This happens before the last
    // check, so a failure there leaves the environment restored.
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
#endif
    // The zone took effect: 25,569 days from 1899-12-30 to 1970-01-01, plus the zone's offset.
    EXPECT_NEAR(offsetDays, 25'569.0 + expectedOffsetDays, 1.0 / 86'400.0);
}
