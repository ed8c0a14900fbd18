/*
 * Serves one accepted socket from handshake to close. Arriving bytes pass the negotiation check
 * and the inflater into m_plain, where whole requests are parsed and handled; answers and alerts
 * go the other way, as frames deflated into m_compressed until a flush writes them out. A client
 * must log in before it can listen, and listen before alerts flow, either from the timer or from a
 * TAlertLoad. Once Drop has set m_closing, reading, alert and load handling return early, and the
 * object deletes itself when the socket reports the disconnect.
 */
#include "SimulatedClient.h"

#include "AlertLoad.h"
#include "AlertServerSimulator.h"

#include <QTcpSocket>

#include <algorithm>
#include <cmath>

namespace {
const std::string Negotiation = "command=set_output&mode=zlib\r\ncommand=set_input&mode=zlib\r\n";

// No request of this protocol comes near it; a larger field means a broken stream.
constexpr std::int32_t MaxFieldLength = 1 << 20;
// Alerts sent for one category in one timer tick at most, so a high rate cannot starve the loop.
constexpr qint64 MaxBurst = 1000;
// That is at most 50 ticks a second, so together with MaxBurst one category gets no more than
// about 50,000 alerts a second.
constexpr int AlertTickMs = 20;
// 67,108,864 still fits a signed 32-bit length, so a header carrying it is wrong by its size and
// not by its sign.
constexpr std::int32_t OversizedLength = 64 << 20;

// Little-endian: the loop starts at the highest byte, at + 3, and works down, so 2C 01 00 00 gives
// 300. The caller must have checked that four bytes are there.
std::int32_t ReadInt32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    // Without the cast to unsigned char, a byte such as 0xFF would be sign-extended where char is
    // signed and would set all the higher bits.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return static_cast<std::int32_t>(value);
}

// Writes the lowest byte first, as ReadInt32 expects it. Going through the unsigned type lets
// negative values pass unchanged: -1 becomes FF FF FF FF.
void AppendInt32(std::string& bytes, std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>((bits >> shift) & 0xFF);
}

// Log lines stay one line each and show every byte: controls, blanks, "%" and
// bytes above 127 are written as %XX.
std::string Printable(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte < 0x7F && byte != '%') {
            out += c;
        } else {
            out += '%';
            // High nibble first, so a line feed (0x0A) comes out as %0A.
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
    return out;
}

// The first match wins when a key is repeated. A key that is absent gives the same empty result as
// one with an empty value, and the callers treat both alike.
std::string ValueOf(const std::vector<std::pair<std::string, std::string>>& fields, const std::string& key)
{
    for (const auto& [k, v] : fields) {
        if (k == key)
            return v;
    }
    return {};
}
} // namespace

TSimulatedClient::TSimulatedClient(TAlertServerSimulator& server, QTcpSocket* socket, int number)
    : QObject(&server)
    , m_server(server)
    , m_socket(socket)
    , m_number(number)
{
    m_socket->setParent(this);
    // Both z_stream members are zeroed in the header, which makes zlib use its default allocators.
    if (inflateInit(&m_inflater) != Z_OK || deflateInit(&m_deflater, Z_DEFAULT_COMPRESSION) != Z_OK)
        qFatal("zlib initialisation failed");
    // Subscription start times and the alert schedule are readings of this clock, so it has to run
    // before the first request is handled.
    m_clock.start();
    m_alertTimer.setInterval(AlertTickMs);
    connect(&m_alertTimer, &QTimer::timeout, this, [this] { SendAlerts(); });
    connect(m_socket, &QTcpSocket::readyRead, this, [this] { ReadAvailable(); });
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        Log("disconnected after " + std::to_string(m_alertsSent + (m_load ? m_load->Sent() : 0)) + " alerts");
        m_alertTimer.stop();
        // Deferred, because this runs inside a signal of the socket that this object owns.
        deleteLater();
    });
    Log("connected from " + m_socket->peerAddress().toString().toStdString() + ":"
        + std::to_string(m_socket->peerPort()));
    SetUpHostileFault();
}

TSimulatedClient::~TSimulatedClient()
{
    // The load has callbacks that queue and flush frames through this object, so it goes while the
    // deflate stream is still open.
    m_load.reset();
    inflateEnd(&m_inflater);
    deflateEnd(&m_deflater);
}

void TSimulatedClient::Log(const std::string& line)
{
    m_server.Log("[client " + std::to_string(m_number) + "] " + line);
}

// Handles one batch of received bytes. Requests that arrive together have their answers queued
// first and written by a single Flush at the end.
void TSimulatedClient::ReadAvailable()
{
    const QByteArray data = m_socket->readAll();
    if (m_closing)
        return;
    std::string bytes(data.constData(), static_cast<std::size_t>(data.size()));
    // False covers two cases, text still incomplete and text refused; either way there is nothing
    // to inflate. On success bytes keeps only what came after the text.
    if (!m_negotiated && !TakeNegotiation(bytes))
        return;
    if (!bytes.empty() && !Inflate(bytes))
        return;
    ProcessRequests();
    if (m_closing)
        return;
    // Has to come before the close below, since Drop does not flush queued frames: without it a
    // refused client would not see its STOP answer.
    Flush();
    if (m_closeAfterReply) {
        Drop("login refused");
        return;
    }
    // Placed after Flush so that the login answer is written before the faulty bytes.
    if (m_loggedIn && !m_faultApplied)
        ApplyFaultAfterLogin();
    StartLoad();
}

void TSimulatedClient::StartLoad()
{
    if (!m_listening || m_closing || !TAlertLoad::Wanted(m_server.Options()))
        return;
    // Built once per connection. Later batches only call Start again, with the categories known by
    // then. The sink reads m_listenId at each call, so a new listen request redirects later
    // blocks.
    if (!m_load) {
        m_load = std::make_unique<TAlertLoad>(m_server.Options(), m_server.Generator(), *m_socket,
            TAlertLoad::TSink { [this](const std::string& block) { QueueFrame(m_listenId, block); },
                [this] { Flush(); }, [this](const std::string& line) { Log(line); } });
    }
    std::vector<std::string> categories;
    for (const TSubscription& subscription : m_subscriptions)
        categories.push_back(subscription.Category);
    m_load->Start(categories);
}

bool TSimulatedClient::TakeNegotiation(std::string& bytes)
{
    m_handshake += bytes;
    bytes.clear();
    // Compares as much as has arrived, so a wrong byte is refused at once instead of after the
    // full length, while a correct but short piece just waits for the rest.
    const std::size_t common = std::min(m_handshake.size(), Negotiation.size());
    if (m_handshake.compare(0, common, Negotiation, 0, common) != 0) {
        Drop("bad negotiation text: " + Printable(m_handshake.substr(0, Negotiation.size())));
        return false;
    }
    if (m_handshake.size() < Negotiation.size())
        return false;
    m_negotiated = true;
    Log("negotiation accepted");
    // Bytes behind the text in the same read already belong to the zlib stream and go back to the
    // caller.
    bytes = m_handshake.substr(Negotiation.size());
    m_handshake.clear();
    return true;
}

// Appends decoded bytes to m_plain. The inflater keeps its state between calls, so a compressed
// block may be split across reads at any byte. False means that the connection has been dropped.
bool TSimulatedClient::Inflate(const std::string& bytes)
{
    m_inflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    m_inflater.avail_in = static_cast<uInt>(bytes.size());
    unsigned char out[16384];
    // A full output buffer may mean that zlib holds more, so the loop goes on even with no input
    // left. If nothing was held back, the extra call returns Z_BUF_ERROR, which is no failure
    // here.
    do {
        m_inflater.next_out = out;
        m_inflater.avail_out = sizeof out;
        const int result = inflate(&m_inflater, Z_SYNC_FLUSH);
        m_plain.append(reinterpret_cast<const char*>(out), sizeof out - m_inflater.avail_out);
        if (result == Z_STREAM_END) {
            Drop("the client ended its compressed stream");
            return false;
        }
        if (result == Z_BUF_ERROR)
            break; // nothing more to do until more input arrives
        if (result != Z_OK) {
            Drop(std::string("undecodable client stream: ") + zError(result));
            return false;
        }
    } while (m_inflater.avail_in > 0 || m_inflater.avail_out == 0);
    return true;
}

// A message is a run of key/value fields, each a 4-byte length and its bytes, ended by an empty
// key. "command", "ping" and the terminator take 11 + 8 + 4 = 23 bytes. Nothing is consumed here,
// so an incomplete message is parsed again from its start when more arrives, and fields may then
// hold only part of it.
TSimulatedClient::TParse TSimulatedClient::ParseMessage(
    std::size_t from, TFields& fields, std::size_t& end) const
{
    std::size_t at = from;
    const auto readField = [&](std::string& field) -> TParse {
        // at moves only past bytes known to be present, so it stays within the buffer and the
        // unsigned subtraction cannot wrap.
        if (m_plain.size() - at < 4)
            return TParse::Incomplete;
        const std::int32_t length = ReadInt32(m_plain, at);
        // Tested before waiting for the bytes: a negative length converted to size_t would be
        // huge, and the parser would wait for data that cannot come.
        if (length < 0 || length > MaxFieldLength)
            return TParse::Invalid;
        if (m_plain.size() - at - 4 < static_cast<std::size_t>(length))
            return TParse::Incomplete;
        field = m_plain.substr(at + 4, static_cast<std::size_t>(length));
        at += 4 + static_cast<std::size_t>(length);
        return TParse::Complete;
    };
    for (;;) {
        std::string key;
        std::string value;
        if (const TParse result = readField(key); result != TParse::Complete)
            return result;
        // Only an empty key ends the message; an empty value is an ordinary field.
        if (key.empty()) {
            end = at;
            return TParse::Complete;
        }
        if (const TParse result = readField(value); result != TParse::Complete)
            return result;
        fields.emplace_back(std::move(key), std::move(value));
    }
}

void TSimulatedClient::ProcessRequests()
{
    std::size_t start = 0;
    while (!m_closing) {
        TFields fields;
        std::size_t end = start;
        const TParse result = ParseMessage(start, fields, end);
        if (result == TParse::Incomplete)
            break;
        if (result == TParse::Invalid) {
            Drop("malformed request field length");
            return;
        }
        start = end;
        HandleRequest(fields);
    }
    // Erased once for all handled messages, so a long batch does not shift the buffer for each
    // one. The incomplete tail stays for the next read.
    m_plain.erase(0, start);
}

void TSimulatedClient::HandleRequest(const TFields& fields)
{
    std::string description;
    for (const auto& [key, value] : fields) {
        if (!description.empty())
            description += ' ';
        description
            += Printable(key) + '=' + (key == "password" ? std::string("(hidden)") : Printable(value));
    }
    Log("request: " + description);
    // Checked after logging, so that requests the fault swallows still show up in the log.
    if (IgnoresRequests()) {
        Log("ignored: fault");
        return;
    }
    // Applies to requests that follow a refused login in the same batch; the connection closes
    // when the batch is done.
    if (m_closeAfterReply) {
        Log("ignored: the login was refused");
        return;
    }

    // Stays 0 when no id was given, which the handlers take as having no address for an answer.
    // Text that is not a number, is negative or exceeds 32 bits ends the request below.
    std::int32_t messageId = 0;
    const std::string idText = ValueOf(fields, "message_id");
    if (!idText.empty()) {
        bool ok = false;
        messageId = QByteArray::fromStdString(idText).toInt(&ok);
        if (!ok || messageId < 0) {
            Log("ignoring a request with a bad message_id");
            return;
        }
    }

    const std::string command = ValueOf(fields, "command");
    if (command == "login") {
        m_loginId = messageId;
        HandleLogin(messageId, fields);
    } else if (command == "listen_for_alerts") {
        if (!m_loggedIn) {
            Log("listen_for_alerts before a successful login: ignored");
        } else if (messageId == 0) {
            Log("listen_for_alerts without message_id: alerts could not be addressed");
        } else {
            // A repeated request moves later alerts to the new id but does not restart the
            // schedule.
            m_listenId = messageId;
            if (!m_listening) {
                m_listening = true;
                // Time spent before listening must not count as alerts owed. At rate 10, a
                // category added five seconds earlier would otherwise release 51 alerts at once.
                for (TSubscription& subscription : m_subscriptions)
                    subscription.StartMs = m_clock.elapsed();
                if (!TAlertLoad::Wanted(m_server.Options()))
                    m_alertTimer.start();
            }
        }
    } else if (command == "add_alert_category") {
        const std::string category = ValueOf(fields, "category");
        const bool known = std::any_of(m_subscriptions.begin(), m_subscriptions.end(),
            [&](const TSubscription& s) { return s.Category == category; });
        // Empty and repeated categories are skipped without an answer. Before listening begins the
        // start time is only provisional, as it is set again then.
        if (!category.empty() && !known)
            m_subscriptions.push_back({ category, m_clock.elapsed(), 0 });
    } else if (command == "ping") {
        if (messageId > 0 && m_server.Options().Fault != TSimulatorFault::NoPing)
            QueueFrame(messageId, "pong");
    } else {
        Log("unknown command: " + Printable(command));
    }
}

// A refusal only sets m_closeAfterReply; the closing is left to ReadAvailable, which writes the
// answer first. A login without an id still takes effect, but gets no answer.
void TSimulatedClient::HandleLogin(std::int32_t messageId, const TFields& fields)
{
    std::string answer;
    if (m_server.Options().Fault == TSimulatorFault::Stop) {
        answer = "STOP\r\nService suspended by the simulator (--fault=stop).";
        m_closeAfterReply = true;
    } else if (!m_server.Accepts(ValueOf(fields, "username"), ValueOf(fields, "password"))) {
        answer = "STOP\r\nInvalid user name or password.";
        m_closeAfterReply = true;
    } else {
        const std::string previous = ValueOf(fields, "session_id");
        // The old session only affects the log line: a new id is issued whether or not the
        // previous one is known.
        if (!previous.empty())
            Log(std::string(m_server.IssuedSession(previous) ? "resuming" : "unknown") + " session "
                + Printable(previous));
        const std::string sessionId = m_server.NewSessionId();
        answer = "SESSION ID\r\n" + sessionId;
        m_loggedIn = true;
        Log("login accepted, session " + sessionId);
    }
    // Skips the six characters of "STOP" and its line end, leaving the reason.
    if (m_closeAfterReply)
        Log("login refused: " + Printable(answer.substr(6)));
    if (messageId == 0)
        Log("login without message_id: the answer cannot be addressed");
    else
        QueueFrame(messageId, answer);
}

void TSimulatedClient::ApplyFaultAfterLogin()
{
    // Set first, so that later batches on this connection do not apply the fault again.
    m_faultApplied = true;
    switch (m_server.Options().Fault) {
    case TSimulatorFault::Corrupt:
        // Outside the deflate stream: after the sync flush the client expects a
        // block header, and 0xFF announces the reserved block type.
        WriteOut(std::string("\xFF\xFF\xFF\xFF corrupt", 12));
        Log("fault: sent corrupt bytes");
        break;
    case TSimulatorFault::Oversized:
        // m_listenId is still 0 here unless the batch with the login also asked to listen.
        QueueFrameHeader(m_listenId, OversizedLength);
        Flush();
        Log("fault: sent a frame header announcing " + std::to_string(OversizedLength) + " bytes");
        break;
    case TSimulatorFault::Negative:
        QueueFrameHeader(m_listenId, -1);
        Flush();
        Log("fault: sent a frame header with length -1");
        break;
    default:
        ApplyHostileFault();
        break;
    }
}

// Works out how many alerts each category should have had by now and sends the difference, so late
// ticks are made up for. At rate 2, 1,500 ms after the start, floor(1.5 * 2) + 1 = 4 are due; with
// 3 sent, one goes out.
void TSimulatedClient::SendAlerts()
{
    if (!m_listening || m_closing || m_silent)
        return;
    const bool dropping = m_server.Options().Fault == TSimulatorFault::DropAfter;
    const double rate = m_server.Options().Rate;
    const qint64 now = m_clock.elapsed();
    bool sent = false;
    for (TSubscription& subscription : m_subscriptions) {
        // The limit counts alerts of the whole connection, so one category can use it up before
        // the next gets a turn.
        if (dropping && m_alertsSent >= m_server.Options().FaultCount)
            break;
        // The first alert goes out at once, then one every 1/rate seconds.
        const qint64 due = rate <= 0
            ? 0
            : std::min(static_cast<qint64>(
                           std::floor(static_cast<double>(now - subscription.StartMs) / 1000.0 * rate))
                    + 1,
                subscription.Sent + MaxBurst);
        // The burst cap is counted from what was already sent, so a backlog is spread over several
        // ticks and not lost. A rate of 0 or less makes nothing due.
        while (subscription.Sent < due) {
            QueueFrame(m_listenId, m_server.Generator().NextAlert(subscription.Category));
            ++subscription.Sent;
            ++m_alertsSent;
            sent = true;
            if (dropping && m_alertsSent >= m_server.Options().FaultCount)
                break;
        }
    }
    if (sent)
        Flush();
    // Follows the Flush, so the last alerts are written before the close. A count of 0 closes at
    // the first tick with no alert sent.
    if (dropping && m_alertsSent >= m_server.Options().FaultCount)
        Drop("fault: dropping the connection after " + std::to_string(m_alertsSent) + " alerts");
}

// A frame is the id, the body length and the body. A pong for id 5 is 05 00 00 00, 04 00 00 00 and
// four letters, 12 bytes before compression. Nothing reaches the socket until Flush.
void TSimulatedClient::QueueFrame(std::int32_t id, const std::string& body)
{
    std::string frame;
    AppendInt32(frame, id);
    AppendInt32(frame, static_cast<std::int32_t>(body.size()));
    frame += body;
    Deflate(frame, Z_NO_FLUSH);
    m_unflushed = true;
}

// Sends no body behind the header, so the announced length can be any value, negative ones
// included.
void TSimulatedClient::QueueFrameHeader(std::int32_t id, std::int32_t length)
{
    std::string header;
    AppendInt32(header, id);
    AppendInt32(header, length);
    Deflate(header, Z_NO_FLUSH);
    m_unflushed = true;
}

void TSimulatedClient::Deflate(const std::string& bytes, int flush)
{
    m_deflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    m_deflater.avail_in = static_cast<uInt>(bytes.size());
    unsigned char out[16384];
    // Output space left over is zlib's sign that it has taken all the input and finished the
    // requested flush.
    do {
        m_deflater.next_out = out;
        m_deflater.avail_out = sizeof out;
        // Z_BUF_ERROR is let through: it only says that there was nothing to do, as when the
        // previous round exactly filled the buffer.
        if (deflate(&m_deflater, flush) == Z_STREAM_ERROR)
            qFatal("deflate stream state broken");
        m_compressed.append(reinterpret_cast<const char*>(out), sizeof out - m_deflater.avail_out);
    } while (m_deflater.avail_out == 0);
}

void TSimulatedClient::Flush()
{
    if (!m_unflushed)
        return;
    m_unflushed = false;
    // Empty input with a sync flush pushes out what zlib still holds and ends on a byte boundary,
    // so the client can decode every queued frame now. The stream stays open for later ones.
    Deflate({}, Z_SYNC_FLUSH);
    WriteOut(m_compressed);
    m_compressed.clear();
}

// A second call returns at once, so the first reason is the one logged. Frames still queued are
// not written; a caller that wants them delivered flushes first.
void TSimulatedClient::Drop(const std::string& reason)
{
    if (m_closing)
        return;
    Log("closing: " + reason);
    m_closing = true;
    m_alertTimer.stop();
    m_load.reset();
    // A graceful close still delivers what was written before it.
    m_socket->disconnectFromHost();
}
