/*
 * Carries a byte stream over one TCP socket, straight to the server or through a SOCKS 5 proxy
 * whose handshake it writes and reads itself. Connect makes the socket, hooks up its signals and
 * fills a list of targets, which are tried in turn. With a proxy the session counts as connected
 * only after the proxy's last answer, not when the TCP connection stands. The end is reported
 * through OnSessionClosed, with m_state keeping it from being told twice. An owner may destroy the
 * object inside a handler, so methods that go on after a callback first ask a guard token whether
 * it still lives.
 */
#include "SocketServerConnection.h"

#include "ConfigInteger.h"
#include "Errors.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QHostInfo>
#include <QMetaEnum>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <utility>

namespace {
std::string SocketErrorName(QAbstractSocket::SocketError error)
{
    // valueToKey gives null for a number the enum does not name.
    const char* name = QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(error);
    return name ? name : "UnknownSocketError";
}

// A closed socket still hands its queued bytes to the peer before it goes; one
// whose peer never takes them is dropped after this long.
constexpr int LingerMs = 10000;
// The socket takes at most this much from the connection before it is read: a
// read never copies more, and a client that stops reading holds the server back.
constexpr qint64 SocketReadBufferSize = 256 * 1024;

// What a SOCKS 5 proxy's reply code says went wrong.
std::string SocksReplyText(unsigned char code)
{
    switch (code) {
    case 1:
        return "general SOCKS server failure";
    case 2:
        return "connection not allowed by the proxy's rules";
    case 3:
        return "network unreachable";
    case 4:
        return "host unreachable";
    case 5:
        return "connection refused";
    case 6:
        return "TTL expired";
    case 7:
        return "command not supported";
    case 8:
        return "address type not supported";
    default:
        return "reply code " + std::to_string(code);
    }
}

// Lets the socket send what is queued and then delete itself on disconnection, error or timeout.
// These may coincide; Qt deletes an object once however often deleteLater was called.
void LingerAndDelete(QTcpSocket* socket)
{
    // Owned by the application meanwhile, so none is left behind at exit.
    socket->setParent(QCoreApplication::instance());
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, &QObject::deleteLater);
    // With the socket as its context the timer goes when the socket does, so the lambda cannot run
    // on a deleted one.
    QTimer::singleShot(LingerMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->disconnectFromHost();
    // A socket that was never connected emits no disconnected signal and would otherwise wait for
    // the timer.
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}
} // namespace

TSocketServerConnection::TSocketServerConnection(const std::string& host, const std::string& port)
    : m_host(host)
    , m_port(port)
{ }

TSocketServerConnection::~TSocketServerConnection()
{
    if (m_state != TState::Closed) {
        // Set before the handler runs, so that a Close from inside it returns at once.
        m_state = TState::Closed;
        if (OnSessionClosed) {
            try {
                OnSessionClosed(this);
            } catch (...) {
                // A destructor cannot pass an owner's error on.
            }
        }
    }
    ReleaseSocket();
}

// Starts the attempt without waiting for its outcome. True means it is under way or has already
// succeeded; the outcome itself comes through OnSessionConnected or OnSessionClosed.
bool TSocketServerConnection::Connect()
{
    Assert(m_socket == nullptr);
    m_socket = new QTcpSocket;
    m_socket->setReadBufferSize(SocketReadBufferSize);
    QObject::connect(m_socket, &QAbstractSocket::connected, m_socket, [this, token = m_guard.Token()] {
        TCall call(token);
        SocketConnected();
    });
    QObject::connect(m_socket, &QIODevice::readyRead, m_socket, [this, token = m_guard.Token()] {
        TCall call(token);
        // Until the session is connected, arriving bytes can only be the proxy's answers, so the
        // owner is not told of them.
        if (m_state == TState::Connecting) {
            ReadSocksAnswers();
            return;
        }
        if (OnDataAvailable)
            OnDataAvailable(this);
    });
    QObject::connect(m_socket, &QAbstractSocket::stateChanged, m_socket,
        [this, token = m_guard.Token()](QAbstractSocket::SocketState socketState) {
            TCall call(token);
            SocketStateChanged(socketState);
        });
    QObject::connect(m_socket, &QAbstractSocket::errorOccurred, m_socket,
        [this, token = m_guard.Token()](QAbstractSocket::SocketError socketError) {
            TCall call(token);
            SocketError(socketError);
        });

    const std::optional<quint16> port = ParsePort(m_port);
    if (!port) {
        FailConnect(SocketErrorName(QAbstractSocket::SocketAddressNotAvailableError),
            "Invalid port \"" + m_port + "\"");
        // The handler called by FailConnect may have destroyed this object, so no member may be
        // touched after it.
        return false;
    }
    m_portNumber = *port;
    // Where the socket itself goes: the server's port, or the proxy's if one is set below.
    // m_portNumber stays the server's, for the SOCKS request.
    m_connectPort = m_portNumber;
    if (Settings.SocksRequested()) {
        if (Settings.SocksLevel != 5) {
            FailConnect(SocketErrorName(QAbstractSocket::ProxyProtocolError),
                "SOCKS level \"" + std::to_string(Settings.SocksLevel)
                    + "\" is not supported; only level 5 is");
            return false;
        }
        const std::optional<quint16> socksPort = PortNumber(Settings.SocksPort);
        if (!socksPort) {
            FailConnect(SocketErrorName(QAbstractSocket::ProxyConnectionRefusedError),
                "Invalid SOCKS port \"" + std::to_string(Settings.SocksPort) + "\"");
            return false;
        }
        m_connectPort = *socksPort;
        // SOCKS 5 sends each of these with its length in a single byte, which holds at most 255.
        if (m_host.size() > 255 || Settings.SocksUsercode.size() > 255
            || Settings.SocksPassword.size() > 255) {
            FailConnect(SocketErrorName(QAbstractSocket::ProxyProtocolError),
                "Host, SOCKS user code or password longer than SOCKS 5 allows");
            return false;
        }
        m_socksStage = TSocksStage::Greeting;
    }
    // Not even a proxy of the application or the system: the settings say which.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    // One limit covers the name lookup, all targets and the proxy's handshake together; it does
    // not start again with each target. A negative setting counts as zero.
    QTimer::singleShot(std::max(0, ConnectTimeoutMs), m_socket, [this, token = m_guard.Token()] {
        TCall call(token);
        if (call.Alive())
            ConnectTimedOut();
    });

    // While this call is counted, a socket released by a handler is deleted later, not under the
    // connect call still using it.
    TCall call(m_guard.Token());
    m_insideConnect = true;
    const QString host = QString::fromStdString(m_host);
    // The proxy resolves the server's name itself, and an address needs no lookup.
    if (m_socksStage != TSocksStage::Off) {
        m_targets = { QString::fromStdString(Settings.SocksServer) };
        ConnectToNextTarget();
    } else if (!QHostAddress(host).isNull()) {
        m_targets = { host };
        ConnectToNextTarget();
    } else {
        auto done = [this, token = m_guard.Token()](const QHostInfo& result) {
            TCall inner(token);
            if (inner.Alive())
                HostLookedUp(result);
        };
        if (LookupHost)
            LookupHost(host, m_socket, std::move(done));
        else
            QHostInfo::lookupHost(host, m_socket, std::move(done));
    }
    // If a handler destroyed the object, even resetting m_insideConnect would write to freed
    // memory.
    if (!call.Alive())
        return false;
    m_insideConnect = false;
    // A failure reported from inside the call has already closed the session.
    return m_state != TState::Closed;
}

void TSocketServerConnection::HostLookedUp(const QHostInfo& result)
{
    // The answer may come after a timeout or a Close has ended the session; it is then dropped.
    if (m_state != TState::Connecting || m_socket == nullptr)
        return;
    if (result.error() != QHostInfo::NoError || result.addresses().isEmpty()) {
        ErrorMessage = "DNS error";
        SessionClosed();
        return;
    }
    m_targets.clear();
    for (const QHostAddress& address : result.addresses())
        m_targets.append(address.toString());
    m_nextTarget = 0;
    ConnectToNextTarget();
}

// Goes through the targets until an attempt is under way. One that fails inside connectToHost
// leaves the socket unconnected and the loop takes the next; one that fails later comes back here
// through SocketStateChanged. m_nextTarget already points past the target being tried, so
// comparing it with the list's size tells whether another is left.
void TSocketServerConnection::ConnectToNextTarget()
{
    TCall call(m_guard.Token());
    while (m_nextTarget < m_targets.size()) {
        const QString target = m_targets[m_nextTarget++];
        // While this is set, SocketStateChanged and SocketError ignore failures, as the loop
        // judges the outcome by the socket's state. Without it, one target failing at once would
        // end the session with others still untried.
        m_insideSocketConnect = true;
        m_socket->connectToHost(target, m_connectPort);
        if (!call.Alive())
            return;
        m_insideSocketConnect = false;
        if (m_state != TState::Connecting || m_socket->state() != QAbstractSocket::UnconnectedState)
            return;
    }
    // Every target failed inside the socket's connect call; Connect reports why.
    if (m_insideConnect)
        ErrorMessage = "TSocketServerConnection.Connect, " + SocketErrorName(m_socket->error()) + ", "
            + m_socket->errorString().toStdString();
    SessionClosed();
}

// With a proxy, the TCP connection is only the start: the greeting goes out and the state stays
// Connecting until ReadSocksAnswers has seen the last answer.
void TSocketServerConnection::SocketConnected()
{
    if (m_state != TState::Connecting)
        return;
    if (m_socksStage == TSocksStage::Greeting) {
        // No authentication, and user code and password when there is a user code.
        m_socket->write(Settings.SocksUsercode.empty() ? QByteArray("\x05\x01\x00", 3)
                                                       : QByteArray("\x05\x02\x00\x02", 4));
        return;
    }
    // An address tried before this one may have failed; this connection did not.
    ErrorMessage.clear();
    m_state = TState::Connected;
    if (OnSessionConnected)
        OnSessionConnected(this);
}

// Asks the proxy to connect to the server. An IP address goes as raw bytes in network order, type
// 1 for IPv4 and 4 for IPv6; anything else goes as a name, type 3, behind a length byte that
// Connect has kept within 255.
void TSocketServerConnection::SendSocksRequest()
{
    m_socksStage = TSocksStage::Request;
    QByteArray request("\x05\x01\x00", 3);
    const QHostAddress address(QString::fromStdString(m_host));
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        request += '\x01';
        char bytes[4];
        qToBigEndian(address.toIPv4Address(), bytes);
        request.append(bytes, 4);
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        request += '\x04';
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        request.append(reinterpret_cast<const char*>(bytes.c), 16);
    } else {
        request += '\x03';
        request += static_cast<char>(m_host.size());
        request.append(m_host.data(), static_cast<qsizetype>(m_host.size()));
    }
    // High byte first: port 443 goes out as 1 and 187.
    request += static_cast<char>(m_portNumber >> 8);
    request += static_cast<char>(m_portNumber & 0xFF);
    m_socket->write(request);
}

// Takes the handshake as far as the received bytes allow. When an answer is incomplete it returns
// with the stage unchanged, and the next readyRead continues there.
void TSocketServerConnection::ReadSocksAnswers()
{
    // Only the answers themselves are taken: the server's stream may follow in the same read.
    const auto byteAt
        = [](const QByteArray& bytes, qsizetype i) { return static_cast<unsigned char>(bytes.at(i)); };
    TCall call(m_guard.Token());
    // FailSocks drops the socket and may let the owner destroy this object, so Alive must be asked
    // before any member is read.
    while (call.Alive() && m_socket != nullptr && m_state == TState::Connecting) {
        const qint64 available = m_socket->bytesAvailable();
        switch (m_socksStage) {
        case TSocksStage::Greeting: {
            if (available < 2)
                return;
            const QByteArray answer = m_socket->read(2);
            if (byteAt(answer, 0) != 5) {
                FailSocks("the proxy does not speak SOCKS 5");
            } else if (byteAt(answer, 1) == 0) {
                SendSocksRequest();
            } else if (byteAt(answer, 1) == 2 && !Settings.SocksUsercode.empty()) {
                m_socksStage = TSocksStage::Password;
                // Version 1, then the user code and the password, each behind its length byte.
                m_socket->write(QByteArray(1, '\x01') + static_cast<char>(Settings.SocksUsercode.size())
                    + QByteArray::fromStdString(Settings.SocksUsercode)
                    + static_cast<char>(Settings.SocksPassword.size())
                    + QByteArray::fromStdString(Settings.SocksPassword));
            } else {
                FailSocks("the proxy accepts none of the offered ways to log in");
            }
            break;
        }
        case TSocksStage::Password: {
            if (available < 2)
                return;
            // The user code and password exchange has its own version, 1.
            const QByteArray answer = m_socket->read(2);
            if (byteAt(answer, 0) != 1)
                FailSocks("the proxy's answer to the user code and password is not SOCKS 5");
            else if (byteAt(answer, 1) != 0)
                FailSocks("the proxy refused the user code or password");
            else
                SendSocksRequest();
            break;
        }
        case TSocksStage::Request: {
            if (available < 2)
                return;
            // A refusal is known from its first two bytes: a proxy that sends no
            // more before it closes still has its reason told.
            const QByteArray reply = m_socket->peek(2);
            if (byteAt(reply, 0) != 5) {
                FailSocks("the proxy's answer is not SOCKS 5");
                break;
            }
            if (byteAt(reply, 1) != 0) {
                FailSocks(SocksReplyText(byteAt(reply, 1)));
                break;
            }
            // The fourth byte is the address type; the fifth is needed too, since for a name it
            // holds the length.
            if (available < 5)
                return;
            // Peeked rather than read, so that an incomplete answer stays whole for the next
            // readyRead.
            const QByteArray start = m_socket->peek(5);
            const unsigned char addressType = byteAt(start, 3);
            // With the four bytes before it and the two of the port, an IPv4 answer has 4 + 4 + 2
            // = 10 bytes, and one with a nine-letter name 4 + (1 + 9) + 2 = 16. An unknown type
            // gives -1, as its length cannot be told.
            const qint64 addressLength = addressType == 1 ? 4
                : addressType == 4                        ? 16
                : addressType == 3                        ? 1 + byteAt(start, 4)
                                                          : -1;
            if (addressLength < 0) {
                FailSocks("the proxy's answer is not SOCKS 5");
                break;
            }
            if (available < 4 + addressLength + 2)
                return;
            m_socket->read(4 + addressLength + 2);
            m_socksStage = TSocksStage::Done;
            ErrorMessage.clear();
            m_state = TState::Connected;
            if (OnSessionConnected) {
                OnSessionConnected(this);
                if (!call.Alive())
                    return;
            }
            // Server bytes that came along with the proxy's answer have had their readyRead
            // already, so the owner must be told of them here. The connected handler may have
            // closed the session, hence the checks.
            if (m_socket != nullptr && m_state == TState::Connected && m_socket->bytesAvailable() > 0
                && OnDataAvailable)
                OnDataAvailable(this);
            return;
        }
        case TSocksStage::Off:
        case TSocksStage::Done:
            return;
        }
    }
}

// The message is set and the socket let go first, because the handler called by SessionClosed may
// destroy this object.
void TSocketServerConnection::FailSocks(const std::string& reason)
{
    ErrorMessage = "SOCKS proxy: " + reason;
    ReleaseSocket();
    SessionClosed();
}

void TSocketServerConnection::ConnectTimedOut()
{
    if (m_state != TState::Connecting)
        return;
    const std::string limit = std::to_string(ConnectTimeoutMs) + " ms";
    // A connected socket in a session still Connecting means the proxy took the connection but did
    // not finish the handshake, which deserves its own message.
    if (m_socksStage != TSocksStage::Off && m_socket != nullptr
        && m_socket->state() == QAbstractSocket::ConnectedState) {
        FailSocks("no answer within " + limit);
        return;
    }
    ErrorMessage = "TSocketServerConnection.Connect, " + SocketErrorName(QAbstractSocket::SocketTimeoutError)
        + ", the connection was not made within " + limit;
    ReleaseSocket();
    SessionClosed();
}

void TSocketServerConnection::Send(const std::string& bytes)
{
    // Bytes sent while connecting could land in the middle of the proxy's handshake, so callers
    // wait for OnSessionConnected. After the close they are dropped.
    Assert(m_state != TState::Connecting);
    if (m_state == TState::Closed || bytes.empty())
        return;
    TCall call(m_guard.Token());
    m_socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
}

void TSocketServerConnection::Close()
{
    if (m_socket == nullptr || m_state == TState::Closed)
        return;
    // The close is reported before Close returns, while the socket, cut loose from
    // this transport, still delivers the bytes queued before it.
    QTcpSocket* socket = std::exchange(m_socket, nullptr);
    QObject::disconnect(socket, nullptr, socket, nullptr);
    LingerAndDelete(socket);
    SessionClosed();
}

// Goes by the socket and not by m_state: when the server closes, the socket is kept, so bytes
// received before that can still be read.
std::string TSocketServerConnection::ReadData()
{
    if (m_socket == nullptr)
        return {};
    TCall call(m_guard.Token());
    const QByteArray data = m_socket->readAll();
    return std::string(data.constData(), static_cast<std::size_t>(data.size()));
}

// Acts only on the fall back to unconnected: it goes on to the next target while connecting and
// one is left, and otherwise ends the session.
void TSocketServerConnection::SocketStateChanged(int socketState)
{
    if (socketState != QAbstractSocket::UnconnectedState || m_insideSocketConnect)
        return;
    if (m_state == TState::Connecting && m_nextTarget < m_targets.size()) {
        // Not from inside the socket's own signal: it may not be ready for another attempt yet.
        QTimer::singleShot(0, m_socket, [this, token = m_guard.Token()] {
            TCall call(token);
            // The timer is no signal of the socket, so the disconnect in ReleaseSocket or Close
            // does not stop it. It may still fire while that socket awaits deletion.
            if (call.Alive() && m_state == TState::Connecting && m_socket)
                ConnectToNextTarget();
        });
        return;
    }
    // The failure may be announced before or after the state change.
    if (m_state == TState::Connecting)
        NoteConnectFailure(m_socket->error());
    SessionClosed();
}

void TSocketServerConnection::NoteConnectFailure(int socketError)
{
    // Why the attempt failed, for the trader: refused, unreachable, a proxy that hung up.
    const auto error = static_cast<QAbstractSocket::SocketError>(socketError);
    if (error == QAbstractSocket::HostNotFoundError)
        ErrorMessage = "DNS error";
    else if (m_socksStage != TSocksStage::Off)
        ErrorMessage = "SOCKS proxy: " + m_socket->errorString().toStdString();
    else
        ErrorMessage = "TSocketServerConnection.Connect, " + SocketErrorName(error) + ", "
            + m_socket->errorString().toStdString();
}

void TSocketServerConnection::SocketError(int socketError)
{
    if (m_insideSocketConnect)
        return;
    if (m_state == TState::Connecting)
        NoteConnectFailure(socketError);
    // With a target left, SocketStateChanged starts the next attempt. Otherwise the session ends
    // here or there, whichever signal comes first, and SessionClosed ignores the second.
    if (m_socket->state() == QAbstractSocket::UnconnectedState
        && !(m_state == TState::Connecting && m_nextTarget < m_targets.size()))
        SessionClosed();
}

void TSocketServerConnection::SessionClosed()
{
    if (m_state == TState::Closed)
        return;
    // The state changes before the handler runs, and nothing follows the handler, since it may
    // call back in or destroy this object.
    m_state = TState::Closed;
    if (OnSessionClosed)
        OnSessionClosed(this);
}

// For settings that rule out an attempt. The socket made by Connect stays until it is closed or
// destroyed with this object.
void TSocketServerConnection::FailConnect(const std::string& errorType, const std::string& message)
{
    ErrorMessage = "TSocketServerConnection.Connect, " + errorType + ", " + message;
    // Closed, so that destroying the transport later does not report the end a second time.
    m_state = TState::Closed;
    if (OnSessionClosed)
        OnSessionClosed(this);
}

void TSocketServerConnection::ReleaseSocket()
{
    if (m_socket == nullptr)
        return;
    QTcpSocket* socket = std::exchange(m_socket, nullptr);
    // Cuts the handlers Connect attached, so that a socket waiting for deletion cannot call into
    // this object.
    QObject::disconnect(socket, nullptr, socket, nullptr);
    m_guard.Release(socket);
}
