/*
 * Encodes and decodes both directions of the wire format, and decodes P64 text. A client stream is
 * two plain lines followed by a zlib stream of messages, each a run of length-prefixed keys and
 * values closed by a zero length. A server stream is zlib from its first byte and holds frames of
 * id, length and body. The inflater and deflater keep their zlib state between calls, so the
 * pieces of one stream must pass through the same object in order. Failures are thrown as
 * std::runtime_error.
 */
#include "WireCodec.h"

#include <array>
#include <stdexcept>

const char* const WireNegotiationText = "command=set_output&mode=zlib\r\ncommand=set_input&mode=zlib\r\n";

namespace {
std::runtime_error ZLibFailure(const char* what, int code, const z_stream& stream)
{
    return std::runtime_error(std::string(what) + ": " + (stream.msg ? stream.msg : zError(code)));
}

// Starts at the highest byte, so 10 27 00 00 gives 0x2710, or 10000. The caller makes sure that
// four bytes are there.
std::uint32_t ReadLittleEndian32(const std::string& bytes, std::size_t at)
{
    std::uint32_t n = 0;
    for (std::size_t i = 4; i-- > 0;)
        n = (n << 8) | static_cast<unsigned char>(bytes[at + i]);
    return n;
}

// The decoded bytes from the start of an unfinished message or frame on go to
// rest; without rest they are an error.
void LeaveRest(const std::string& plain, std::size_t from, std::string* rest, const char* unfinished)
{
    if (!rest) {
        if (from < plain.size())
            throw std::runtime_error(unfinished);
        return;
    }
    *rest = plain.substr(from);
}
} // namespace

TWireInflater::TWireInflater()
{
    const int result = inflateInit(&m_stream);
    if (result != Z_OK)
        throw ZLibFailure("inflateInit", result, m_stream);
}

TWireInflater::~TWireInflater()
{
    inflateEnd(&m_stream);
}

std::string TWireInflater::Inflate(const std::string& compressed)
{
    std::string plain;
    // The cast is for zlib's non-const input pointer; inflate does not change the input.
    m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    m_stream.avail_in = static_cast<uInt>(compressed.size());
    std::array<char, 16384> buffer;
    // A full buffer may mean that more output is waiting inside zlib, so the loop goes on even
    // when the input is used up.
    do {
        m_stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
        m_stream.avail_out = static_cast<uInt>(buffer.size());
        const int result = inflate(&m_stream, Z_NO_FLUSH);
        // Z_BUF_ERROR only says that no progress was possible, as when the previous round filled
        // the buffer exactly and nothing was left.
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
            throw ZLibFailure("inflate", result, m_stream);
        plain.append(buffer.data(), buffer.size() - m_stream.avail_out);
        if (result != Z_OK)
            break;
    } while (m_stream.avail_in > 0 || m_stream.avail_out == 0);
    return plain;
}

TWireDeflater::TWireDeflater(int level)
{
    const int result = deflateInit(&m_stream, level);
    if (result != Z_OK)
        throw ZLibFailure("deflateInit", result, m_stream);
}

TWireDeflater::~TWireDeflater()
{
    deflateEnd(&m_stream);
}

std::string TWireDeflater::Deflate(const std::string& plain, int flush)
{
    std::string compressed;
    m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    m_stream.avail_in = static_cast<uInt>(plain.size());
    std::array<char, 16384> buffer;
    // Room left in the buffer shows that deflate has handed out everything this flush mode gives;
    // until then it is called again with the same mode.
    do {
        m_stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
        m_stream.avail_out = static_cast<uInt>(buffer.size());
        const int result = deflate(&m_stream, flush);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
            throw ZLibFailure("deflate", result, m_stream);
        compressed.append(buffer.data(), buffer.size() - m_stream.avail_out);
    } while (m_stream.avail_out == 0);
    return compressed;
}

// Starts a new zlib stream at the same compression level, dropping any output still held back.
void TWireDeflater::Reset()
{
    const int result = deflateReset(&m_stream);
    if (result != Z_OK)
        throw ZLibFailure("deflateReset", result, m_stream);
}

// Z_FINISH writes the end of the zlib stream, so Reset must come before this object compresses
// anything more.
std::string TWireDeflater::Finish(const std::string& plain)
{
    return Deflate(plain, Z_FINISH);
}

TClientStream SplitClientStream(const std::string& bytes)
{
    const auto first = bytes.find("\r\n");
    // Searching from npos + 2 would wrap round to index 1, so a missing first line end is passed
    // on as it is.
    const auto second = first == std::string::npos ? first : bytes.find("\r\n", first + 2);
    if (second == std::string::npos)
        throw std::runtime_error("client stream lacks its two negotiation lines");
    // Both line ends stay with the negotiation text; the compressed part starts right after the
    // second.
    return { bytes.substr(0, second + 2), bytes.substr(second + 2) };
}

std::vector<TWireMessage> ParseClientMessages(const std::string& plain, std::string* rest)
{
    std::vector<TWireMessage> messages;
    std::size_t at = 0;
    std::size_t messageStart = 0;
    TWireMessage current;
    std::string key;
    bool wantKey = true;
    // at never passes the end, so the unsigned subtraction cannot wrap.
    while (plain.size() - at >= 4) {
        const std::uint32_t length = ReadLittleEndian32(plain, at);
        // A zero length ends the message only where a key is due; after a key it is an empty
        // value.
        if (wantKey && length == 0) {
            at += 4;
            messages.push_back(std::move(current));
            current.clear();
            messageStart = at;
            continue;
        }
        // Compared by subtraction, since adding a huge length to at could overflow.
        if (plain.size() - at - 4 < length)
            break;
        std::string field = plain.substr(at + 4, length);
        at += 4 + length;
        if (wantKey) {
            key = std::move(field);
        } else {
            current.emplace_back(std::move(key), std::move(field));
            key.clear();
        }
        wantKey = !wantKey;
    }
    // The rest starts at the first field of the unfinished message, not at the broken field, so it
    // can be parsed again once more bytes are appended.
    LeaveRest(plain, messageStart, rest, "client stream ends inside a message");
    return messages;
}

TDecodedClientStream DecodeClientStream(const std::string& bytes)
{
    TClientStream split = SplitClientStream(bytes);
    TDecodedClientStream decoded;
    decoded.Negotiation = std::move(split.Negotiation);
    TWireInflater inflater;
    decoded.Plain = inflater.Inflate(split.Compressed);
    // Passing Rest makes an unfinished last message a result to look at instead of an error.
    decoded.Messages = ParseClientMessages(decoded.Plain, &decoded.Rest);
    return decoded;
}

std::vector<TWireFrame> ParseServerFrames(const std::string& plain, std::string* rest)
{
    std::vector<TWireFrame> frames;
    std::size_t at = 0;
    // Id and length take 8 bytes; a frame is taken only when its whole body is there, otherwise at
    // stays on its id.
    while (plain.size() - at >= 8) {
        const std::uint32_t length = ReadLittleEndian32(plain, at + 4);
        if (plain.size() - at - 8 < length)
            break;
        frames.emplace_back(
            static_cast<std::int32_t>(ReadLittleEndian32(plain, at)), plain.substr(at + 8, length));
        at += 8 + static_cast<std::size_t>(length);
    }
    LeaveRest(plain, at, rest, "server stream ends inside a frame");
    return frames;
}

std::vector<TWireFrame> DecodeServerStream(const std::string& bytes, std::string* rest)
{
    TWireInflater inflater;
    return ParseServerFrames(inflater.Inflate(bytes), rest);
}

std::string LittleEndian32(std::int32_t n)
{
    // Shifting the unsigned value keeps negative ids exact: -1 becomes FF FF FF FF.
    const auto u = static_cast<std::uint32_t>(n);
    std::string bytes(4, '\0');
    for (std::size_t i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((u >> (8 * i)) & 0xFFu);
    return bytes;
}

// The message {"a", "bc"} takes 4 + 1 + 4 + 2 + 4 = 15 bytes. A key must not be empty, as its zero
// length would read as the end of the message.
std::string ClientMessageBytes(const TWireMessage& message)
{
    std::string bytes;
    for (const auto& [key, value] : message) {
        bytes += LittleEndian32(static_cast<std::int32_t>(key.size())) + key;
        bytes += LittleEndian32(static_cast<std::int32_t>(value.size())) + value;
    }
    return bytes + LittleEndian32(0);
}

std::string ServerFrameBytes(std::int32_t id, const std::string& body)
{
    return LittleEndian32(id) + LittleEndian32(static_cast<std::int32_t>(body.size())) + body;
}

std::string ServerFramesBytes(const std::vector<TWireFrame>& frames)
{
    std::string bytes;
    for (const auto& [id, body] : frames)
        bytes += ServerFrameBytes(id, body);
    return bytes;
}

std::string DeflateServerStream(const std::vector<TWireFrame>& frames)
{
    // A new deflater each time, so the result starts a zlib stream of its own.
    TWireDeflater deflater;
    return deflater.Deflate(ServerFramesBytes(frames));
}

std::string DecodeP64(const std::string& text)
{
    static const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
    // Four characters carry three bytes, and two or three left over carry one or two; a single one
    // has only six bits, too few for a byte.
    if (text.size() % 4 == 1)
        throw std::runtime_error("P64 text of impossible length " + std::to_string(text.size()));
    // A plain bit stream: six bits in per character, a byte out whenever eight are there.
    std::string bytes;
    std::uint32_t pending = 0;
    int pendingBits = 0;
    for (const char c : text) {
        const std::size_t value = alphabet.find(c);
        if (value == std::string::npos)
            throw std::runtime_error(std::string("not a P64 character: ") + c);
        // For "qq" both values are 16: pending becomes 1040 with 12 bits, 1040 >> 4 gives 65, "A",
        // and four zero bits stay behind.
        pending = (pending << 6) | static_cast<std::uint32_t>(value);
        pendingBits += 6;
        if (pendingBits >= 8) {
            pendingBits -= 8;
            bytes += static_cast<char>((pending >> pendingBits) & 0xFF);
        }
        // Drops the bits already given out, so pending stays small and ends up holding only the
        // unused ones.
        pending &= (1u << pendingBits) - 1;
    }
    // Leftover bits must be zero: "qr" would also give "A" but leaves a 1, so each byte string has
    // just one accepted spelling.
    if (pending != 0)
        throw std::runtime_error("P64 text with stray low bits");
    return bytes;
}
