/*
 * Runs a small HTTP/1.1 server on a loopback port, plain or with TLS, for tests of HTTP clients.
 * Listen() and ListenTls() pass a listener to Start(), whose sockets feed ReadRequests(). Each
 * complete request stays in m_requests, and its index there is the handle that the answering and
 * streaming methods take. Signals drive all of it, so the event loop must run. A separate guard
 * class makes Qt trust the test certificate while it lives.
 */
#include "LoopbackHttpServer.h"

#include "WireCodec.h"

#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>

#include <stdexcept>

namespace {
QByteArray ReadTlsFile(const char* name)
{
    QFile file(QStringLiteral(RAVELLE_TEST_TLS_DIR "/") + QLatin1String(name));
    // Throwing names the missing file at once, where an empty certificate would only show later as
    // a failed handshake.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("cannot read the test certificate file ") + name);
    return file.readAll();
}
} // namespace

TLoopbackHttpServer::TLoopbackHttpServer() = default;

TLoopbackHttpServer::~TLoopbackHttpServer() = default;

bool TLoopbackHttpServer::Listen()
{
    return Start(std::make_unique<QTcpServer>());
}

bool TLoopbackHttpServer::ListenTls(const QList<QByteArray>& protocols)
{
    auto listener = std::make_unique<QSslServer>();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(ReadTlsFile("loopback.crt")));
    configuration.setPrivateKey(QSslKey(ReadTlsFile("loopback.key"), QSsl::Ec));
    // These are offered during the TLS handshake (ALPN); ReadRequests() records which one was
    // agreed.
    configuration.setAllowedNextProtocols(protocols);
    listener->setSslConfiguration(configuration);
    return Start(std::move(listener));
}

bool TLoopbackHttpServer::Start(std::unique_ptr<QTcpServer> listener)
{
    m_listener = std::move(listener);
    // QSslServer queues a socket only after its handshake, and this signal fires after the
    // queueing, so TLS sockets arrive here ready to read.
    connect(m_listener.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* socket = m_listener->nextPendingConnection()) {
            // The socket starts as a child of the listener; the new parent frees its lifetime from
            // the listener's.
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { ReadRequests(socket); });
            // A client that resets the connection is gone as well as one that closes it.
            const auto gone = [this, socket] {
                // One connection may carry several requests, so each entry with this socket is
                // cleared; later writes to them then do nothing. Running twice, for an error and
                // then the disconnect, does no harm.
                for (TRequest& request : m_requests) {
                    if (request.Socket == socket)
                        request.Socket = nullptr;
                }
                socket->deleteLater();
            };
            connect(socket, &QTcpSocket::disconnected, this, gone);
            connect(socket, &QTcpSocket::errorOccurred, this, gone);
        }
    });
    // Port 0 lets the system choose a free port, so the URL is known only after this call.
    return m_listener->listen(QHostAddress::LocalHost, 0);
}

std::string TLoopbackHttpServer::Url(const std::string& path) const
{
    const bool tls = qobject_cast<const QSslServer*>(m_listener.get()) != nullptr;
    return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(Port()) + path;
}

int TLoopbackHttpServer::Count(const QByteArray& method) const
{
    int count = 0;
    for (const TRequest& request : m_requests)
        count += request.Method == method ? 1 : 0;
    return count;
}

int TLoopbackHttpServer::IndexOf(const QByteArray& method, int n) const
{
    for (std::size_t i = 0; i < m_requests.size(); ++i) {
        // n counts from 0 and drops only on a matching method: in GET, POST, GET, asking for "GET"
        // with n = 1 gives index 2.
        if (m_requests[i].Method == method && n-- == 0)
            return static_cast<int>(i);
    }
    return -1;
}

QByteArray TLoopbackHttpServer::Header(int index, const QByteArray& name) const
{
    for (const QByteArray& line : m_requests.at(static_cast<std::size_t>(index)).HeaderLines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

void TLoopbackHttpServer::ReadRequests(QTcpSocket* socket)
{
    // A TLS connection's first bytes come after its handshake, which settled the protocol.
    const auto* tls = qobject_cast<const QSslSocket*>(socket);
    // The property marks the socket as seen, so m_negotiated gets one entry per TLS connection,
    // even an empty one.
    if (tls && !socket->property("protocol").isValid()) {
        socket->setProperty("protocol", tls->sslConfiguration().nextNegotiatedProtocol());
        m_negotiated.append(tls->sslConfiguration().nextNegotiatedProtocol());
    }
    // Starts with what the last call left over, since a request may arrive in pieces.
    QByteArray input = socket->property("input").toByteArray() + socket->readAll();
    for (;;) {
        const qsizetype headerEnd = input.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            break;
        TRequest request;
        const QList<QByteArray> lines = input.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.Method = requestLine.value(0);
        request.Target = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i)
            request.HeaderLines.append(lines[i].trimmed());
        request.Socket = socket;
        // Stored before it is known to be complete because Header() looks requests up by index. If
        // the body is still short it is taken out again and parsed afresh when more bytes come.
        m_requests.push_back(request);
        // A missing header gives an empty value and so a length of 0.
        const qsizetype length = Header(static_cast<int>(m_requests.size() - 1), "content-length").toLongLong();
        // With the header end at 100 and a length of 20, 124 bytes are needed; the 4 is the blank
        // line's CR LF CR LF.
        if (input.size() < headerEnd + 4 + length) {
            m_requests.pop_back();
            break;
        }
        m_requests.back().Body = input.mid(headerEnd + 4, length);
        // What follows may be the start of another request on the same connection, which the loop
        // reads next.
        input.remove(0, headerEnd + 4 + length);
        const int index = static_cast<int>(m_requests.size() - 1);
        // Returning true means the handler sees to the answer, now or later; otherwise the
        // defaults below apply.
        if (OnRequest && OnRequest(index))
            continue;
        if (m_requests.back().Method == "GET")
            StartStream(index);
        else
            Respond(index, 200, "OK", "ok");
    }
    socket->setProperty("input", input);
}

void TLoopbackHttpServer::Respond(int index, int status, const QByteArray& reason, const QByteArray& body)
{
    TRequest& request = m_requests.at(static_cast<std::size_t>(index));
    request.Answered = true;
    if (request.Socket == nullptr)
        return;
    // The stated length shows the client where the body ends, so the connection can stay open for
    // another request.
    request.Socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
        + "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n"
        + body);
}

void TLoopbackHttpServer::StartStream(int index, int status, const QByteArray& reason)
{
    TRequest& request = m_requests.at(static_cast<std::size_t>(index));
    request.Answered = true;
    if (request.Socket == nullptr)
        return;
    // No length is given: the body runs until EndStream() closes the connection.
    request.Socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
        + "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n");
}

void TLoopbackHttpServer::Write(int index, const QByteArray& bytes)
{
    QTcpSocket* socket = m_requests.at(static_cast<std::size_t>(index)).Socket;
    if (socket != nullptr) {
        socket->write(bytes);
        // Pushes the bytes out now instead of at the next turn of the event loop.
        socket->flush();
    }
}

qint64 TLoopbackHttpServer::Unsent(int index) const
{
    const QTcpSocket* socket = m_requests.at(static_cast<std::size_t>(index)).Socket;
    return socket != nullptr ? socket->bytesToWrite() : 0;
}

void TLoopbackHttpServer::EndStream(int index)
{
    QTcpSocket* socket = m_requests.at(static_cast<std::size_t>(index)).Socket;
    // Bytes already written are still sent before the connection closes.
    if (socket != nullptr)
        socket->disconnectFromHost();
}

TTrustLoopbackCertificate::TTrustLoopbackCertificate()
    : m_before(std::make_unique<QSslConfiguration>(QSslConfiguration::defaultConfiguration()))
{
    // Changes a copy, so m_before keeps the exact configuration that the destructor puts back.
    QSslConfiguration trusting = *m_before;
    trusting.addCaCertificate(QSslCertificate(ReadTlsFile("loopback.crt")));
    QSslConfiguration::setDefaultConfiguration(trusting);
}

TTrustLoopbackCertificate::~TTrustLoopbackCertificate()
{
    QSslConfiguration::setDefaultConfiguration(*m_before);
}

bool ParseTunnelUpload(const QByteArray& body, std::int64_t& sequence, std::string& bytes)
{
    const QList<QByteArray> fields = body.split('&');
    // Exactly two fields in this order are accepted, as in "sequence=7&body=...".
    if (fields.size() != 2 || !fields[0].startsWith("sequence=") || !fields[1].startsWith("body="))
        return false;
    bool ok = false;
    // Skips the 9 characters of "sequence=". The output is written even when parsing fails, so
    // callers may use it only after a true result.
    sequence = fields[0].mid(9).toLongLong(&ok);
    if (!ok)
        return false;
    try {
        // A std::runtime_error from decoding becomes a false result; other exceptions pass
        // through.
        bytes = DecodeP64(fields[1].mid(5).toStdString());
    } catch (const std::runtime_error&) {
        return false;
    }
    return true;
}
