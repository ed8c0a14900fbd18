#include "TalkWithServer.h"

#include "DebugLog.h"
#include "WakeMeSoon.h"
#include "ZLibCompressor.h"
#include "ZLibDecompressor.h"
#include "ZLibErrors.h"

#include <QLocale>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <utility>

namespace {
const char* const NegotiationText = "command=set_output&mode=zlib\r\ncommand=set_input&mode=zlib\r\n";
const char* const DataAvailableLocation = "TalkWithServer, TTalkWithServer.ServerConnectionDataAvailable";
const char* const ConnectedLocation = "TalkWithServer, TTalkWithServer.ServerConnectionSessionConnected";
const char* const DisconnectedLocation = "TalkWithServer, TTalkWithServer.MarkDisconnected";
const char* const DebugMessageLocation = "TalkWithServer, TTalkWithServer.ServerConnectionDebugMessage";

// Compressed output waiting past this size leaves at once instead of at the flush.
constexpr std::size_t EarlyPushSize = 4999;
// Compressed input is decoded this much at a time and complete frames are handed
// out in between, so a small input that inflates hugely never piles up in memory.
constexpr std::size_t DecodeSliceSize = 2048;
// The body buffer kept for the next frame: any usual alert fits, and one huge
// frame does not stay allocated for the rest of the connection.
constexpr std::size_t MaxSpareBodyCapacity = 64 * 1024;
// Decoding and delivering longer than this without a break would hold up
// timers, pings and painting; the rest waits for the next turn of the event loop.
// A few frames always go through, so a short input is never held back by a
// moment the process lost the processor.
constexpr auto DecodeTimeBudget = std::chrono::milliseconds(5);
constexpr int FramesBeforeYielding = 32;
// Inflation is bounded by what it yields as well as by time: one inflating step
// yields at most this much (a few tens of microseconds of work), the clock is
// read after each once a step's worth went through, and a turn inflates no
// more than the whole.
constexpr std::size_t InflateStepSize = 64 * 1024;
constexpr std::size_t MaxInflatedPerTurn = 4 * 1024 * 1024;
// With this many received bytes still to decode, further input stays with the
// transport until they are: a server sending faster than the client decodes is
// then held back by the connection itself, instead of the client's memory
// holding its backlog and every turn of the event loop copying more of it.
constexpr std::size_t MaxReceivedBacklog = 1 << 20;

} // namespace

// How much one turn of the event loop has spent on decoding and delivery.
struct TDecodeBudget {
    std::chrono::steady_clock::time_point Started = std::chrono::steady_clock::now();
    int Frames = 0;
    std::size_t Inflated = 0;

    bool OverTime() const { return std::chrono::steady_clock::now() - Started >= DecodeTimeBudget; }
    // After frames: the clock is read every few frames only, as reading it costs more than a small frame.
    bool Spent() const { return Frames >= FramesBeforeYielding && Frames % 8 == 0 && OverTime(); }
    // After an inflating step, each of which may have yielded up to a step's worth.
    bool InflationSpent() const
    {
        return Inflated >= MaxInflatedPerTurn || (Inflated >= InflateStepSize && OverTime());
    }
};

namespace {

// Process-wide, so a handle from an earlier connection never matches a later request.
std::int64_t serialCounter = 0;

std::int32_t ReadInt32(const std::string& bytes, std::size_t at)
{
    std::uint32_t n = 0;
    for (int i = 3; i >= 0; --i)
        n = (n << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return static_cast<std::int32_t>(n);
}

// Runs a call out to the owner's code; whatever it raises is logged and goes no further.
// The location is made only when there is an error: describing a request costs more than the call.
template <typename Call, typename Location> void CallOut(Call&& call, Location&& location)
{
    CallCatchingAll(std::forward<Call>(call), [&](const TCaughtError& error) { LogCaughtError(error, location()); });
}

bool IsEmptyMessage(const TMessageToServer& message)
{
    return std::none_of(message.begin(), message.end(), [](const auto& pair) { return !pair.first.empty(); });
}
} // namespace

std::int32_t TalkWithServerDetail::FieldLength(std::size_t size)
{
    Assert(size <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()));
    return static_cast<std::int32_t>(size);
}

std::string MessageFieldText(const std::string& value)
{
    return value;
}

std::string MessageFieldText(const char* value)
{
    return value ? std::string(value) : std::string();
}

std::string MessageFieldText(char value)
{
    return std::string(1, value);
}

std::string MessageFieldText(bool value)
{
    return value ? "1" : "0";
}

std::string MessageFieldText(std::int64_t value)
{
    return std::to_string(value);
}

std::string MessageFieldText(double value)
{
    // Group separators would make the number unreadable to the server.
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(value, 'g', 15).toStdString();
}

std::string MessageFieldText(TCurrency value)
{
    // Exact integer arithmetic: a double cannot hold every 19-digit amount.
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    const bool negative = value.Units < 0;
    const std::uint64_t magnitude
        = negative ? 0 - static_cast<std::uint64_t>(value.Units) : static_cast<std::uint64_t>(value.Units);
    QString text = locale.toString(static_cast<qulonglong>(magnitude / 10000));
    std::uint64_t fraction = magnitude % 10000;
    if (fraction != 0) {
        int digits = 4;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --digits;
        }
        text += locale.decimalPoint() + QString::number(fraction).rightJustified(digits, QLatin1Char('0'));
    }
    if (negative)
        text.prepend(locale.negativeSign());
    return text.toStdString();
}

std::string MessageFieldText(const QVariant& value)
{
    return value.toString().toStdString();
}

std::string DescribeMessage(const TMessageToServer& Message)
{
    std::string text = "(";
    bool first = true;
    for (const auto& [key, value] : Message) {
        if (!first)
            text += ", ";
        first = false;
        text += '"' + key + "\" --> \"";
        if (key != "password")
            text += value;
        text += '"';
    }
    return text + ")";
}

namespace {
// The zlib streams of the last layer freed on this thread, reset, for the next
// one: a reconnect then sets up no new zlib state (a compressor's is a quarter
// of a megabyte, cleared when made).
struct TSpareStreams {
    std::unique_ptr<TZLibCompressor> Compressor;
    std::unique_ptr<TZLibDecompressor> Decompressor;
};
thread_local TSpareStreams SpareStreams;
} // namespace

TTalkWithServer::TTalkWithServer()
    : m_wakeUp(std::make_unique<TWakeMeSoon>([this] { FlushOutput(); }))
    , m_resumeDecoding(std::make_unique<TWakeMeSoon>([this] { DecodeGuarded(m_connection.get()); }))
    , m_compressor(SpareStreams.Compressor ? std::move(SpareStreams.Compressor)
                                           : std::make_unique<TZLibCompressor>(TCompressionLevel::Default))
    , m_decompressor(SpareStreams.Decompressor ? std::move(SpareStreams.Decompressor)
                                               : std::make_unique<TZLibDecompressor>())
    , m_errorMessage("Unable to connect to server.")
{
    SendRaw(NegotiationText);
}

TTalkWithServer::~TTalkWithServer()
{
    if (m_state != TalkState::Closed)
        MarkDisconnected(nullptr);
    // A transport still open reports its closing once more while it is freed.
    m_connection.reset();
    // A stream that cannot be reset is freed instead.
    try {
        m_compressor->Reset();
        m_decompressor->Reset();
        SpareStreams = { std::move(m_compressor), std::move(m_decompressor) };
    } catch (const EZLibError&) { }
}

void TTalkWithServer::Connect()
{
    Assert(m_state == TalkState::NotConnected && !m_connection);
    TConnectionSettings settings = Settings;
    // Only levels 4 and 5 switch SOCKS on; any other leaves the connection direct.
    if (settings.SocksLevel != 4 && settings.SocksLevel != 5) {
        settings.SocksServer.clear();
        settings.SocksPort = 0;
        settings.SocksUsercode.clear();
        settings.SocksPassword.clear();
        settings.SocksLevel = 0;
    }
    // No time limit would give every upload up at once; nobody asks for that.
    if (settings.RequestTimeout <= 0)
        settings.RequestTimeout = TConnectionSettings::DefaultRequestTimeoutMs;
    m_connection = CreateTransport ? CreateTransport(settings) : MakeTransport(settings);
    Assert(m_connection != nullptr);

    m_connection->OnSessionClosed = [this](TGenericServerConnection* sender) {
        // After a fault, or once closed, nothing is left to deliver.
        if (m_inputFailed || m_state == TalkState::Closed) {
            MarkDisconnected(sender);
            return;
        }
        // Everything the server sent before it closed is delivered before the
        // closing, what was left with the transport included. That can be a
        // backlog of compressed input worth gigabytes, so it is decoded in the
        // same bounded turns as before, and the closing waits until it is done.
        m_peerClosed = true;
        if (std::exchange(m_readingPaused, false) && !ReadFrom(sender))
            return;
        DecodeGuarded(sender);
    };
    m_connection->OnSessionConnected
        = [this](TGenericServerConnection*) { ServerConnectionSessionConnected(); };
    m_connection->OnDataAvailable
        = [this](TGenericServerConnection* sender) { ServerConnectionDataAvailable(sender); };
    m_connection->OnDebugMessage = [this](TGenericServerConnection*, const std::string& text) {
        if (OnDebugMessage)
            CallOut([&] { OnDebugMessage(text); }, [] { return DebugMessageLocation; });
    };

    m_errorMessage.clear();
    if (m_connection->Connect()) {
        // A transport may already have reported the connection up (or down) from inside Connect.
        if (m_state == TalkState::NotConnected)
            m_errorMessage = "Error in server connection.";
    } else {
        m_errorMessage = m_connection->ErrorMessage;
    }
}

TRequestHandle TTalkWithServer::SendMessage(
    const TMessageToServer& Message, bool KeepWaiting, TResponseCallback Callback)
{
    if (m_state == TalkState::Closed || IsEmptyMessage(Message)) {
        if (Callback)
            SendErrorResponse(Message, KeepWaiting, Callback);
        return {};
    }
    // Checked before anything is written, so a refused request leaves no half message behind.
    for (const auto& [key, value] : Message) {
        TalkWithServerDetail::FieldLength(key.size());
        TalkWithServerDetail::FieldLength(value.size());
    }

    TRequestHandle handle;
    if (Callback) {
        std::size_t slot = m_pendingRequests.size();
        for (std::size_t i = m_pendingRequests.size(); i-- > 0;) {
            if (m_pendingRequests[i].Message.empty()) {
                slot = i;
                break;
            }
        }
        if (slot == m_pendingRequests.size())
            m_pendingRequests.resize(std::max<std::size_t>(8, m_pendingRequests.size() * 2));
        TPendingRequest& pending = m_pendingRequests[slot];
        pending.Message = Message;
        pending.Callback = std::move(Callback);
        pending.KeepWaiting = KeepWaiting;
        pending.Serial = serialCounter;
        handle.MessageId = static_cast<std::int32_t>(slot + 1);
        handle.Serial = serialCounter;
        ++serialCounter;
    }

    if (handle.MessageId > 0) {
        WritePrefixedString("message_id");
        WritePrefixedString(std::to_string(handle.MessageId));
    }
    for (const auto& [key, value] : Message) {
        if (key.empty())
            continue;
        WritePrefixedString(key);
        WritePrefixedString(value);
    }
    WriteInt32(0);
    return handle;
}

void TTalkWithServer::CancelCallback(const TRequestHandle& Handle)
{
    if (Handle.MessageId < 1 || static_cast<std::size_t>(Handle.MessageId) > m_pendingRequests.size())
        return;
    TPendingRequest& pending = m_pendingRequests[static_cast<std::size_t>(Handle.MessageId) - 1];
    if (pending.Serial == Handle.Serial)
        pending.Callback = nullptr;
}

std::size_t TTalkWithServer::UndeliveredResponseBytes() const
{
    return m_decompressor->Output.size() - m_framePos + m_longBody.size();
}

void TTalkWithServer::SendRaw(const std::string& bytes)
{
    if (bytes.empty())
        return;
    switch (m_state) {
    case TalkState::NotConnected:
        m_preConnectOutput += bytes;
        break;
    case TalkState::Connected:
        m_connection->Send(bytes);
        break;
    case TalkState::Closed:
        break;
    }
}

void TTalkWithServer::WriteCompressed(const std::string& bytes)
{
    m_compressor->Write(bytes);
    if (m_compressor->Output.size() > EarlyPushSize)
        SendRaw(std::exchange(m_compressor->Output, std::string()));
    m_wakeUp->RequestWakeUp();
}

void TTalkWithServer::WriteInt32(std::int32_t n)
{
    const auto u = static_cast<std::uint32_t>(n);
    std::string bytes(4, '\0');
    for (std::size_t i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
    WriteCompressed(bytes);
}

void TTalkWithServer::WritePrefixedString(const std::string& s)
{
    WriteInt32(TalkWithServerDetail::FieldLength(s.size()));
    WriteCompressed(s);
}

void TTalkWithServer::FlushOutput()
{
    m_compressor->Flush();
    SendRaw(std::exchange(m_compressor->Output, std::string()));
}

void TTalkWithServer::ServerConnectionSessionConnected()
{
    if (m_state != TalkState::NotConnected)
        return;
    m_errorMessage = "Unexpected disconnect from server.";
    m_state = TalkState::Connected;
    m_wasConnected = true;
    m_connection->Send(std::exchange(m_preConnectOutput, std::string()));
    if (OnConnected)
        CallOut([&] { OnConnected(); }, [] { return ConnectedLocation; });
}

void TTalkWithServer::ServerConnectionDataAvailable(TGenericServerConnection* sender)
{
    if (m_inputFailed) {
        // The stream is already known to be broken; what follows it means nothing.
        sender->ReadData();
        return;
    }
    // Decoding is already under way or due with this much waiting, and takes
    // the rest in when it has caught up.
    if (m_receivedBytes >= MaxReceivedBacklog) {
        m_readingPaused = true;
        return;
    }
    if (ReadFrom(sender))
        DecodeGuarded(sender);
}

bool TTalkWithServer::ReadFrom(TGenericServerConnection* sender)
{
    TCaughtError fault;
    const bool read = CallCatchingAll(
        [&] {
            std::string data = sender->ReadData();
            if (!data.empty()) {
                m_receivedBytes += data.size();
                m_received.push_back(std::move(data));
            }
        },
        [&](const TCaughtError& error) { fault = error; });
    if (!read)
        FailInput(sender, fault);
    return read;
}

void TTalkWithServer::DecodeGuarded(TGenericServerConnection* sender)
{
    if (!sender || m_inputFailed || m_state == TalkState::Closed)
        return;
    bool finished = false;
    TCaughtError fault;
    const bool decoded = CallCatchingAll(
        [&] {
            finished = DecodeReceived();
            // Input left with the transport comes in once the backlog is down,
            // and is decoded in the next turn.
            if (m_readingPaused && m_receivedBytes < MaxReceivedBacklog && !m_inputFailed
                && m_state != TalkState::Closed) {
                m_readingPaused = false;
                if (!ReadFrom(sender))
                    return;
                finished = false;
            }
            if (!finished)
                m_resumeDecoding->RequestWakeUp();
        },
        [&](const TCaughtError& error) { fault = error; });
    if (!decoded) {
        FailInput(sender, fault);
        return;
    }
    // The server's closing waited for the last of its input; a failed read
    // has ended the connection already.
    if (finished && m_peerClosed && !m_inputFailed && m_state != TalkState::Closed)
        MarkDisconnected(sender);
}

void TTalkWithServer::FailInput(TGenericServerConnection* sender, const TCaughtError& fault)
{
    LogCaughtError(fault, DataAvailableLocation);
    m_inputFailed = true;
    m_received.clear();
    m_receivedPos = 0;
    m_receivedBytes = 0;
    m_errorMessage = "Invalid data from server: " + fault.Message;
    // Frames decoded before the fault are delivered before the closing answers
    // every pending request with an error.
    ProcessResponses();
    // A transport that has already ended reports nothing more; the closing it
    // reported was only waiting for this input.
    if (m_peerClosed)
        MarkDisconnected(sender);
    else
        sender->Close();
}

bool TTalkWithServer::DecodeReceived()
{
    TDecodeBudget budget;
    // Frames decoded earlier go out first, before more input is inflated.
    if (!ProcessResponses(&budget))
        return false;
    // Positions live in members: a callback that re-enters this handler continues
    // the same input, and this loop then finds it consumed.
    while (!m_inputFailed && m_state != TalkState::Closed
        && (!m_received.empty() || m_decompressor->HasPendingOutput())) {
        if (budget.InflationSpent())
            return false;
        const std::size_t before = m_decompressor->Output.size();
        if (m_received.empty()) {
            m_decompressor->Write({}, InflateStepSize);
        } else {
            const std::string& piece = m_received.front();
            const std::size_t size = std::min(DecodeSliceSize, piece.size() - m_receivedPos);
            // The decoder calls nothing out; when it throws, the failure drops all input anyway.
            const std::size_t used
                = m_decompressor->Write(std::string_view(piece).substr(m_receivedPos, size), InflateStepSize);
            m_receivedPos += used;
            m_receivedBytes -= used;
            if (m_receivedPos >= piece.size()) {
                m_received.pop_front();
                m_receivedPos = 0;
            }
        }
        budget.Inflated += m_decompressor->Output.size() - before;
        if (!ProcessResponses(&budget))
            return false;
    }
    return true;
}

bool TTalkWithServer::Awaited(std::int32_t id) const
{
    return id >= 1 && static_cast<std::size_t>(id) <= m_pendingRequests.size()
        && m_pendingRequests[static_cast<std::size_t>(id) - 1].Callback;
}

bool TTalkWithServer::ProcessResponses(TDecodeBudget* budget)
{
    std::string& decoded = m_decompressor->Output;
    bool finished = true;
    for (;;) {
        // A frame's body that outlasts a turn: kept in its own buffer, or
        // dropped as it is inflated when nobody waits for it.
        if (m_bodyRemaining > 0) {
            const std::size_t taken = std::min(m_bodyRemaining, decoded.size() - m_framePos);
            if (m_bodyKept)
                m_longBody.append(decoded, m_framePos, taken);
            m_framePos += taken;
            m_bodyRemaining -= taken;
            if (m_bodyRemaining > 0)
                break;
            if (m_bodyKept) {
                m_bodyKept = false;
                // Out of the member before calling out, so a re-entered call never sees it again.
                const std::string body = std::exchange(m_longBody, std::string());
                if (budget)
                    ++budget->Frames;
                SendGoodResponse(m_bodyId, body);
                continue;
            }
        }
        if (decoded.size() - m_framePos < 8)
            break;
        if (budget && budget->Spent()) {
            finished = false;
            break;
        }
        const std::int32_t id = ReadInt32(decoded, m_framePos);
        const std::int32_t length = ReadInt32(decoded, m_framePos + 4);
        if (length < 0 || length > MaxResponseFrameSize) {
            if (m_inputFailed)
                break;
            throw Exception("Response frame " + std::to_string(id) + " announces " + std::to_string(length)
                + " body bytes; the limit is " + std::to_string(MaxResponseFrameSize) + ".");
        }
        if (!Awaited(id)) {
            // A request whose callback was cancelled is answered all the same: its slot is free again.
            if (id >= 1 && static_cast<std::size_t>(id) <= m_pendingRequests.size()) {
                TPendingRequest& slot = m_pendingRequests[static_cast<std::size_t>(id) - 1];
                if (!slot.KeepWaiting)
                    slot.Message.clear();
            }
            if (budget)
                ++budget->Frames;
            m_framePos += 8;
            m_bodyRemaining = static_cast<std::size_t>(length);
            m_bodyKept = false;
            continue;
        }
        const std::size_t frameSize = static_cast<std::size_t>(length) + 8;
        if (decoded.size() - m_framePos < frameSize) {
            // A long frame still arriving gathers its body apart, in storage
            // taken once: the decoded text is neither grown to hold it nor
            // moved along under it turn after turn.
            if (static_cast<std::size_t>(length) > MaxSpareBodyCapacity) {
                m_bodyId = id;
                m_bodyKept = true;
                m_bodyRemaining = static_cast<std::size_t>(length);
                m_longBody.clear();
                m_longBody.reserve(m_bodyRemaining);
                m_framePos += 8;
                continue;
            }
            break;
        }
        if (budget)
            ++budget->Frames;
        // Either way the frame is consumed before calling out, so a re-entered
        // call never sees it again.
        std::string body;
        if (static_cast<std::size_t>(length) > MaxSpareBodyCapacity) {
            // A long frame takes the decoded text's buffer rather than a copy,
            // so it is never held twice while it is handled.
            std::string rest = decoded.substr(m_framePos + frameSize);
            body = std::move(decoded);
            body.resize(m_framePos + frameSize);
            body.erase(0, m_framePos + 8);
            decoded = std::move(rest);
            m_framePos = 0;
        } else {
            // The previous frame's buffer, when no re-entered call took it: a
            // flood of alerts then needs no allocation per frame.
            body = std::move(m_spareBody);
            body.assign(decoded, m_framePos + 8, static_cast<std::size_t>(length));
            m_framePos += frameSize;
        }
        SendGoodResponse(id, body);
        if (body.capacity() <= MaxSpareBodyCapacity)
            m_spareBody = std::move(body);
    }
    decoded.erase(0, m_framePos);
    m_framePos = 0;
    return finished;
}

void TTalkWithServer::SendGoodResponse(std::int32_t id, const std::string& body)
{
    if (id < 1 || static_cast<std::size_t>(id) > m_pendingRequests.size())
        return;
    // Copies: the callback may send or cancel requests and so change the table.
    TPendingRequest& slot = m_pendingRequests[static_cast<std::size_t>(id) - 1];
    const TResponseCallback callback = slot.Callback;
    const TMessageToServer message = slot.Message;
    if (!slot.KeepWaiting) {
        slot.Callback = nullptr;
        slot.Message.clear();
    }
    if (!callback)
        return;
    CallOut(
        [&] {
            if (OnResponse)
                OnResponse(true, body, message);
            callback(true, body, message);
        },
        [&] { return "TTalkWithServer.SendGoodResponse, " + DescribeMessage(message); });
}

void TTalkWithServer::SendErrorResponse(
    const TMessageToServer& Message, bool KeepWaiting, const TResponseCallback& Callback)
{
    CallOut(
        [&] {
            if (OnResponse && !KeepWaiting)
                OnResponse(false, std::string(), Message);
            Callback(false, std::string(), Message);
        },
        [&] { return "TTalkWithServer.SendErrorResponse, " + DescribeMessage(Message); });
}

void TTalkWithServer::MarkDisconnected(TGenericServerConnection* sender)
{
    m_state = TalkState::Closed;
    // A transport that knows why it ended (an unresolvable host, say) has the better reason.
    if (sender && !sender->ErrorMessage.empty())
        m_errorMessage = sender->ErrorMessage;
    m_preConnectOutput.clear();
    m_compressor->Output.clear();
    if (OnDisconnected)
        CallOut([&] { OnDisconnected(); }, [] { return DisconnectedLocation; });
    // Each slot is freed before its callback runs, so a nested run never answers it twice.
    for (std::size_t i = 0; i < m_pendingRequests.size(); ++i) {
        TPendingRequest& slot = m_pendingRequests[i];
        if (!slot.Callback)
            continue;
        const TResponseCallback callback = std::exchange(slot.Callback, nullptr);
        const TMessageToServer message = std::exchange(slot.Message, TMessageToServer());
        SendErrorResponse(message, slot.KeepWaiting, callback);
    }
    m_pendingRequests.clear();
}
