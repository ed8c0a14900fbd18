#include "SocketServerConnection.h"

#include "Errors.h"

#include <QMetaEnum>
#include <QNetworkProxy>
#include <QTcpSocket>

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
    return QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(error);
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

    quint16 port = 0;
    if (!ParsePort(m_port, port)) {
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
    m_socket->connectToHost(QString::fromStdString(m_host), port);
    // A failure reported from inside connectToHost has already closed the session.
    return call.Alive() && m_state != TState::Closed;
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
    TSocketCall call(m_shared);
    // Hand what is queued to the system without waiting, then drop the connection
    // at once, so that the close is reported before Close returns.
    m_socket->flush();
    if (!call.Alive() || m_state == TState::Closed)
        return;
    m_socket->abort();
    if (!call.Alive())
        return;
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
    if (socketState != QAbstractSocket::UnconnectedState)
        return;
    // The lookup failure may be announced before or after the state change.
    if (m_socket->error() == QAbstractSocket::HostNotFoundError && m_state == TState::Connecting)
        ErrorMessage = "DNS error";
    SessionClosed();
}

void TSocketServerConnection::SocketError(int socketError)
{
    if (socketError == QAbstractSocket::HostNotFoundError && m_state == TState::Connecting)
        ErrorMessage = "DNS error";
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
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
