#include "SocketServerConnection.h"

#include "Errors.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QHostInfo>
#include <QMetaEnum>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>

#include <utility>

// Shared with every frame that runs inside a socket call or signal: a handler
// may destroy the transport there, and the socket must then outlive that frame.
struct TSocketServerConnection::TShared {
    bool alive = true;
    int depth = 0;
};

class TSocketServerConnection::TSocketCall {
public:
    explicit TSocketCall(std::shared_ptr<TShared> shared)
        : m_shared(std::move(shared))
    {
        ++m_shared->depth;
    }
    ~TSocketCall() { --m_shared->depth; }
    TSocketCall(const TSocketCall&) = delete;
    TSocketCall& operator=(const TSocketCall&) = delete;
    bool Alive() const { return m_shared->alive; }

private:
    std::shared_ptr<TShared> m_shared;
};

namespace {
// A port is decimal text for a number from 1 to 65535.
bool ParsePort(const std::string& text, quint16& port)
{
    if (text.empty() || text.size() > 5)
        return false;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value < 1 || value > 65535)
        return false;
    port = static_cast<quint16>(value);
    return true;
}

std::string SocketErrorName(QAbstractSocket::SocketError error)
{
    const char* name = QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(error);
    return name ? name : "UnknownSocketError";
}

// A closed socket still hands its queued bytes to the peer before it goes; one
// whose peer never takes them is dropped after this long.
constexpr int LingerMs = 10000;
// The socket takes at most this much from the connection before it is read: a
// read never copies more, and a client that stops reading holds the server back.
constexpr qint64 SocketReadBufferSize = 256 * 1024;

void LingerAndDelete(QTcpSocket* socket)
{
    // Owned by the application meanwhile, so none is left behind at exit.
    socket->setParent(QCoreApplication::instance());
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, &QObject::deleteLater);
    QTimer::singleShot(LingerMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}
} // namespace

TSocketServerConnection::TSocketServerConnection(const std::string& host, const std::string& port)
    : m_host(host)
    , m_port(port)
    , m_shared(std::make_shared<TShared>())
{ }

TSocketServerConnection::~TSocketServerConnection()
{
    if (m_state != TState::Closed) {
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
    m_shared->alive = false;
}

bool TSocketServerConnection::Connect()
{
    Assert(m_socket == nullptr);
    m_socket = new QTcpSocket;
    m_socket->setReadBufferSize(SocketReadBufferSize);
    QObject::connect(m_socket, &QAbstractSocket::connected, m_socket, [this, shared = m_shared] {
        TSocketCall call(shared);
        if (m_state != TState::Connecting)
            return;
        m_state = TState::Connected;
        if (OnSessionConnected)
            OnSessionConnected(this);
    });
    QObject::connect(m_socket, &QIODevice::readyRead, m_socket, [this, shared = m_shared] {
        TSocketCall call(shared);
        if (OnDataAvailable)
            OnDataAvailable(this);
    });
    QObject::connect(m_socket, &QAbstractSocket::stateChanged, m_socket,
        [this, shared = m_shared](QAbstractSocket::SocketState socketState) {
            TSocketCall call(shared);
            SocketStateChanged(socketState);
        });
    QObject::connect(m_socket, &QAbstractSocket::errorOccurred, m_socket,
        [this, shared = m_shared](QAbstractSocket::SocketError socketError) {
            TSocketCall call(shared);
            SocketError(socketError);
        });

    if (!ParsePort(m_port, m_portNumber)) {
        FailConnect(SocketErrorName(QAbstractSocket::SocketAddressNotAvailableError),
            "Invalid port \"" + m_port + "\"");
        return false;
    }

    QNetworkProxy proxy(QNetworkProxy::NoProxy);
    if (!SocksServer.empty() && !SocksPort.empty() && !SocksLevel.empty()) {
        quint16 socksPort = 0;
        if (SocksLevel != "5") {
            FailConnect(SocketErrorName(QAbstractSocket::ProxyProtocolError),
                "SOCKS level \"" + SocksLevel + "\" is not supported; only level 5 is");
            return false;
        }
        if (!ParsePort(SocksPort, socksPort)) {
            FailConnect(SocketErrorName(QAbstractSocket::ProxyConnectionRefusedError),
                "Invalid SOCKS port \"" + SocksPort + "\"");
            return false;
        }
        proxy = QNetworkProxy(QNetworkProxy::Socks5Proxy, QString::fromStdString(SocksServer), socksPort);
        if (!SocksUsercode.empty()) {
            proxy.setUser(QString::fromStdString(SocksUsercode));
            proxy.setPassword(QString::fromStdString(SocksPassword));
        }
    }
    m_socket->setProxy(proxy);

    TSocketCall call(m_shared);
    m_insideConnect = true;
    const QString host = QString::fromStdString(m_host);
    // The proxy resolves names itself, and an address needs no lookup.
    if (proxy.type() != QNetworkProxy::NoProxy || !QHostAddress(host).isNull()) {
        m_targets = { host };
        ConnectToNextTarget();
    } else {
        auto done = [this, shared = m_shared](const QHostInfo& result) {
            TSocketCall inner(shared);
            if (inner.Alive())
                HostLookedUp(result);
        };
        if (LookupHost)
            LookupHost(host, m_socket, std::move(done));
        else
            QHostInfo::lookupHost(host, m_socket, std::move(done));
    }
    if (!call.Alive())
        return false;
    m_insideConnect = false;
    // A failure reported from inside the call has already closed the session.
    return m_state != TState::Closed;
}

void TSocketServerConnection::HostLookedUp(const QHostInfo& result)
{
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

void TSocketServerConnection::ConnectToNextTarget()
{
    TSocketCall call(m_shared);
    while (m_nextTarget < m_targets.size()) {
        const QString target = m_targets[m_nextTarget++];
        m_insideSocketConnect = true;
        m_socket->connectToHost(target, m_portNumber);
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

void TSocketServerConnection::Send(const std::string& bytes)
{
    Assert(m_state != TState::Connecting);
    if (m_state == TState::Closed || bytes.empty())
        return;
    TSocketCall call(m_shared);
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

std::string TSocketServerConnection::ReadData()
{
    if (m_socket == nullptr)
        return {};
    TSocketCall call(m_shared);
    const QByteArray data = m_socket->readAll();
    return std::string(data.constData(), static_cast<std::size_t>(data.size()));
}

void TSocketServerConnection::SocketStateChanged(int socketState)
{
    if (socketState != QAbstractSocket::UnconnectedState || m_insideSocketConnect)
        return;
    if (m_state == TState::Connecting && m_nextTarget < m_targets.size()) {
        // Not from inside the socket's own signal: it may not be ready for another attempt yet.
        QTimer::singleShot(0, m_socket, [this, shared = m_shared] {
            TSocketCall call(shared);
            if (call.Alive() && m_state == TState::Connecting && m_socket)
                ConnectToNextTarget();
        });
        return;
    }
    // The lookup failure may be announced before or after the state change.
    if (m_socket->error() == QAbstractSocket::HostNotFoundError && m_state == TState::Connecting)
        ErrorMessage = "DNS error";
    SessionClosed();
}

void TSocketServerConnection::SocketError(int socketError)
{
    if (m_insideSocketConnect)
        return;
    if (socketError == QAbstractSocket::HostNotFoundError && m_state == TState::Connecting)
        ErrorMessage = "DNS error";
    if (m_socket->state() == QAbstractSocket::UnconnectedState
        && !(m_state == TState::Connecting && m_nextTarget < m_targets.size()))
        SessionClosed();
}

void TSocketServerConnection::SessionClosed()
{
    if (m_state == TState::Closed)
        return;
    m_state = TState::Closed;
    if (OnSessionClosed)
        OnSessionClosed(this);
}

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
    QObject::disconnect(socket, nullptr, socket, nullptr);
    // Inside one of the socket's own calls or signals it must live until that returns.
    if (m_shared->depth > 0)
        socket->deleteLater();
    else
        delete socket;
}
