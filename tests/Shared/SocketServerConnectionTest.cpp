/*
 * Runs TSocketServerConnection against a real server on the loopback address, with a scripted
 * SOCKS proxy or a fake resolver where needed. The fixture owns the server and tracks the accepted
 * peer; TEventLog counts the callbacks, and tests replace single callbacks to act inside an event.
 * Network events need a running event loop, so a test starts an action, pumps the loop until a
 * condition holds and then checks. The recurring rule is that an attempt ends in a single
 * OnSessionClosed, whether through the peer, a failure, Close or destruction, so several tests
 * pump on briefly to catch a second one.
 */
#include "SocketServerConnection.h"
#include "Errors.h"
#include "EventLoop.h"
#include "FakeHostLookup.h"
#include "LoopbackSocksProxy.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <string>
#include <vector>

namespace {

// Counts every event a transport fires and keeps what OnDataAvailable read.
struct TEventLog {
    int connected = 0;
    int closed = 0;
    // Counts notifications, not writes or bytes: TCP may merge or split what the peer sent, so the
    // number for a large block is not fixed.
    int dataEvents = 0;
    std::string received;

    // The handlers capture this, so the log must outlive the transport's last event, including an
    // end reported from its destructor. Declaring the log before the transport gives that order.
    // With readOnData false the bytes are left waiting in the transport.
    void Attach(TGenericServerConnection& transport, bool readOnData = true)
    {
        transport.OnSessionConnected = [this](TGenericServerConnection*) { ++connected; };
        transport.OnSessionClosed = [this](TGenericServerConnection*) { ++closed; };
        transport.OnDataAvailable = [this, readOnData](TGenericServerConnection* sender) {
            ++dataEvents;
            if (readOnData)
                received += sender->ReadData();
        };
    }
};

class SocketServerConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Port 0 lets the system pick a free port, so parallel runs do not collide. A failed
        // listen stops the test here.
        ASSERT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(
            &m_server, &QTcpServer::newConnection, [this] { m_peer = m_server.nextPendingConnection(); });
    }

    std::string Port() const { return std::to_string(m_server.serverPort()); }

    // Waits for both sides, because the client may report the connection before the server has
    // handed out its socket, and callers use m_peer right away. The log must be fresh, as the wait
    // asks for a count of exactly one.
    std::unique_ptr<TSocketServerConnection> ConnectedTransport(TEventLog& log, bool readOnData = true)
    {
        auto transport = std::make_unique<TSocketServerConnection>("127.0.0.1", Port());
        log.Attach(*transport, readOnData);
        EXPECT_TRUE(transport->Connect());
        EXPECT_TRUE(RunEventLoopUntil([&] { return log.connected == 1 && m_peer; }));
        return transport;
    }

    // Gathers chunks until count bytes are there, since one send may arrive in several pieces. If
    // the wait runs out, it returns what has come so far and the caller's comparison shows the
    // shortfall.
    std::string PeerReads(std::size_t count)
    {
        std::string bytes;
        RunEventLoopUntil([&] {
            const QByteArray chunk = m_peer->readAll();
            bytes.append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
            return bytes.size() >= count;
        });
        return bytes;
    }

    QTcpServer m_server;
    // The server is the socket's parent and owns it. The pointer is null until a connection has
    // been accepted, and again once that socket is deleted.
    QPointer<QTcpSocket> m_peer;
};

TEST_F(SocketServerConnectionTest, ConnectsAndCarriesEveryByteBothWays)
{
    TEventLog log;
    auto transport = ConnectedTransport(log);
    EXPECT_EQ(transport->State(), TSocketServerConnection::TState::Connected);

    // The explicit length keeps the NUL in the middle, at which a plain literal would be cut; 13
    // also takes in the literal's closing NUL.
    const std::string outgoing("login\0\x01\xff end", 13);
    transport->Send(outgoing);
    EXPECT_EQ(PeerReads(outgoing.size()), outgoing);

    const std::string incoming("alert\r\n\0zero", 12);
    m_peer->write(incoming.data(), static_cast<qint64>(incoming.size()));
    EXPECT_TRUE(RunEventLoopUntil([&] { return log.received.size() >= incoming.size(); }));
    EXPECT_EQ(log.received, incoming);
    EXPECT_EQ(log.closed, 0);
}

TEST_F(SocketServerConnectionTest, PeerClosingEndsOnceAndOneReadDrainsEverythingWaiting)
{
    TEventLog log;
    auto transport = ConnectedTransport(log, false);
    std::string waiting;
    // The data handler reads nothing in this test, so the whole block must still be readable
    // inside the close event, with a single ReadData call.
    transport->OnSessionClosed = [&](TGenericServerConnection* sender) {
        ++log.closed;
        waiting = sender->ReadData();
    };

    std::string block(20000, '\0');
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 7);
    m_peer->write(block.data(), static_cast<qint64>(block.size()));
    m_peer->disconnectFromHost();

    EXPECT_TRUE(RunEventLoopUntil([&] { return log.closed > 0; }));
    RunEventLoopFor(50);
    EXPECT_EQ(log.closed, 1);
    EXPECT_GE(log.dataEvents, 1);
    EXPECT_EQ(waiting.size(), block.size());
    EXPECT_EQ(waiting, block);
    EXPECT_EQ(transport->State(), TSocketServerConnection::TState::Closed);
    EXPECT_TRUE(transport->ErrorMessage.empty());

    // After the end, Send drops its text without throwing, unlike a Send before the connection is
    // up. Destroying the closed transport must not report the end again.
    transport->Send("dropped after the end");
    transport.reset();
    EXPECT_EQ(log.closed, 1);
}

TEST_F(SocketServerConnectionTest, PeerClosingBehindMoreThanTheReadBufferEndsOnlyAfterEveryByte)
{
    TEventLog log;
    auto transport = ConnectedTransport(log, false);
    // Lets the same handler ignore data at first and read it later, so the pause can be lifted in
    // the middle of the transfer.
    bool reading = false;
    transport->OnDataAvailable = [&](TGenericServerConnection* sender) {
        ++log.dataEvents;
        if (reading)
            log.received += sender->ReadData();
    };
    std::size_t receivedAtClose = 0;
    transport->OnSessionClosed = [&](TGenericServerConnection* sender) {
        ++log.closed;
        log.received += sender->ReadData();
        receivedAtClose = log.received.size();
    };

    // Far more than the 256 KiB the socket takes before it is read.
    std::string block(4 * 1024 * 1024, '\0');
    // The pattern repeats after 1280 bytes, not after a power of two, so swapped blocks of 4096
    // bytes would show in the comparison.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 7 / 5);
    m_peer->write(block.data(), static_cast<qint64>(block.size()));
    m_peer->disconnectFromHost();

    // Reading paused: the end lies behind data not yet taken, so it cannot be reported.
    ASSERT_TRUE(RunEventLoopUntil([&] { return log.dataEvents > 0; }));
    RunEventLoopFor(200);
    EXPECT_EQ(log.closed, 0);

    reading = true;
    // The waiting data was already announced while the handler ignored it, so the first read is
    // made by hand. It makes room in the buffer, more bytes come in, and the handler takes over
    // from there.
    log.received = transport->ReadData();
    ASSERT_TRUE(RunEventLoopUntil([&] { return log.closed > 0; }, 20000));
    EXPECT_EQ(log.closed, 1);
    // The size was noted inside the close handler after its own last read, so all 4194304 bytes
    // were in hand when the end was reported.
    EXPECT_EQ(receivedAtClose, block.size());
    // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of 4 MiB.
    EXPECT_TRUE(log.received == block);
}

TEST_F(SocketServerConnectionTest, RefusedConnectionEndsOnceWithoutConnecting)
{
    // Taken before the server closes, since serverPort gives 0 once it no longer listens.
    const std::string port = Port();
    m_server.close();
    TEventLog log;
    TSocketServerConnection transport("127.0.0.1", port);
    log.Attach(transport);

    // True means the attempt is under way. The refusal arrives through the event loop, so no end
    // may be reported before the loop runs.
    EXPECT_TRUE(transport.Connect());
    EXPECT_EQ(log.closed, 0);
    EXPECT_TRUE(RunEventLoopUntil([&] { return log.closed > 0; }));
    RunEventLoopFor(50);
    EXPECT_EQ(log.closed, 1);
    EXPECT_EQ(log.connected, 0);
    EXPECT_EQ(transport.ErrorMessage,
        "TSocketServerConnection.Connect, ConnectionRefusedError, Connection refused");
}

TEST_F(SocketServerConnectionTest, AnAttemptThatDoesNotEndInTimeIsGivenUpAndSaysSo)
{
    // A name never resolved, and a SOCKS proxy that never answers.
    TEventLog lookup;
    TSocketServerConnection unresolved("slow.test", Port());
    // Drops the callback, so the lookup stays open and the time limit is what ends the attempt.
    unresolved.LookupHost = [](const QString&, QObject*, std::function<void(const QHostInfo&)>) {};
    unresolved.ConnectTimeoutMs = 50;
    lookup.Attach(unresolved);
    EXPECT_TRUE(unresolved.Connect());
    ASSERT_TRUE(RunEventLoopUntil([&] { return lookup.closed > 0; }));
    EXPECT_EQ(unresolved.ErrorMessage,
        "TSocketServerConnection.Connect, SocketTimeoutError, the connection was not made within 50 ms");

    TLoopbackSocksProxy proxy;
    // The limit must also cover the exchange with the proxy, not just the lookup and the socket's
    // own connect. The message then names the proxy as the side that did not answer.
    proxy.Silent = true;
    ASSERT_TRUE(proxy.Listen());
    TEventLog silent;
    TSocketServerConnection transport("127.0.0.1", "9339");
    transport.Settings.SocksServer = "127.0.0.1";
    transport.Settings.SocksPort = proxy.Port();
    transport.Settings.SocksLevel = 5;
    transport.ConnectTimeoutMs = 50;
    silent.Attach(transport);
    EXPECT_TRUE(transport.Connect());
    ASSERT_TRUE(RunEventLoopUntil([&] { return silent.closed > 0; }));
    RunEventLoopFor(20);
    EXPECT_EQ(silent.closed, 1);
    EXPECT_EQ(silent.connected, 0);
    EXPECT_EQ(transport.ErrorMessage, "SOCKS proxy: no answer within 50 ms");
}

TEST_F(SocketServerConnectionTest, UnresolvableHostEndsOnceWithDnsError)
{
    // Answered from the event loop, as the system's resolver does.
    TEventLog later;
    TSocketServerConnection transport("no-such-host.test", Port());
    // Without entries the fake resolver finds no host, and its answer comes through the event
    // loop, after Connect has returned true.
    transport.LookupHost = FakeHostLookup();
    later.Attach(transport);
    EXPECT_TRUE(transport.Connect());
    EXPECT_EQ(later.closed, 0);
    EXPECT_TRUE(RunEventLoopUntil([&] { return later.closed > 0; }));
    RunEventLoopFor(20);
    EXPECT_EQ(later.closed, 1);
    EXPECT_EQ(later.connected, 0);
    EXPECT_EQ(transport.ErrorMessage, "DNS error");

    // Answered at once: the attempt ends inside Connect.
    TEventLog atOnce;
    TSocketServerConnection inside("no-such-host.test", Port());
    // With true as second argument the answer comes during the lookup call, so the end is reported
    // before Connect returns, and Connect returns false.
    inside.LookupHost = FakeHostLookup({}, true);
    atOnce.Attach(inside);
    std::string errorWhenClosed;
    inside.OnSessionClosed = [&](TGenericServerConnection* sender) {
        ++atOnce.closed;
        // ErrorMessage must be set before the event fires, because the handler is where an owner
        // learns of the failure.
        errorWhenClosed = sender->ErrorMessage;
    };
    EXPECT_FALSE(inside.Connect());
    EXPECT_EQ(atOnce.closed, 1);
    EXPECT_EQ(errorWhenClosed, "DNS error");
}

TEST_F(SocketServerConnectionTest, ResolvedAddressesAreTriedInTurnUntilOneConnects)
{
    // Unreachable at once, refused later (only 127.0.0.1 listens), then the server.
    TEventLog log;
    TSocketServerConnection transport("alerts.test", Port());
    // The first address fails inside the connect call and the second through the event loop, so
    // both ways of moving on to the next address are used. Neither failure may be reported as the
    // end.
    transport.LookupHost = FakeHostLookup({ { QStringLiteral("alerts.test"),
        { QHostAddress(QStringLiteral("255.255.255.255")), QHostAddress(QStringLiteral("127.0.0.2")),
            QHostAddress(QHostAddress::LocalHost) } } });
    log.Attach(transport);
    EXPECT_TRUE(transport.Connect());
    EXPECT_TRUE(RunEventLoopUntil([&] { return log.connected == 1 && m_peer; }));
    EXPECT_EQ(log.closed, 0);
    // The addresses that failed first leave no reason behind for a later end.
    EXPECT_EQ(transport.ErrorMessage, "");
    transport.Send("hello");
    EXPECT_EQ(PeerReads(5), "hello");

    // When none connects, the end is reported once, after the last one failed.
    TEventLog none;
    // The port has to be read while the server still listens; closing it then makes both addresses
    // refuse.
    const std::string port = Port();
    m_server.close();
    TSocketServerConnection refused("alerts.test", port);
    refused.LookupHost = FakeHostLookup({ { QStringLiteral("alerts.test"),
        { QHostAddress(QStringLiteral("127.0.0.2")), QHostAddress(QHostAddress::LocalHost) } } });
    none.Attach(refused);
    EXPECT_TRUE(refused.Connect());
    EXPECT_TRUE(RunEventLoopUntil([&] { return none.closed > 0; }));
    RunEventLoopFor(50);
    EXPECT_EQ(none.closed, 1);
    EXPECT_EQ(none.connected, 0);
    EXPECT_EQ(
        refused.ErrorMessage, "TSocketServerConnection.Connect, ConnectionRefusedError, Connection refused");
}

TEST_F(SocketServerConnectionTest, SettingsRefusedAtOnceEndTheAttemptInsideConnect)
{
    struct TCase {
        const char* host;
        const char* port;
        int socksLevel;
        int socksPort;
    };
    // The last case is refused by the system from inside the socket's connect call.
    const TCase cases[] = { { "127.0.0.1", "", 0, 0 }, { "127.0.0.1", "0", 0, 0 },
        { "127.0.0.1", "65536", 0, 0 }, { "127.0.0.1", "80x", 0, 0 }, { "127.0.0.1", "-1", 0, 0 },
        { "127.0.0.1", "+80", 0, 0 }, { "127.0.0.1", "PORT", 4, 1080 }, { "127.0.0.1", "PORT", 6, 1080 },
        { "127.0.0.1", "PORT", 5, 0 }, { "127.0.0.1", "PORT", 5, 65536 },
        { "255.255.255.255", "PORT", 0, 0 } };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.host) + ":" + c.port + " level " + std::to_string(c.socksLevel)
            + " socks port " + std::to_string(c.socksPort));
        // The PORT marker becomes the listening server's port, known at run time only. Those rows
        // have a usable port and fail for their SOCKS settings or their address instead.
        const std::string port = std::string(c.port) == "PORT" ? Port() : c.port;
        TEventLog log;
        auto transport = std::make_unique<TSocketServerConnection>(c.host, port);
        // The proxy address is filled in for each row, but level 0 leaves it unused, so rows with
        // that level test the target itself.
        transport->Settings.SocksServer = "127.0.0.1";
        transport->Settings.SocksPort = c.socksPort;
        transport->Settings.SocksLevel = c.socksLevel;
        log.Attach(*transport);
        // The handler cannot store -1, so a value of 1 right after Connect proves that the end was
        // reported during the call.
        int closedInside = -1;
        std::string errorWhenClosed;
        transport->OnSessionClosed = [&](TGenericServerConnection* sender) {
            ++log.closed;
            closedInside = log.closed;
            errorWhenClosed = sender->ErrorMessage;
        };

        EXPECT_FALSE(transport->Connect());
        EXPECT_EQ(closedInside, 1);
        // rfind from position 0 can match at the start only, which makes this a prefix test. The
        // next check asks for some reason after the prefix.
        EXPECT_EQ(errorWhenClosed.rfind("TSocketServerConnection.Connect, ", 0), 0u) << errorWhenClosed;
        EXPECT_GT(errorWhenClosed.size(), std::string("TSocketServerConnection.Connect, ").size());
        EXPECT_EQ(transport->ErrorMessage, errorWhenClosed);
        // A transport serves one attempt: Connect after the end throws instead of trying again.
        EXPECT_THROW(transport->Connect(), EAssertionFailed);
        // Close and the destructor both meet an attempt that has already ended, and neither may
        // report it a second time.
        transport->Close();
        transport.reset();
        RunEventLoopFor(20);
        EXPECT_EQ(log.closed, 1);
        EXPECT_EQ(log.connected, 0);
        EXPECT_FALSE(m_peer);
    }
}

TEST_F(SocketServerConnectionTest, SocksSettingsWithoutLevelAreIgnored)
{
    TEventLog log;
    TSocketServerConnection transport("127.0.0.1", Port());
    transport.Settings.SocksServer = "127.0.0.1";
    // The proxy settings do not lead to the server's port, so the connection coming up shows that
    // they were left out while SocksLevel is unset.
    transport.Settings.SocksPort = 1;
    transport.Settings.SocksUsercode = "user";
    log.Attach(transport);

    EXPECT_TRUE(transport.Connect());
    EXPECT_TRUE(RunEventLoopUntil([&] { return log.connected == 1 && m_peer; }));
}

TEST_F(SocketServerConnectionTest, SocksLevelFiveGoesThroughTheProxyWithUserAndPassword)
{
    TLoopbackSocksProxy proxy;
    // The proxy insists on a login, so the connection cannot come up unless the user code and
    // password were sent in the handshake.
    proxy.RequirePassword = true;
    ASSERT_TRUE(proxy.Listen());
    TEventLog log;
    TSocketServerConnection transport("127.0.0.1", Port());
    transport.Settings.SocksServer = "127.0.0.1";
    transport.Settings.SocksPort = proxy.Port();
    transport.Settings.SocksUsercode = "trader";
    transport.Settings.SocksPassword = "s3cret";
    transport.Settings.SocksLevel = 5;
    log.Attach(transport);

    EXPECT_TRUE(transport.Connect());
    EXPECT_TRUE(RunEventLoopUntil([&] { return log.connected == 1 && m_peer; }));
    EXPECT_EQ(proxy.User(), "trader");
    EXPECT_EQ(proxy.Password(), "s3cret");
    // The proxy was asked for the server's address, and the bytes sent below come out at the
    // server's own socket, so the tunnel carries data after the handshake.
    EXPECT_EQ(proxy.Target(), "127.0.0.1:" + Port());
    transport.Send("through");
    EXPECT_EQ(PeerReads(7), "through");
}

TEST_F(SocketServerConnectionTest, ASocksProxyThatRefusesEndsTheAttemptAndSaysWhy)
{
    struct TCase {
        const char* Name;
        std::string Host;
        std::string User;
        bool RefusePassword;
        // The proxy's code for the connect request. It is 0 in the rows that fail during the
        // login, where no such request is made.
        unsigned char Reply;
        std::string Message;
        bool ShortReply = false;
        char PasswordAnswerVersion = '\x01';
    };
    const std::vector<TCase> cases {
        { "no user code for a proxy that wants one", "127.0.0.1", "", false, 0,
            "SOCKS proxy: the proxy accepts none of the offered ways to log in" },
        { "password refused", "127.0.0.1", "trader", true, 0,
            "SOCKS proxy: the proxy refused the user code or password" },
        { "password answer of another version", "127.0.0.1", "trader", false, 0,
            "SOCKS proxy: the proxy's answer to the user code and password is not SOCKS 5", false, '\x05' },
        { "server refused", "127.0.0.1", "trader", false, 5, "SOCKS proxy: connection refused" },
        { "refusal cut short", "127.0.0.1", "trader", false, 2,
            "SOCKS proxy: connection not allowed by the proxy's rules", true },
        // A name goes to the proxy unresolved.
        { "name unreachable", "alerts.invalid", "trader", false, 4, "SOCKS proxy: host unreachable" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLoopbackSocksProxy proxy;
        proxy.RequirePassword = true;
        proxy.RefusePassword = c.RefusePassword;
        proxy.Reply = c.Reply;
        proxy.ShortReply = c.ShortReply;
        proxy.PasswordAnswerVersion = c.PasswordAnswerVersion;
        ASSERT_TRUE(proxy.Listen());
        TEventLog log;
        TSocketServerConnection transport(c.Host, "9339");
        transport.Settings.SocksServer = "127.0.0.1";
        transport.Settings.SocksPort = proxy.Port();
        // The password is set in all rows, the first one with an empty user code included, so it
        // is the user code that decides whether a login is offered.
        transport.Settings.SocksUsercode = c.User;
        transport.Settings.SocksPassword = "pw";
        transport.Settings.SocksLevel = 5;
        log.Attach(transport);
        EXPECT_TRUE(transport.Connect());
        ASSERT_TRUE(RunEventLoopUntil([&] { return log.closed > 0; }));
        RunEventLoopFor(20);
        EXPECT_EQ(log.closed, 1);
        EXPECT_EQ(log.connected, 0);
        EXPECT_EQ(transport.ErrorMessage, c.Message);
        // A nonzero reply means that the exchange got as far as the connect request, so the proxy
        // must have seen the target. For the name row that is alerts.invalid:9339, still a name
        // and not an address.
        EXPECT_EQ(proxy.Target(), c.Reply != 0 ? c.Host + ":9339" : "");
    }
}

TEST_F(SocketServerConnectionTest, TheServerIsHeldBackWhileNothingIsReadDirectOrThroughSocks)
{
    for (const bool throughSocks : { false, true }) {
        SCOPED_TRACE(throughSocks ? "through SOCKS 5" : "direct");
        TLoopbackSocksProxy proxy;
        ASSERT_TRUE(proxy.Listen());
        TEventLog log;
        TSocketServerConnection transport("127.0.0.1", Port());
        if (throughSocks) {
            transport.Settings.SocksServer = "127.0.0.1";
            transport.Settings.SocksPort = proxy.Port();
            transport.Settings.SocksLevel = 5;
        }
        log.Attach(transport, false);
        bool reading = false;
        transport.OnDataAvailable = [&](TGenericServerConnection* sender) {
            if (reading)
                log.received += sender->ReadData();
        };
        // Cleared so that the wait below needs the socket accepted in this pass and is not met by
        // the one from the pass before.
        m_peer = nullptr;
        ASSERT_TRUE(transport.Connect());
        ASSERT_TRUE(RunEventLoopUntil([&] { return log.connected == 1 && m_peer; }));

        // More than the socket buffers on the way can hold, so only a reader lets the server finish.
        std::string stream(16 * 1024 * 1024, '\0');
        for (std::size_t i = 0; i < stream.size(); ++i)
            stream[i] = static_cast<char>(i * 11 / 3);
        QTcpSocket* peer = m_peer.data();
        peer->write(stream.data(), static_cast<qint64>(stream.size()));
        // This wait is meant to run out. If the transport went on reading into its own memory, the
        // 16 MiB would drain from the peer and the proxy, and the condition would come true within
        // the second.
        EXPECT_FALSE(
            RunEventLoopUntil([&] { return peer->bytesToWrite() == 0 && proxy.UnsentToClient() == 0; }, 1000))
            << "the connection was read while nobody asked for it";
        const std::string first = transport.ReadData();
        EXPECT_GT(first.size(), 0u);
        // What one read hands over after the pause is at most 512 KiB, so the memory held for an
        // idle reader has a limit.
        EXPECT_LE(first.size(), 512u * 1024);

        // The piece read by hand goes in first; the flag is set after it, so the handler appends
        // the rest in stream order.
        log.received = first;
        reading = true;
        ASSERT_TRUE(RunEventLoopUntil([&] { return log.received.size() >= stream.size(); }, 30000));
        EXPECT_TRUE(log.received == stream);
        peer->abort();
    }
}

TEST_F(SocketServerConnectionTest, CloseReportsTheEndInsideTheCallAndOnlyOnce)
{
    TEventLog log;
    auto transport = ConnectedTransport(log);
    transport->Send("last words");
    // No event loop runs between this call and the check of the count, so the handler must have
    // run inside Close. The second Close finds the attempt ended and does nothing.
    transport->Close();
    EXPECT_EQ(log.closed, 1);
    EXPECT_EQ(transport->State(), TSocketServerConnection::TState::Closed);
    transport->Close();
    // The peer notices the shutdown through its own socket events, so this side does need the
    // loop.
    EXPECT_TRUE(RunEventLoopUntil([&] { return m_peer->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(log.closed, 1);
    transport.reset();
    RunEventLoopFor(20);
    EXPECT_EQ(log.closed, 1);
}

TEST_F(SocketServerConnectionTest, PeerReceivesEveryByteSentJustBeforeClose)
{
    // More than the system's socket buffers hold, so most of it is still queued
    // when Close is called; the transport is gone before the peer reads any of it.
    TEventLog log;
    auto transport = ConnectedTransport(log);
    std::string block(16 * 1024 * 1024, '\0');
    // 251 is odd and does not divide a power of two, so the pattern shifts against blocks of 4096
    // or 65536 bytes, and a lost or swapped block shows.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i % 251);
    transport->Send(block);
    transport->Send("last words");
    transport->Close();
    EXPECT_EQ(log.closed, 1);
    // The queued bytes must survive their transport: sending has to go on after the object is
    // gone, until the queue is empty.
    transport.reset();

    std::string received;
    // The peer's socket can be unconnected while bytes still wait in its buffer, so the wait ends
    // when it is both unconnected and drained.
    EXPECT_TRUE(RunEventLoopUntil(
        [&] {
            const QByteArray chunk = m_peer->readAll();
            received.append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
            return m_peer->state() == QAbstractSocket::UnconnectedState && m_peer->bytesAvailable() == 0;
        },
        10000));
    // The 10 is the length of "last words", which must arrive behind the 16 MiB queued before it.
    EXPECT_EQ(received.size(), block.size() + 10);
    EXPECT_TRUE(received == block + "last words");
}

TEST_F(SocketServerConnectionTest, DestroyingReportsTheEndOnlyWhenStillOpen)
{
    TEventLog open;
    auto transport = ConnectedTransport(open);
    transport.reset();
    EXPECT_EQ(open.closed, 1);

    TEventLog connecting;
    transport = std::make_unique<TSocketServerConnection>("127.0.0.1", Port());
    connecting.Attach(*transport);
    EXPECT_TRUE(transport->Connect());
    // The loop has not run since Connect, so the attempt is still open. Its destruction reports an
    // end although no connection was ever reported.
    transport.reset();
    EXPECT_EQ(connecting.closed, 1);

    TEventLog closed;
    transport = ConnectedTransport(closed);
    // The transport learns of the lost peer through the loop and reports the end then, so the
    // destruction after it has nothing left to report.
    m_peer->abort();
    EXPECT_TRUE(RunEventLoopUntil([&] { return closed.closed == 1; }));
    transport.reset();
    RunEventLoopFor(50);
    EXPECT_EQ(closed.closed, 1);
    EXPECT_EQ(connecting.connected, 0);
}

TEST_F(SocketServerConnectionTest, HandlersMayDestroyTheTransportFromInsideAnyEvent)
{
    // The owner drops the transport from inside the event; nothing may fire afterwards.
    TEventLog log;
    auto transport = ConnectedTransport(log);
    // The destructor reports the end, since the connection was still open, and that is the one
    // close counted below. The transport's own frames are still on the stack when the handler
    // returns, so the code after the callback must not use its members.
    transport->OnDataAvailable = [&](TGenericServerConnection*) {
        ++log.dataEvents;
        transport.reset();
    };
    m_peer->write("data");
    m_peer->disconnectFromHost();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !transport; }));
    RunEventLoopFor(50);
    EXPECT_EQ(log.dataEvents, 1);
    EXPECT_EQ(log.closed, 1);

    TEventLog closing;
    transport = ConnectedTransport(closing);
    transport->OnSessionClosed = [&](TGenericServerConnection*) {
        ++closing.closed;
        transport.reset();
    };
    // The handler destroys the object while its Close is still running, and Close has to return
    // without touching it. The plain pointer is not used again afterwards.
    auto* raw = transport.get();
    raw->Close();
    EXPECT_FALSE(transport);
    EXPECT_EQ(closing.closed, 1);

    TEventLog refused;
    const std::string port = Port();
    m_server.close();
    transport = std::make_unique<TSocketServerConnection>("127.0.0.1", port);
    refused.Attach(*transport);
    // The same destruction, now from an end that the event loop delivers after a refused
    // connection instead of one made by a direct call.
    transport->OnSessionClosed = [&](TGenericServerConnection*) {
        ++refused.closed;
        transport.reset();
    };
    EXPECT_TRUE(transport->Connect());
    EXPECT_TRUE(RunEventLoopUntil([&] { return !transport; }));
    RunEventLoopFor(50);
    EXPECT_EQ(refused.closed, 1);
}

TEST_F(SocketServerConnectionTest, SendBeforeTheConnectionIsUpIsAProgrammingError)
{
    TEventLog log;
    TSocketServerConnection transport("127.0.0.1", Port());
    log.Attach(transport);
    // Text sent too early is refused with an exception, both before Connect and while the attempt
    // is under way, and is not queued for later. ReadData is allowed in that state and returns the
    // empty text.
    EXPECT_THROW(transport.Send("early"), EAssertionFailed);
    EXPECT_TRUE(transport.Connect());
    EXPECT_THROW(transport.Send("early"), EAssertionFailed);
    EXPECT_EQ(transport.ReadData(), "");
}

} // namespace
