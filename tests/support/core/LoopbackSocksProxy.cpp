/*
 * Walks one client through the SOCKS 5 handshake, then copies bytes both ways between it and a
 * target socket. What the client sends gathers in m_fromClient, and m_stage names the message due
 * next. ReadClient waits until that message is whole, answers it, cuts it off the front and moves
 * the stage on. The stage checks follow each other without else, so a client that sends several
 * messages at once is served in one call.
 */
#include "LoopbackSocksProxy.h"

#include <QHostAddress>
#include <QTcpSocket>

TLoopbackSocksProxy::TLoopbackSocksProxy()
{
    connect(&m_listener, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_listener.nextPendingConnection()) {
            // Pending sockets start as children of the listener; as children of the proxy they
            // outlast it.
            socket->setParent(this);
            // m_client is never set back, so a second connection is dropped even after the first
            // has closed.
            if (m_client) {
                socket->abort();
                continue;
            }
            m_client = socket;
            connect(socket, &QIODevice::readyRead, this, [this, socket] { ReadClient(socket); });
        }
    });
}

TLoopbackSocksProxy::~TLoopbackSocksProxy() = default;

bool TLoopbackSocksProxy::Listen()
{
    // Port 0 lets the system pick a free port, which Port() then reports.
    return m_listener.listen(QHostAddress::LocalHost, 0);
}

qint64 TLoopbackSocksProxy::UnsentToClient() const
{
    return m_client ? m_client->bytesToWrite() : 0;
}

void TLoopbackSocksProxy::ReadClient(QTcpSocket* client)
{
    m_fromClient += client->readAll();
    if (Silent)
        return;
    // Without the cast, a length byte such as 200 could come out as -56.
    const auto byteAt = [this](qsizetype i) { return static_cast<unsigned char>(m_fromClient.at(i)); };
    if (m_stage == TStage::Greeting) {
        // The second byte counts the methods offered, so it must be there before it is used.
        if (m_fromClient.size() < 2 || m_fromClient.size() < 2 + byteAt(1))
            return;
        const char method = RequirePassword ? '\x02' : '\x00';
        const bool offered = m_fromClient.mid(2, byteAt(1)).contains(method);
        client->write(QByteArray("\x05", 1) + (offered ? method : '\xff'));
        m_fromClient.remove(0, 2 + byteAt(1));
        m_stage = RequirePassword ? TStage::Password : TStage::Request;
    }
    if (m_stage == TStage::Password) {
        if (m_fromClient.size() < 2 || m_fromClient.size() < 3 + byteAt(1))
            return;
        // For user "ab" and password "xyz" the password's length is at index 4, its text starts at
        // 5, and the message takes 8 bytes.
        const int userLength = byteAt(1);
        const int passwordLength = byteAt(2 + userLength);
        if (m_fromClient.size() < 3 + userLength + passwordLength)
            return;
        m_user = m_fromClient.mid(2, userLength).toStdString();
        m_password = m_fromClient.mid(3 + userLength, passwordLength).toStdString();
        client->write(QByteArray(1, PasswordAnswerVersion) + (RefusePassword ? '\x01' : '\x00'));
        m_fromClient.remove(0, 3 + userLength + passwordLength);
        m_stage = TStage::Request;
    }
    if (m_stage == TStage::Request) {
        if (m_fromClient.size() < 5)
            return;
        const bool named = byteAt(3) == 3;
        // The name "localhost" makes 4 + 1 + 9 + 2 = 16 bytes, an IPv4 address 4 + 4 + 2 = 10.
        const qsizetype length = 4 + (named ? 1 + byteAt(4) : 4) + 2;
        if (m_fromClient.size() < length)
            return;
        const QString host = named ? QString::fromLatin1(m_fromClient.mid(5, byteAt(4)))
                                   : QHostAddress((quint32(byteAt(4)) << 24) | (quint32(byteAt(5)) << 16)
                                       | (quint32(byteAt(6)) << 8) | quint32(byteAt(7)))
                                         .toString();
        const quint16 port = static_cast<quint16>(byteAt(length - 2) * 256 + byteAt(length - 1));
        m_target = host.toStdString() + ":" + std::to_string(port);
        m_fromClient.remove(0, length);
        if (byteAt(1) != 1 || (byteAt(3) != 1 && !named) || Reply != 0) {
            // Only CONNECT to an IPv4 address or a name, and only when the test allows it.
            client->write(QByteArray("\x05", 1) + static_cast<char>(Reply != 0 ? Reply : 7)
                + (ShortReply ? QByteArray() : QByteArray("\x00\x01\x00\x00\x00\x00\x00\x00", 8)));
            // Bytes still buffered are sent before the connection closes; abort would lose the
            // refusal.
            client->disconnectFromHost();
            return;
        }
        auto* relay = new QTcpSocket(this);
        m_relay = relay;
        connect(relay, &QIODevice::readyRead, this, [client, relay] { client->write(relay->readAll()); });
        connect(relay, &QAbstractSocket::disconnected, client, &QAbstractSocket::disconnectFromHost);
        connect(client, &QAbstractSocket::disconnected, relay, &QAbstractSocket::disconnectFromHost);
        relay->connectToHost(host, port);
        // Success is reported without waiting for the target; what the client sends meanwhile is
        // buffered in the relay socket.
        client->write(QByteArray("\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x00", 10));
        m_stage = TStage::Relaying;
    }
    // Also forwards bytes that arrived in the same read as the request.
    if (m_stage == TStage::Relaying && m_relay != nullptr && !m_fromClient.isEmpty())
        m_relay->write(std::exchange(m_fromClient, QByteArray()));
}
