// The simulator's hostile streams: what a server that means harm (or a broken
// network) can put on the wire, so the client's bounds and recovery can be seen
// to hold. Each runs once per connection, right after the login was answered.
#include "HostileStreams.h"

#include "AlertServerSimulator.h"
#include "SimulatedClient.h"

#include <QAbstractSocket>
#include <QTcpSocket>

#include <cstdint>
#include <limits>
#include <utility>

namespace {
// 1024 bodies of 1 MiB make 1 GiB of decoded text, before the frame headers.
constexpr std::size_t BombFrameBody = 1 << 20;
constexpr int BombFrames = 1024;
constexpr int FloodAnswers = 10000;
constexpr std::size_t LongField = 1 << 20;
constexpr int ManyPairs = 100000;
constexpr int LongListRows = 100000;
// Frames queued between two flushes in a long burst, so the socket gets work early.
constexpr int FramesPerFlush = 1000;

const std::string BitFlipBody = "Hostile Bits\r\nx=1";

using TFields = std::vector<std::pair<std::string, std::string>>;

// Tells the layouts whose keys carry a row number, such as "symbol0"; only these can be given a
// long list.
bool IsNumbered(TAlertGenerator::TLayout layout)
{
    return layout == TAlertGenerator::TLayout::PointsList || layout == TAlertGenerator::TLayout::Halvik;
}

// One ordinary alert of the layout with fixed values; the numbered layouts get row 0.
TFields BaseFields(TAlertGenerator::TLayout layout)
{
    using L = TAlertGenerator::TLayout;
    switch (layout) {
    case L::QuickStrike:
    case L::SymbolOnly:
        return { { "symbol", "BASE" }, { "last", "10.5" }, { "prev_close", "10" },
            { "sma_divergence", "1.5" }, { "time", "09:30:00" } };
    case L::SimpleList:
        return { { "symbol", "BASE" }, { "last", "10.5" }, { "change", "0.5" } };
    case L::Bollinger:
        return { { "symbol", "BASE" }, { "action", "add" }, { "last", "10.5" }, { "prev_close", "10" },
            { "dist_from_bb", "1.5" } };
    case L::PointsList:
        return { { "symbol0", "BASE" }, { "last0", "10.5" }, { "change0", "0.5" } };
    case L::Halvik:
        return { { "symbol0", "BASE" }, { "price_spike0", "1.5" }, { "vol_rate0", "2" },
            { "todays_range0", "50" }, { "opening_range0", "50" }, { "strength0", "10" },
            { "up_trend0", "10" }, { "near_high0", "5" }, { "near_low0", "5" }, { "new_high0", "0.5" },
            { "new_low0", "0.5" }, { "last0", "10.5" }, { "change0", "5" }, { "volume0", "1000" },
            { "count0", "3" } };
    case L::Zandor:
        return { { "time", "09:30:00" }, { "symbol", "BASE" }, { "change", "0.5" }, { "count", "3" },
            { "volume", "1000" }, { "bb", "50" }, { "rank", "0.5" }, { "rv", "2" } };
    case L::Grolla:
        return { { "time", "09:30:00" }, { "symbol", "BASE" }, { "last", "10.5" }, { "prev_close", "10" },
            { "count", "3" }, { "volume", "1000" } };
    }
    return {};
}

// Row 0 is enough here, because BaseFields makes no other row.
bool IsSymbolKey(const std::string& key)
{
    return key == "symbol" || key == "symbol0";
}

// Keys whose values are not numbers. OddNumbers leaves them alone, so the alert still names its
// symbol and only its figures are odd.
bool IsTextKey(const std::string& key)
{
    return IsSymbolKey(key) || key == "action" || key == "time";
}
} // namespace

// Returns key/value lines without the category, which SendHostileAlerts puts in front. An empty
// result means the variant does not apply to the layout; count matters only to SymbolChurn.
std::vector<std::string> HostileAlertLines(TAlertGenerator::TLayout layout, THostileAlert alert, int count)
{
    TFields fields = BaseFields(layout);
    switch (alert) {
    case THostileAlert::LongSymbol:
        for (auto& [key, value] : fields) {
            if (IsSymbolKey(key))
                value = std::string(LongField, 'S');
        }
        return { JoinAlertFields(fields) };
    case THostileAlert::ManyPairs:
        for (int i = 0; i < ManyPairs; ++i)
            fields.emplace_back("k" + std::to_string(i), "v" + std::to_string(i));
        return { JoinAlertFields(fields) };
    case THostileAlert::BadEscapes: {
        // Written as they are, not encoded: escapes that are not two hex digits,
        // an encoded zero byte, and a "%" that ends the line.
        static const char* const escapes[] = { "1%G1", "%00", "%", "%4", "%%41" };
        // The well-formed pairs come first and the same keys follow again with raw values,
        // appended by hand because JoinAlertFields would turn each "%" into "%25". For QuickStrike
        // the second round is symbol=X%G1%00Y, last=1%G1, prev_close=%00, sma_divergence=% and
        // time=%4. "action" is not repeated, so a Bollinger line keeps its plain "add".
        std::string line = JoinAlertFields(fields);
        std::size_t next = 0;
        for (const auto& [key, value] : fields) {
            if (key == "action")
                continue;
            line += '&' + key + '=';
            line += IsSymbolKey(key) ? std::string("X%G1%00Y") : std::string(escapes[next++ % 5]);
        }
        return { line + "&%" };
    }
    case THostileAlert::OddNumbers: {
        static const char* const numbers[] = { "inf", "nan", "1e999", "-inf", "-1e999", "NaN", "infinity" };
        std::size_t next = 0;
        for (auto& [key, value] : fields) {
            // The seven spellings are dealt out in turn: SimpleList gets last=inf and change=nan,
            // while the fourteen figures of a Halvik row see each spelling twice.
            if (!IsTextKey(key))
                value = numbers[next++ % 7];
        }
        return { JoinAlertFields(fields) };
    }
    case THostileAlert::LongList: {
        if (!IsNumbered(layout))
            return {};
        // Starts from an empty list rather than the base fields, so row 0 is not given twice. The
        // symbols L0 to L99999 all differ, and all 300000 pairs go into a single line.
        TFields rows;
        for (int n = 0; n < LongListRows; ++n) {
            const std::string suffix = std::to_string(n);
            rows.emplace_back("symbol" + suffix, "L" + suffix);
            rows.emplace_back("last" + suffix, "1.5");
            rows.emplace_back("change" + suffix, "0.25");
        }
        return { JoinAlertFields(rows) };
    }
    case THostileAlert::SymbolChurn: {
        if (layout != TAlertGenerator::TLayout::Bollinger)
            return {};
        std::vector<std::string> lines;
        lines.reserve(static_cast<std::size_t>(count) * 2);
        // A fixed seed gives the same lines on every run. The remainder 0 to 4999 maps to -2.5 to
        // 2.499; the first step leaves 1254, so C0 gets -1.246.
        std::uint32_t random = 12345;
        for (int n = 0; n < count; ++n) {
            random = random * 1103515245u + 12345u;
            const double distance = static_cast<double>(random % 5000) / 1000.0 - 2.5;
            lines.push_back(JoinAlertFields({ { "symbol", "C" + std::to_string(n) }, { "action", "add" },
                { "last", "10" }, { "prev_close", "9.5" }, { "dist_from_bb", std::to_string(distance) } }));
        }
        // The deletes start only after the last add, so the whole set is listed at once before it
        // shrinks. A count of 3 gives six lines: C0, C1, C2 added, then the same three deleted.
        for (int n = 0; n < count; ++n)
            lines.push_back(JoinAlertFields({ { "symbol", "C" + std::to_string(n) }, { "action", "delete" } }));
        return lines;
    }
    }
    return {};
}

void TSimulatedClient::SetUpHostileFault()
{
    // Connected whatever the fault, but only WriteOut starts this timer, and only under Trickle.
    connect(&m_trickleTimer, &QTimer::timeout, this, [this] { TrickleNext(); });
    switch (m_server.Options().Fault) {
    case TSimulatorFault::Trickle:
        // One byte per segment: nothing may gather the bytes back into one packet.
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        Log("fault: every byte leaves on its own");
        break;
    case TSimulatorFault::Mute:
        Log("fault: answering nothing");
        break;
    default:
        break;
    }
}

bool TSimulatedClient::IgnoresRequests() const
{
    // Mute holds from the start of the connection, while m_silent is set part way through by
    // HalfOpen and EndStream.
    return m_silent || m_server.Options().Fault == TSimulatorFault::Mute;
}

void TSimulatedClient::ApplyHostileFault()
{
    // What was answered so far leaves now, not after the long work some faults do.
    m_socket->flush();
    // Trickle and Mute have no case here: the first works inside WriteOut, the second through
    // IgnoresRequests.
    switch (m_server.Options().Fault) {
    case TSimulatorFault::Claim:
        SendClaim();
        break;
    case TSimulatorFault::Bomb:
        SendBomb();
        break;
    case TSimulatorFault::BitFlip:
        SendFlippedFrame();
        break;
    case TSimulatorFault::Truncate:
        SendTruncated();
        break;
    case TSimulatorFault::EndStream:
        EndStream();
        break;
    case TSimulatorFault::HalfOpen:
        m_silent = true;
        Log("fault: silent from now on, the connection left open");
        break;
    case TSimulatorFault::HostileAlert:
        SendHostileAlerts();
        break;
    case TSimulatorFault::AnswerFlood:
        SendAnswerFlood();
        break;
    case TSimulatorFault::StopFlood:
        SendStopFlood();
        break;
    default:
        break;
    }
}

// A full flush ends on a byte boundary and makes zlib forget its history, so whatever is
// compressed next refers to nothing sent before. The finished bytes are taken out of m_compressed,
// which is left empty for the next frame.
void TSimulatedClient::FlushAndForget()
{
    Deflate({}, Z_FULL_FLUSH);
    m_unflushed = false;
    WriteOut(std::exchange(m_compressed, std::string()));
}

// Only the header is sent and no body follows, so a reader that believes the length takes any
// later bytes of the stream for that body.
void TSimulatedClient::SendClaim()
{
    const int length = m_server.Options().FaultCount;
    QueueFrameHeader(m_listenId, length);
    Flush();
    Log("fault: sent a frame header announcing " + std::to_string(length) + " bytes");
}

void TSimulatedClient::SendBomb()
{
    FlushAndForget();
    // One frame compressed on its own decodes the same wherever it stands, so
    // its compressed bytes are simply repeated: zlib's best ratio, about 1000:1.
    std::string body = "Hostile Bomb\r\n";
    // The size includes the category line, so the body is exactly 1 MiB: 14 bytes of heading and
    // the rest "A".
    body.resize(BombFrameBody, 'A');
    QueueFrame(m_listenId, body);
    // This second full flush closes the chunk on a byte boundary with no history carried over, so
    // copies can stand back to back. It also keeps later frames from referring to data whose
    // distance the repeats have changed.
    Deflate({}, Z_FULL_FLUSH);
    m_unflushed = false;
    const std::string chunk = std::exchange(m_compressed, std::string());
    for (int i = 0; i < BombFrames; ++i)
        WriteOut(chunk);
    Log("fault: sent a bomb of " + std::to_string(BombFrames) + " frames, "
        + std::to_string(static_cast<std::int64_t>(BombFrames) * static_cast<std::int64_t>(BombFrameBody + 8))
        + " decoded bytes in " + std::to_string(chunk.size() * BombFrames) + " compressed bytes");
}

void TSimulatedClient::SendFlippedFrame()
{
    // The frame is compressed on its own, so it is the same bytes on every connection.
    FlushAndForget();
    QueueFrame(m_listenId, BitFlipBody);
    Deflate({}, Z_SYNC_FLUSH);
    m_unflushed = false;
    std::string segment = std::exchange(m_compressed, std::string());
    const std::size_t bits = segment.size() * 8;
    const int wanted = m_server.Options().FaultCount;
    // A negative FaultCount picks the bit from the connection number: the first connection flips
    // bit 0, the second bit 1, so a reconnecting client walks through the whole frame.
    const std::size_t bit = static_cast<std::size_t>(wanted >= 0 ? wanted : m_number - 1);
    // Past the last bit the frame goes out intact and the connection stays open, which ends such a
    // walk.
    if (bit >= bits) {
        WriteOut(segment);
        Log("fault: bit " + std::to_string(bit) + " is past the " + std::to_string(bits)
            + "-bit frame; sent it whole");
        return;
    }
    // Bits count from the lowest of each byte: bit 11 is byte 1, mask 8.
    segment[bit / 8] = static_cast<char>(segment[bit / 8] ^ (1 << (bit % 8)));
    WriteOut(segment);
    Log("fault: flipped bit " + std::to_string(bit) + " of the " + std::to_string(bits) + "-bit frame");
    Drop("fault: the flipped frame is out");
}

void TSimulatedClient::SendTruncated()
{
    for (int i = 0; i < 3; ++i)
        QueueFrame(m_listenId, "Hostile Cut\r\nframe=" + std::to_string(i));
    Flush();
    const std::string body = "Hostile Cut\r\nframe=cut&pad=" + std::string(100, 'x');
    // The header announces the full 127 bytes, but only the first 63 are deflated after it.
    QueueFrameHeader(m_listenId, static_cast<std::int32_t>(body.size()));
    Deflate(body.substr(0, body.size() / 2), Z_NO_FLUSH);
    // Z_NO_FLUSH may keep the half body inside zlib; the mark records that there is still
    // something for Flush to push out.
    m_unflushed = true;
    Flush();
    Log("fault: sent 3 whole frames and half of a fourth");
    Drop("fault: the stream is cut off");
}

void TSimulatedClient::EndStream()
{
    QueueFrame(m_listenId, "Hostile End\r\nframe=last");
    // Z_FINISH writes the final block and the trailer, after which this stream can take no more
    // input. That is why m_silent is set here too, and why the trailing text is added
    // uncompressed.
    Deflate({}, Z_FINISH);
    m_unflushed = false;
    m_silent = true;
    WriteOut(std::exchange(m_compressed, std::string()) + "bytes after the end");
    Log("fault: ended the compressed stream and sent bytes after it");
}

void TSimulatedClient::SendHostileAlerts()
{
    const TSimulatorOptions& options = m_server.Options();
    std::size_t blocks = 0;
    for (const TSubscription& subscription : m_subscriptions) {
        // The layout is looked up for each subscription, so a variant such as LongList sends
        // blocks only to the categories it fits.
        const auto layout = m_server.Generator().LayoutOf(subscription.Category);
        int queued = 0;
        for (const std::string& line : HostileAlertLines(layout, options.HostileAlert, options.FaultCount)) {
            QueueFrame(m_listenId, subscription.Category + "\r\n" + line);
            ++blocks;
            // Flushes after blocks 1000, 2000 and so on; the call after the loop sends the
            // remainder.
            if (++queued % FramesPerFlush == 0)
                Flush();
        }
        Flush();
    }
    Log("fault: sent " + std::to_string(blocks) + " hostile alert blocks");
}

void TSimulatedClient::SendAnswerFlood()
{
    for (int i = 0; i < FloodAnswers; ++i) {
        // All of these answer the same login request, each with a different id, so the one a
        // client ends up using shows which answer it took.
        QueueFrame(m_loginId, "SESSION ID\r\nflood-" + std::to_string(i));
        // Counting from 0, this flushes after the very first frame and then after each further
        // thousand; the rest leaves with a later flush.
        if (i % FramesPerFlush == 0)
            Flush();
    }
    // Ids no request of this client can have: zero, negative, far past its table.
    std::uint32_t random = 54321;
    for (int i = 0; i < FloodAnswers; ++i) {
        random = random * 1103515245u + 12345u;
        std::int32_t id = static_cast<std::int32_t>(random);
        if (i < 4) {
            static const std::int32_t edges[] = { 0, -1, std::numeric_limits<std::int32_t>::min(),
                std::numeric_limits<std::int32_t>::max() };
            id = edges[i];
        } else if (id >= 0 && id < 1000) {
            // Moves ids 0 to 999 out of the range real requests could use, so 57 becomes 1057.
            // Negative ids stay as they are.
            id += 1000;
        }
        QueueFrame(id, "unknown " + std::to_string(i));
        if (i % FramesPerFlush == 0)
            Flush();
    }
    Flush();
    Log("fault: sent " + std::to_string(FloodAnswers) + " SESSION ID answers, the last flood-"
        + std::to_string(FloodAnswers - 1) + ", and " + std::to_string(FloodAnswers)
        + " frames for unknown message ids");
}

void TSimulatedClient::SendStopFlood()
{
    for (int i = 1; i <= FloodAnswers; ++i) {
        // Numbered from 1, so the text a client shows tells which of the answers it acted on.
        QueueFrame(m_loginId, "STOP\r\nStopped by the flood, answer " + std::to_string(i));
        if (i % FramesPerFlush == 0)
            Flush();
    }
    Flush();
    Log("fault: sent " + std::to_string(FloodAnswers) + " STOP answers");
    Drop("fault: the STOP flood is out");
}

// Takes bytes that are already compressed. They are recorded before the Trickle branch, so the
// record holds them in stream order however slowly they leave.
void TSimulatedClient::WriteOut(const std::string& bytes)
{
    // Only the first connection is recorded, so the record is one whole stream.
    if (m_number == 1)
        m_server.Record(bytes);
    if (m_server.Options().Fault != TSimulatorFault::Trickle) {
        m_socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
        return;
    }
    // Under Trickle, new bytes join the end of the buffer even while earlier ones are still
    // leaving, which keeps their order. The zero interval sends one byte per pass of the event
    // loop, so other events still get their turn.
    m_trickle += bytes;
    if (!m_trickleTimer.isActive())
        m_trickleTimer.start(0);
}

void TSimulatedClient::TrickleNext()
{
    // The buffer and its offset are reset together, once everything is out or the connection is
    // closing; in the latter case the unsent rest is discarded.
    if (m_closing || m_trickleSent >= m_trickle.size()) {
        m_trickleTimer.stop();
        m_trickle.clear();
        m_trickleSent = 0;
        return;
    }
    m_socket->write(m_trickle.data() + m_trickleSent, 1);
    // Hands the byte to the system before the next one is written; otherwise the socket's own
    // buffer could join them.
    m_socket->flush();
    ++m_trickleSent;
}
