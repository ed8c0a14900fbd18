#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The alert server's wire format, spoken with zlib's own API and nothing of the
// client's code, so a mistake made on both sides cannot hide in the tests.
// Failures throw std::runtime_error.

// One client request as it travels: every (key, value) field pair in order,
// "message_id" included when the request has one.
using TWireMessage = std::vector<std::pair<std::string, std::string>>;
// One server response frame: message id and body.
using TWireFrame = std::pair<std::int32_t, std::string>;

extern const char* const WireNegotiationText;

// Inflates one zlib stream that arrives in pieces; never expects its end.
class TWireInflater {
public:
    TWireInflater();
    ~TWireInflater();
    TWireInflater(const TWireInflater&) = delete;
    TWireInflater& operator=(const TWireInflater&) = delete;

    std::string Inflate(const std::string& compressed);

private:
    z_stream m_stream {};
};

// Deflates one zlib stream in pieces, each ended by the given flush.
class TWireDeflater {
public:
    explicit TWireDeflater(int level = Z_DEFAULT_COMPRESSION);
    ~TWireDeflater();
    TWireDeflater(const TWireDeflater&) = delete;
    TWireDeflater& operator=(const TWireDeflater&) = delete;

    std::string Deflate(const std::string& plain, int flush = Z_SYNC_FLUSH);
    // Starts a new stream, keeping zlib's memory: cheaper than a new deflater.
    void Reset();
    // Ends the stream (Z_FINISH), with the given last bytes.
    std::string Finish(const std::string& plain = {});

private:
    z_stream m_stream {};
};

struct TClientStream {
    std::string Negotiation; // the plain text up to and including the second CR LF
    std::string Compressed; // everything after it
};
// Splits the client's byte stream; throws when the two negotiation lines are incomplete.
TClientStream SplitClientStream(const std::string& bytes);

// Parses decoded client bytes into messages. Bytes of an unfinished message are left
// in rest when given; without it they are an error.
std::vector<TWireMessage> ParseClientMessages(const std::string& plain, std::string* rest = nullptr);

struct TDecodedClientStream {
    std::string Negotiation;
    std::string Plain; // the decoded bytes after the negotiation text
    std::vector<TWireMessage> Messages;
    std::string Rest; // decoded bytes of a message not yet complete
};
// The whole client byte stream so far: negotiation text, then the messages in it.
TDecodedClientStream DecodeClientStream(const std::string& bytes);

// Parses decoded server bytes into frames. Bytes of an unfinished frame are left
// in rest when given; without it they are an error.
std::vector<TWireFrame> ParseServerFrames(const std::string& plain, std::string* rest = nullptr);
// A whole server stream from its start (one zlib stream): the frames in it.
// Bytes of an unfinished last frame are left in rest as ParseServerFrames does.
std::vector<TWireFrame> DecodeServerStream(const std::string& bytes, std::string* rest = nullptr);

// The uncompressed bytes of one client message holding exactly these fields.
std::string ClientMessageBytes(const TWireMessage& message);
// The uncompressed bytes of server frames.
std::string ServerFrameBytes(std::int32_t id, const std::string& body);
std::string ServerFramesBytes(const std::vector<TWireFrame>& frames);
// A fresh server stream holding the frames, sync-flushed at the end.
std::string DeflateServerStream(const std::vector<TWireFrame>& frames);
// The 32-bit little-endian bytes of n.
std::string LittleEndian32(std::int32_t n);

// Decodes the tunnel's P64 upload text back to bytes ("a"-"z" 0-25, "A"-"Z"
// 26-51, "0"-"9" 52-61, "_" 62, "-" 63, no padding); throws on a character
// outside the alphabet or an impossible length.
std::string DecodeP64(const std::string& text);
