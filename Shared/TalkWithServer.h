#pragma once

#include "Errors.h"
#include "GenericServerConnection.h"
#include "TransportFactory.h"

#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

struct TDecodeBudget;
class TWakeMeSoon;
class TZLibCompressor;
class TZLibDecompressor;

// One request: ordered (key, value) byte strings. A pair with an empty key is never sent.
using TMessageToServer = std::vector<std::pair<std::string, std::string>>;

// A money amount with four fixed decimals, kept as an exact count of 1/10000 units.
struct TCurrency {
    std::int64_t Units = 0; // the amount times 10000

    static TCurrency FromUnits(std::int64_t units) { return TCurrency { units }; }
};

// Success is false when no response will come; Response is then empty.
using TResponseCallback
    = std::function<void(bool Success, const std::string& Response, const TMessageToServer& Message)>;

// Returned by SendMessage, accepted by CancelCallback. MessageId 0: no callback, no id.
struct TRequestHandle {
    std::int32_t MessageId = 0;
    std::int64_t Serial = 0;
};

// One slot of the pending table; free when Message is empty.
struct TPendingRequest {
    TMessageToServer Message;
    std::int64_t Serial = 0;
    TResponseCallback Callback;
    bool KeepWaiting = false;
};

enum class TalkState { NotConnected, Connected, Closed };

// The field text of each value kind a request may carry.
std::string MessageFieldText(const std::string& value);
std::string MessageFieldText(const char* value);
std::string MessageFieldText(char value);
std::string MessageFieldText(bool value);
std::string MessageFieldText(std::int64_t value);
// General decimal form of the user's locale, up to 15 significant digits.
std::string MessageFieldText(double value);
// The user's decimal separator, up to 4 decimals, trailing zeros dropped.
std::string MessageFieldText(TCurrency value);
std::string MessageFieldText(const QVariant& value);

namespace TalkWithServerDetail {
template <typename V, typename... Kinds> constexpr bool IsOneOf = (std::is_same_v<V, Kinds> || ...);

// Integers that fit a signed 64-bit value; wide characters are not numbers.
template <typename V> constexpr bool IsNarrowEnough = std::is_signed_v<V> || sizeof(V) <= 4;
template <typename V> constexpr bool IsWideCharacter = IsOneOf<V, wchar_t, char8_t, char16_t, char32_t>;
template <typename V>
constexpr bool IsInteger = std::conjunction_v<std::is_integral<V>, std::bool_constant<!IsWideCharacter<V>>,
    std::bool_constant<IsNarrowEnough<V>>>;

// The 32-bit length prefix of a request field; a field of 2 GiB or more cannot be
// framed and is a programming error.
std::int32_t FieldLength(std::size_t size);

template <typename T> std::string FieldText(const T& value)
{
    using V = std::remove_cv_t<T>;
    if constexpr (IsOneOf<V, bool, char, std::string, TCurrency, QVariant>)
        return MessageFieldText(value);
    else if constexpr (std::is_array_v<V> || IsOneOf<V, const char*, char*>)
        return MessageFieldText(static_cast<const char*>(value));
    else if constexpr (IsInteger<V>)
        return MessageFieldText(static_cast<std::int64_t>(value));
    else if constexpr (std::is_floating_point_v<V>)
        return MessageFieldText(static_cast<double>(value));
    else
        static_assert(!sizeof(V), "Unknown field type.");
}
} // namespace TalkWithServerDetail

// Builds a request from values taken two at a time as (key, value). An odd count is a
// programming error.
template <typename... Values> TMessageToServer MakeMessage(const Values&... values)
{
    Assert(sizeof...(Values) % 2 == 0);
    std::vector<std::string> texts { TalkWithServerDetail::FieldText(values)... };
    TMessageToServer message;
    message.reserve(texts.size() / 2);
    for (std::size_t i = 0; i + 1 < texts.size(); i += 2)
        message.emplace_back(std::move(texts[i]), std::move(texts[i + 1]));
    return message;
}

// ("key" --> "value", ...); the value of a "password" pair is left out.
std::string DescribeMessage(const TMessageToServer& Message);

// The protocol layer over one connection: length-prefixed key/value requests out,
// id/length/body response frames in, both directions one zlib stream. An object
// serves one connection attempt and ends Closed; its owner then makes a new one.
// Callbacks run from inside the transport's events and from SendMessage; none of
// them may destroy this object.
class TTalkWithServer {
public:
    using TTransportFactory = ::TTransportFactory;

    // A server frame announcing a body longer than this is treated as invalid data.
    static constexpr std::int32_t MaxResponseFrameSize = 16 * 1024 * 1024;

    TTalkWithServer();
    ~TTalkWithServer();
    TTalkWithServer(const TTalkWithServer&) = delete;
    TTalkWithServer& operator=(const TTalkWithServer&) = delete;

    // Hooks; any of them may be unset.
    std::function<void()> OnConnected;
    std::function<void()> OnDisconnected; // the object has entered Closed
    TResponseCallback OnResponse; // observer called before each response callback
    std::function<void(const std::string& text)> OnDebugMessage; // the transport's diagnostics

    // How to connect, handed to the transport by Connect; RequestTimeout 0 or less
    // means the default, and SOCKS only level 4 or 5.
    TConnectionSettings Settings;

    // Makes the transport for Connect; unset means MakeTransport.
    TTransportFactory CreateTransport;

    // Starts the connection; allowed once, before anything else ended the object.
    void Connect();
    // Queues a request. With a callback the request gets a message id and the
    // callback gets the response (or an error response when none will come).
    TRequestHandle SendMessage(
        const TMessageToServer& Message, bool KeepWaiting = false, TResponseCallback Callback = {});
    // Drops the callback of a request still pending; a late response is then ignored.
    void CancelCallback(const TRequestHandle& Handle);

    TalkState State() const { return m_state; }
    // The transport came up at some time: an end after that is no failed attempt.
    bool WasConnected() const { return m_wasConnected; }
    // The reason to report if the connection ends now.
    const std::string& ErrorMessage() const { return m_errorMessage; }
    // The transport, once Connect made it.
    TGenericServerConnection* Connection() const { return m_connection.get(); }
    const std::vector<TPendingRequest>& PendingRequests() const { return m_pendingRequests; }
    // Decoded server bytes held until their frame is complete.
    std::size_t UndeliveredResponseBytes() const;

private:
    void SendRaw(const std::string& bytes);
    void WriteCompressed(const std::string& bytes);
    void WriteInt32(std::int32_t n);
    void WritePrefixedString(const std::string& s);
    void FlushOutput();

    void ServerConnectionSessionConnected();
    void ServerConnectionDataAvailable(TGenericServerConnection* sender);
    void DecodeGuarded(TGenericServerConnection* sender);
    // Takes what the transport holds; false when reading failed and ended the input.
    bool ReadFrom(TGenericServerConnection* sender);
    void FailInput(TGenericServerConnection* sender, const TCaughtError& fault);
    // Returns false when it stopped to let the event loop run, work still waiting.
    bool DecodeReceived();
    // Delivers the complete frames decoded so far; with a budget it may stop
    // early, leaving the rest for the next call, and then returns false.
    bool ProcessResponses(TDecodeBudget* budget = nullptr);
    // A request with a callback waits for the frames of this id.
    bool Awaited(std::int32_t id) const;
    void SendGoodResponse(std::int32_t id, const std::string& body);
    void SendErrorResponse(
        const TMessageToServer& Message, bool KeepWaiting, const TResponseCallback& Callback);
    void MarkDisconnected(TGenericServerConnection* sender);

    std::unique_ptr<TGenericServerConnection> m_connection;
    std::unique_ptr<TWakeMeSoon> m_wakeUp;
    // Continues decoding input left waiting when a long run gave the event loop a turn.
    std::unique_ptr<TWakeMeSoon> m_resumeDecoding;
    std::string m_preConnectOutput;
    std::unique_ptr<TZLibCompressor> m_compressor;
    std::unique_ptr<TZLibDecompressor> m_decompressor;
    TalkState m_state = TalkState::NotConnected;
    bool m_wasConnected = false;
    std::string m_errorMessage;
    std::vector<TPendingRequest> m_pendingRequests;

    // Compressed bytes read but not yet decoded, one piece per read, and how far
    // decoding got into the first piece. Pieces, not one string: during a flood
    // reads pile up faster than they are decoded, and appending to one growing
    // string would copy the backlog again and again. Members, so a callback that
    // re-enters the data handler continues the same stream.
    std::deque<std::string> m_received;
    std::size_t m_receivedPos = 0;
    // Bytes received and not yet decoded.
    std::size_t m_receivedBytes = 0;
    // Reading was left for later: enough waited to be decoded already.
    bool m_readingPaused = false;
    // A frame body's storage, kept for the next frame.
    std::string m_spareBody;
    // Start of the first undelivered frame in the decompressor's output.
    std::size_t m_framePos = 0;
    // A frame whose body is still being inflated: bytes of it still to come,
    // and whether they are kept (in m_longBody, for the request of m_bodyId) or
    // dropped as they come, for a frame nobody waits for.
    std::size_t m_bodyRemaining = 0;
    bool m_bodyKept = false;
    std::int32_t m_bodyId = 0;
    // A long frame's body, reserved once at its header and filled across turns.
    std::string m_longBody;
    // The server sent something undecodable; everything after it is ignored.
    bool m_inputFailed = false;
    // The transport has ended; the closing is reported once the input read
    // before it has been delivered.
    bool m_peerClosed = false;
};
