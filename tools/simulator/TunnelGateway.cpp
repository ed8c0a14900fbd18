/*
 * Carries the simulator's TCP protocol over HTTP/1.1. GET /tunnel opens a session with a bridge
 * socket to the simulator, and what the bridge receives goes to the client as chunks of one long
 * response. Client bytes arrive as numbered POST uploads, which are decoded and written to the
 * bridge in order. m_connections keeps the unparsed input of each HTTP socket, and m_sessions ties
 * the id in the upload path to its two sockets. EndDownload finishes the response; the session
 * entry goes when the download socket disconnects.
 */
#include "TunnelGateway.h"

#include "AlertServerSimulator.h"

#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>

#include <array>

namespace {
// A character's position is its 6-bit value: a is 0, A is 26, 0 is 52. Lower case comes first,
// unlike in standard Base64, so a stock decoder gives other bytes.
constexpr char P64Alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
// Far above any request of the tunnel (an upload body is about 8 KB).
constexpr qsizetype MaxHeaderBytes = 16 * 1024;
constexpr qsizetype MaxBodyBytes = 64 * 1024;
const QByteArray UploadPrefix = "/upload/";

// The size goes in front in hexadecimal, so 26 bytes start with "1a". Empty data would produce the
// zero-size chunk that ends the response, so callers must not pass any.
QByteArray Chunk(const QByteArray& data)
{
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

// The value of a header in the block of header lines, or an empty array.
QByteArray HeaderValue(const QList<QByteArray>& lines, const QByteArray& name)
{
    // The name has to be given in lower case, since only the line's side is converted. trimmed()
    // also removes the carriage return left by splitting at line feeds. The first match wins.
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}
} // namespace

// Decodes unpadded text, four characters to three bytes; two left over give one byte and three
// give two. Empty text is valid and gives no bytes. After a false return bytes may hold a partial
// result.
bool DecodeP64(const QByteArray& text, QByteArray& bytes)
{
    // Built once, at the first call; -1 marks characters outside the alphabet.
    static const std::array<int, 256> values = [] {
        std::array<int, 256> table {};
        table.fill(-1);
        for (int i = 0; i < 64; ++i)
            table[static_cast<unsigned char>(P64Alphabet[i])] = i;
        return table;
    }();
    // A single character left over carries six bits, too few for a byte.
    if (text.size() % 4 == 1)
        return false;
    bytes.clear();
    unsigned bits = 0;
    int count = 0;
    for (const char c : text) {
        const int value = values[static_cast<unsigned char>(c)];
        if (value < 0)
            return false;
        bits = (bits << 6) | static_cast<unsigned>(value);
        if (++count == 4) {
            bytes += static_cast<char>((bits >> 16) & 0xFF);
            bytes += static_cast<char>((bits >> 8) & 0xFF);
            bytes += static_cast<char>(bits & 0xFF);
            bits = 0;
            count = 0;
        }
    }
    // The spare low bits are shifted out. "yq" is 24 and 16, so bits is 24 * 64 + 16 = 1552, and
    // 1552 >> 4 is the byte 97.
    if (count == 2) {
        bytes += static_cast<char>((bits >> 4) & 0xFF);
    } else if (count == 3) {
        bytes += static_cast<char>((bits >> 10) & 0xFF);
        bytes += static_cast<char>((bits >> 2) & 0xFF);
    }
    return true;
}

struct TTunnelGateway::TSession {
    int Number = 0;
    QTcpSocket* Download = nullptr; // one of m_connections
    QTcpSocket* Bridge = nullptr; // to the simulator's TCP port
    // The upload number to apply next; all lower ones have been applied.
    std::int64_t NextSequence = 0;
    // Limits an upload fault to one showing per tunnel, so that a repeat of the upload can
    // succeed.
    bool FaultShown = false;
    // Set when the download is finished or refused. The entry stays until the download socket
    // disconnects, and uploads get 404 meanwhile.
    bool Ended = false;
};

TTunnelGateway::TTunnelGateway(TAlertServerSimulator& server, QHostAddress serverAddress, quint16 serverPort)
    : m_server(server)
    , m_serverAddress(std::move(serverAddress))
    , m_serverPort(serverPort)
{
    connect(&m_listener, &QTcpServer::newConnection, this, [this] { AcceptPending(); });
}

// Defined here because destroying the session pointers needs the complete TSession.
TTunnelGateway::~TTunnelGateway() = default;

bool TTunnelGateway::Start(QString& error)
{
    QHostAddress address;
    if (!address.setAddress(m_server.Options().ListenAddress)) {
        error = QStringLiteral("not an IP address: ") + m_server.Options().ListenAddress;
        return false;
    }
    // Without a configured port this passes 0, which lets the system pick a free one;
    // ListenDescription then reports the real number.
    if (!m_listener.listen(address, m_server.Options().TunnelPort.value_or(0))) {
        error = m_listener.errorString();
        return false;
    }
    return true;
}

QString TTunnelGateway::ListenDescription() const
{
    return m_listener.serverAddress().toString() + QLatin1Char(':') + QString::number(m_listener.serverPort());
}

void TTunnelGateway::Log(const std::string& line)
{
    m_server.Log(line);
}

void TTunnelGateway::AcceptPending()
{
    // One signal can stand for several waiting connections, so all of them are taken.
    while (QTcpSocket* socket = m_listener.nextPendingConnection()) {
        socket->setParent(this);
        m_connections[socket] = {};
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { ReadRequests(socket); });
        // Losing the download connection ends its tunnel, while an upload connection may close
        // without touching any session.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            for (const auto& [id, session] : m_sessions) {
                if (session->Download == socket) {
                    // ForgetSession erases the entry this loop stands on, so the loop has to stop
                    // right after it.
                    ForgetSession(id);
                    break;
                }
            }
            m_connections.erase(socket);
            socket->deleteLater();
        });
    }
}

// Takes whole requests off the front of the connection's buffer, several in one call if they
// arrived together. An incomplete one stays until more bytes come.
void TTunnelGateway::ReadRequests(QTcpSocket* socket)
{
    const auto found = m_connections.find(socket);
    if (found == m_connections.end())
        return;
    found->second.Input += socket->readAll();
    // A dedicated connection takes no more requests: it carries a download, waits on a stalled
    // upload or has been refused.
    while (!m_connections[socket].Dedicated) {
        QByteArray& input = m_connections[socket].Input;
        const qsizetype headerEnd = input.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            if (input.size() > MaxHeaderBytes) {
                m_connections[socket].Dedicated = true;
                Respond(socket, 431, "Request Header Fields Too Large");
                socket->disconnectFromHost();
            }
            return;
        }
        const QList<QByteArray> lines = input.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        bool lengthOk = true;
        const QByteArray lengthText = HeaderValue(lines, "content-length");
        // A request without Content-Length counts as having no body.
        const qsizetype length = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&lengthOk);
        // A body is measured by Content-Length alone, so any Transfer-Encoding is refused. The end
        // of such a request is unknown, and with it the start of the next, which is why the
        // connection closes.
        if (requestLine.size() != 3 || !lengthOk || length < 0 || length > MaxBodyBytes
            || !HeaderValue(lines, "transfer-encoding").isEmpty()) {
            m_connections[socket].Dedicated = true;
            Respond(socket, 400, "Bad Request");
            socket->disconnectFromHost();
            return;
        }
        if (input.size() < headerEnd + 4 + length)
            return;
        const QByteArray body = input.mid(headerEnd + 4, length);
        // Removed before handling, so the next request, if there is one, starts at the front of
        // the buffer.
        input.remove(0, headerEnd + 4 + length);
        HandleRequest(socket, requestLine[0], requestLine[1], body);
    }
}

void TTunnelGateway::HandleRequest(
    QTcpSocket* socket, const QByteArray& method, const QByteArray& target, const QByteArray& body)
{
    if (method == "GET" && target == "/tunnel") {
        OpenTunnel(socket);
    } else if (method == "POST" && target.startsWith(UploadPrefix)) {
        HandleUpload(socket, target.mid(UploadPrefix.size()).toStdString(), body);
    } else {
        Log("tunnel: " + method.toStdString() + " of an unknown path answered 404");
        Respond(socket, 404, "Not Found");
    }
}

// Registers the session first and connects the bridge last, when all handlers are in place. The
// ending and error handlers look the session up by id, so a late call for a forgotten tunnel finds
// nothing.
void TTunnelGateway::OpenTunnel(QTcpSocket* socket)
{
    m_connections[socket].Dedicated = true;
    auto session = std::make_unique<TSession>();
    session->Number = ++m_tunnelCount;
    session->Download = socket;
    session->Bridge = new QTcpSocket(this);
    // The running number keeps ids distinct; eight random hex digits follow it, as in 3-00c0ffee.
    const std::string id = QStringLiteral("%1-%2")
                               .arg(session->Number)
                               .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
                               .toStdString();
    const std::string tag = "[tunnel " + std::to_string(session->Number) + "] ";
    // Taken here because session is empty after the move below.
    QTcpSocket* bridge = session->Bridge;
    m_sessions[id] = std::move(session);

    connect(bridge, &QTcpSocket::connected, this, [this, socket, id, tag] {
        // The headers and the two lines go out only now, so no upload can come before the bridge is up.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                      "Cache-Control: no-cache\r\nTransfer-Encoding: chunked\r\n\r\n");
        socket->write(Chunk("ravelle-sim tunnel\r\n" + UploadPrefix + QByteArray::fromStdString(id) + "\r\n"));
        Log(tag + "opened");
        // The bridge is the timer's context object, so the call is cancelled if the bridge is
        // deleted before the time is up.
        if (m_server.Options().TunnelFault == TTunnelFault::EndDownloadAfter)
            QTimer::singleShot(m_server.Options().TunnelFaultValue, m_sessions.at(id)->Bridge,
                [this, id] { EndDownload(id, "fault: ending the download"); });
    });
    connect(bridge, &QTcpSocket::readyRead, this, [socket, bridge] {
        const QByteArray data = bridge->readAll();
        if (!data.isEmpty())
            socket->write(Chunk(data));
    });
    connect(bridge, &QTcpSocket::disconnected, this,
        [this, id] { EndDownload(id, "the server closed the connection"); });
    connect(bridge, &QTcpSocket::errorOccurred, this, [this, socket, id, tag](QAbstractSocket::SocketError) {
        // A failed connect leaves the bridge unconnected before any response has gone out, so a
        // 502 can still be sent. An error on a bridge that is still connected is left to the
        // disconnected handler.
        const auto found = m_sessions.find(id);
        if (found == m_sessions.end() || found->second->Bridge->state() != QAbstractSocket::UnconnectedState
            || found->second->Ended)
            return;
        found->second->Ended = true;
        Log(tag + "cannot reach the simulator: " + found->second->Bridge->errorString().toStdString());
        Respond(socket, 502, "Bad Gateway");
        socket->disconnectFromHost();
    });
    bridge->connectToHost(m_serverAddress, m_serverPort);
}

// The sequence number lets a client repeat an upload whose answer was lost. With NextSequence at
// 3, upload 2 gets 200 without being written again, 3 is applied, and 4 gets 409.
void TTunnelGateway::HandleUpload(QTcpSocket* socket, const std::string& id, const QByteArray& body)
{
    const auto found = m_sessions.find(id);
    if (found == m_sessions.end() || found->second->Ended) {
        Log("tunnel: upload for a tunnel that is gone answered 404");
        Respond(socket, 404, "Not Found");
        return;
    }
    TSession& session = *found->second;
    const std::string tag = "[tunnel " + std::to_string(session.Number) + "] ";

    QByteArray sequenceText;
    QByteArray p64;
    // Tells an empty body field, which is valid and still advances the sequence, from none at all.
    bool haveBody = false;
    // The fields may come in any order, unknown ones are ignored, and the last of a repeated field
    // counts.
    for (const QByteArray& field : body.split('&')) {
        if (field.startsWith("sequence="))
            sequenceText = field.mid(9);
        else if (field.startsWith("body=")) {
            p64 = field.mid(5);
            haveBody = true;
        }
    }
    bool ok = false;
    const qlonglong sequence = sequenceText.toLongLong(&ok);
    QByteArray bytes;
    if (!ok || sequence < 0 || !haveBody || !DecodeP64(p64, bytes)) {
        Log(tag + "malformed upload answered 400");
        Respond(socket, 400, "Bad Request");
        return;
    }
    const std::string number = std::to_string(sequence);
    if (sequence < session.NextSequence) {
        Log(tag + "upload " + number + " repeated: applied before, not again");
        Respond(socket, 200, "OK", "ok");
        return;
    }
    if (sequence > session.NextSequence) {
        Log(tag + "upload " + number + " out of order (expected " + std::to_string(session.NextSequence)
            + ") answered 409");
        Respond(socket, 409, "Conflict");
        return;
    }

    const TSimulatorOptions& options = m_server.Options();
    // The number alone does not decide: for EndDownloadAfter the same value is a time in
    // milliseconds, so the fault kind is tested as well.
    const bool faultHere = !session.FaultShown && sequence == options.TunnelFaultValue;
    // Returns before the write and the increment, so a repeat of the same number is applied as
    // new.
    if (faultHere && options.TunnelFault == TTunnelFault::FailUpload) {
        session.FaultShown = true;
        Log(tag + "fault: answering 500 to upload " + number);
        Respond(socket, 500, "Internal Server Error");
        return;
    }
    session.Bridge->write(bytes);
    ++session.NextSequence;
    Log(tag + "upload " + number + " applied (" + std::to_string(bytes.size()) + " bytes)");
    // Here the bytes have already been passed on, so a repeat on another connection is answered
    // 200 and not applied twice. Marking this one dedicated leaves it open and silent.
    if (faultHere && options.TunnelFault == TTunnelFault::StallUpload) {
        session.FaultShown = true;
        m_connections[socket].Dedicated = true;
        Log(tag + "fault: stalling the answer to upload " + number);
        return;
    }
    Respond(socket, 200, "OK", "ok");
}

void TTunnelGateway::EndDownload(const std::string& id, const std::string& reason)
{
    const auto found = m_sessions.find(id);
    if (found == m_sessions.end() || found->second->Ended)
        return;
    TSession& session = *found->second;
    // Set before the sockets close, because the bridge's disconnected signal leads back into this
    // method.
    session.Ended = true;
    Log("[tunnel " + std::to_string(session.Number) + "] " + reason + "; the download ends");
    // The zero-size chunk marks the response as complete, so the client can tell this end from a
    // broken connection.
    session.Download->write("0\r\n\r\n");
    session.Download->disconnectFromHost();
    session.Bridge->disconnectFromHost();
}

void TTunnelGateway::ForgetSession(const std::string& id)
{
    const auto found = m_sessions.find(id);
    if (found == m_sessions.end())
        return;
    // Moved out so that the session outlives its map entry. id may refer to the key inside that
    // entry and must not be used after the erase.
    std::unique_ptr<TSession> session = std::move(found->second);
    m_sessions.erase(found);
    Log("[tunnel " + std::to_string(session->Number) + "] closed");
    QTcpSocket* bridge = session->Bridge;
    // Cut first, so that closing the bridge does not call back into the gateway for a session it
    // no longer has.
    disconnect(bridge, nullptr, this, nullptr);
    bridge->disconnectFromHost();
    bridge->deleteLater();
}

// Content-Length marks where the answer ends, so the connection can carry another request. Callers
// that want it closed do that themselves.
void TTunnelGateway::Respond(QTcpSocket* socket, int status, const char* reason, const QByteArray& body)
{
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
        + "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n"
        + body);
}
