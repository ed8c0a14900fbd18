/*
 * Drives a TTalkWithServer through a scripted transport and checks the bytes it sends, the
 * callbacks it runs and their order, and the reason it gives when it ends. A test queues requests,
 * lets the fake report its connection, then delivers compressed frames that the layer decodes and
 * routes to requests by message id. One deflater makes one continuous stream, so its output must
 * reach a single connection in the order it was made. Work the layer postpones happens only while
 * a test runs the event loop. The closing tests cover how messages are built and described.
 */
#include "TalkWithServer.h"
#include "DebugLogRecorder.h"
#include "EventLoop.h"
#include "FakeServerConnection.h"
#include "WireCodec.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
// What an alert's owner costs in the flood tests: 50 microseconds, waited out
// on the clock, since a sleep that short returns at once on Windows, whose
// sleeps count whole milliseconds.
void SpendALittleTime()
{
    // The deadline is fixed once, on a clock that cannot be set back, so being interrupted can
    // only lengthen the wait. A flood of 2000 alerts therefore keeps its owner busy for at least
    // 2000 * 50 microseconds, that is 100 ms.
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
    while (std::chrono::steady_clock::now() < until) { }
}

// One recorded callback call. The arguments are references when the callback gets them, so they
// are copied here and can be checked long after the call has returned.
struct TCall {
    bool Success;
    std::string Response;
    TMessageToServer Message;
};

// Records every call of the callbacks it makes. The record is shared with them, so a
// protocol object that outlives the log (and answers its pending requests when
// destroyed) never writes into a dead one.
class TCallLog {
public:
    // The reference shows the live record, so calls that come later appear in it. A reference to
    // one element does not survive them, as the vector may move when it grows.
    const std::vector<TCall>& Calls() const { return *m_calls; }
    TResponseCallback Callback() const
    {
        // The pointer is captured by value, which keeps the record alive as long as the callback
        // exists. All callbacks taken from one log write into the same vector, so its size counts
        // the answers of several requests together.
        return [calls = m_calls](bool success, const std::string& response, const TMessageToServer& message) {
            calls->push_back({ success, response, message });
        };
    }

private:
    std::shared_ptr<std::vector<TCall>> m_calls = std::make_shared<std::vector<TCall>>();
};

// Bytes that hardly compress and are the same on every run: the seed is fixed and the standard
// defines the generator's output. A shorter result is therefore the beginning of a longer one,
// which matters to a test that needs two different bodies.
std::string RandomBytes(std::size_t size)
{
    std::mt19937 random(42);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// The fixture is destroyed after the locals of the test body. A request still pending then is
// answered with an error by the layer's destructor, so a callback that captured locals by
// reference must not touch them on failure, unless the test has ended the connection itself.
class TalkWithServerTest : public ::testing::Test {
protected:
    TalkWithServerTest()
    {
        talk = std::make_unique<TTalkWithServer>();
        // Has to be set before Connect, which asks this factory for the transport. The fake takes
        // the place of a socket, and the tests play the server through its Report and Deliver
        // calls.
        talk->CreateTransport = TFakeServerConnection::Factory();
        talk->Settings.ServerAddress = "alerts.example:9339";
    }

    // The result is a plain pointer to a transport the layer owns. It is good until that layer is
    // destroyed, and connecting a second layer makes Latest() return another one.
    TFakeServerConnection* Connect()
    {
        talk->Connect();
        return TFakeServerConnection::Latest();
    }

    TFakeServerConnection* ConnectUp()
    {
        TFakeServerConnection* fake = Connect();
        fake->ReportConnected();
        return fake;
    }

    // Lets the pending flush run, then decodes everything the client has sent.
    TDecodedClientStream WireAfterFlush(TFakeServerConnection* fake, std::size_t expectedMessages)
    {
        // Ends early once enough messages have arrived and gives up after 2000 ms without failing,
        // so callers must check the number of messages themselves. Each look decodes from the
        // first byte sent, because the client's output is one compressed stream that cannot be
        // entered in the middle; indexes therefore count from the start of the connection.
        RunEventLoopUntil(
            [&] { return DecodeClientStream(fake->SentBytes()).Messages.size() >= expectedMessages; }, 2000);
        return DecodeClientStream(fake->SentBytes());
    }

    // NoiseFrames frames on the server's stream, numbered from first (below
    // 2 * NoiseFrames), answering the request: each "<number>:" and random
    // bytes, which do not compress, so one such stream alone is well past the
    // bound of undecoded input.
    static constexpr int NoiseFrames = 600;
    // Callers must deliver the results in the order they made them, since each call continues the
    // fixture's one compressed stream.
    std::string NoiseStream(std::int32_t messageId, int first)
    {
        constexpr std::size_t BodySize = 3000;
        // Built once for all tests. Frame i uses the 3000 bytes at i * 3000; with first = 600 the
        // last frame is 1199, whose bytes end at 3,600,000, exactly the end of the noise. No
        // stretch is used twice across the two streams, so the second cannot shrink by pointing
        // back into the first.
        static const std::string noise = RandomBytes(2 * NoiseFrames * BodySize);
        std::string frames;
        for (int i = first; i < first + NoiseFrames; ++i) {
            frames += ServerFrameBytes(messageId,
                std::to_string(i) + ":" + noise.substr(static_cast<std::size_t>(i) * BodySize, BodySize));
        }
        return server.Deflate(frames);
    }

    // The server's end of the compressed stream for the connection of talk. Another layer starts
    // decoding from nothing and needs a deflater of its own.
    TWireDeflater server;
    std::unique_ptr<TTalkWithServer> talk;
};
} // namespace

// Requests made before there is a transport wait in the layer. No event loop runs between
// ReportConnected and the check, so the negotiation text and all three requests must leave inside
// that one call, as a single send.
TEST_F(TalkWithServerTest, QueuedRequestsLeaveBehindTheNegotiationTextInOneBlock)
{
    TCallLog log;
    talk->SendMessage(MakeMessage("command", "login"), false, log.Callback());
    talk->SendMessage(MakeMessage("command", "listen"), true, log.Callback());
    talk->SendMessage(MakeMessage("command", "ping", "response", 1), false, log.Callback());
    RunEventLoopFor(20); // the flush runs while still unconnected and only queues

    TFakeServerConnection* fake = Connect();
    // Creating the transport is not enough to write to it: nothing may leave before it reports
    // that it is connected.
    EXPECT_TRUE(fake->Sends().empty());
    fake->ReportConnected();
    ASSERT_EQ(fake->Sends().size(), 1u);

    const TDecodedClientStream wire = DecodeClientStream(fake->Sends()[0]);
    EXPECT_EQ(wire.Negotiation, WireNegotiationText);
    EXPECT_TRUE(wire.Rest.empty());
    ASSERT_EQ(wire.Messages.size(), 3u);
    // The layer puts its message_id pair ahead of the caller's own pairs. The first request gets
    // id 1; the table then has room up to 8 and free ids are handed out from the top, so the next
    // two get 8 and 7.
    EXPECT_EQ(wire.Messages[0], (TWireMessage { { "message_id", "1" }, { "command", "login" } }));
    EXPECT_EQ(wire.Messages[1], (TWireMessage { { "message_id", "8" }, { "command", "listen" } }));

    // The third request has id 7: exactly the documented bytes.
    static const char pingBytes[] = "\x0A\0\0\0message_id\x01\0\0\0"
                                    "7\x07\0\0\0command\x04\0\0\0ping\x08\0\0\0response\x01\0\0\0"
                                    "1\0\0\0\0";
    // The length is given because the bytes are full of zeros, and one is taken off for the zero
    // that ends the literal. The literal is broken before the digits 7 and 1, which would
    // otherwise be read as part of the octal escape in front of them.
    const std::string ping(pingBytes, sizeof(pingBytes) - 1);
    // Each text follows its length in four bytes, low byte first: 14 + 5 for the id pair, 11 + 8
    // for the command, 12 + 5 for the response, and a zero length of 4 bytes to end the message,
    // together 59.
    ASSERT_EQ(ping.size(), 59u);
    // Must stop the test when it fails: with a shorter stream the subtraction below would wrap
    // round to a huge position.
    ASSERT_GE(wire.Plain.size(), ping.size());
    EXPECT_EQ(wire.Plain.substr(wire.Plain.size() - ping.size()), ping);
}

TEST_F(TalkWithServerTest, RequestsWithoutCallbackOrWithoutKeys)
{
    TFakeServerConnection* fake = ConnectUp();
    TCallLog log;
    const TRequestHandle first = talk->SendMessage(MakeMessage("command", "a"), false, log.Callback());
    // With no callback there is nothing to route an answer to, so the request takes no id and
    // carries no message_id pair. The pair with the empty key is left out on the wire, while the
    // one with an empty value is sent.
    const TRequestHandle plain = talk->SendMessage(MakeMessage("command", "b", "", "skipped", "x", ""));
    const TRequestHandle second = talk->SendMessage(MakeMessage("command", "c"), false, log.Callback());
    EXPECT_EQ(plain.MessageId, 0);
    EXPECT_EQ(plain.Serial, 0);
    EXPECT_EQ(second.Serial, first.Serial + 1); // the counter moved only for requests with callbacks

    // Nothing is sent for requests without a non-empty key; their callback answers at once.
    const TRequestHandle none = talk->SendMessage({}, false, log.Callback());
    const TRequestHandle blankKeys = talk->SendMessage({ { "", "v" } }, false, log.Callback());
    EXPECT_EQ(none.MessageId, 0);
    EXPECT_EQ(blankKeys.MessageId, 0);
    ASSERT_EQ(log.Calls().size(), 2u);
    EXPECT_FALSE(log.Calls()[0].Success);
    // The callback gets the message as the caller passed it, even though its only pair could never
    // have been sent.
    EXPECT_EQ(log.Calls()[1].Message, (TMessageToServer { { "", "v" } }));
    EXPECT_NO_THROW(talk->SendMessage({}));

    // Just a, b and c are expected. The requests without a usable key must leave no trace, not
    // even an empty message, which the check of the remaining bytes would show.
    const auto wire = WireAfterFlush(fake, 3);
    ASSERT_EQ(wire.Messages.size(), 3u);
    EXPECT_EQ(wire.Messages[1], (TWireMessage { { "command", "b" }, { "x", "" } }));
    EXPECT_TRUE(wire.Rest.empty());
}

TEST_F(TalkWithServerTest, WritesInOneTurnLeaveAsOneSegmentAndLongBurstsLeaveEarly)
{
    TFakeServerConnection* fake = ConnectUp();
    // Connecting already caused a send, so the counts below are taken relative to this one.
    const std::size_t afterConnect = fake->Sends().size();
    for (int i = 0; i < 10; ++i)
        talk->SendMessage(MakeMessage("command", "ping", "n", i));
    EXPECT_EQ(fake->Sends().size(), afterConnect); // nothing leaves inside the calls
    auto wire = WireAfterFlush(fake, 10);
    EXPECT_EQ(fake->Sends().size(), afterConnect + 1);
    EXPECT_EQ(wire.Messages.size(), 10u);

    // More than 4999 compressed bytes go out before the turn ends.
    const std::string big = RandomBytes(20000);
    // Random data keeps its size when compressed, so these 20000 bytes pass the limit inside the
    // call, and the check below succeeds without running the event loop. What is left under the
    // limit still waits for the flush.
    talk->SendMessage(MakeMessage("command", "blob", "data", big));
    EXPECT_GT(fake->Sends().size(), afterConnect + 1);
    // An early send must be worth a segment: each carries at least 5000 bytes, not a small piece
    // for every step of the compression.
    for (std::size_t i = afterConnect + 1; i < fake->Sends().size(); ++i)
        EXPECT_GE(fake->Sends()[i].size(), 5000u);
    wire = WireAfterFlush(fake, 11);
    ASSERT_EQ(wire.Messages.size(), 11u);
    EXPECT_EQ(wire.Messages[10], (TWireMessage { { "command", "blob" }, { "data", big } }));
}

TEST_F(TalkWithServerTest, ResponsesReachTheirRequestsWhateverTheReadBoundaries)
{
    TFakeServerConnection* fake = ConnectUp();
    TCallLog log;
    TCallLog observer;
    talk->OnResponse = observer.Callback();
    const auto first = talk->SendMessage(MakeMessage("command", "one"), false, log.Callback());
    const auto second = talk->SendMessage(MakeMessage("command", "two"), false, log.Callback());

    // One frame split over two reads: delivered once, when its last byte arrives.
    const std::string body = std::string("alert\r\nsymbol=A&x=\0", 19);
    // The header takes 8 bytes and the body 19, among them a line break and a closing zero that
    // must come through unchanged. The first read decodes to 26 of the 27 bytes, which is what the
    // layer must report as undelivered.
    const std::string frame = ServerFrameBytes(first.MessageId, body);
    fake->Deliver(server.Deflate(frame.substr(0, frame.size() - 1)));
    EXPECT_TRUE(log.Calls().empty());
    EXPECT_EQ(talk->UndeliveredResponseBytes(), frame.size() - 1);
    fake->Deliver(server.Deflate(frame.substr(frame.size() - 1)));
    ASSERT_EQ(log.Calls().size(), 1u);
    EXPECT_TRUE(log.Calls()[0].Success);
    EXPECT_EQ(log.Calls()[0].Response, body);
    EXPECT_EQ(log.Calls()[0].Message, MakeMessage("command", "one"));
    EXPECT_EQ(observer.Calls().size(), 1u);

    // Five frames in one read, among them unknown ids and a repeat of an answered one.
    TCallLog keep;
    // Takes id 7, the highest free one, and not id 1, which the first request has just given back.
    // That leaves id 1 unused, so the repeated answer to it below finds nobody.
    const auto listen = talk->SendMessage(MakeMessage("command", "listen"), true, keep.Callback());
    // Four of these frames find a waiting request. Those for id 0, for the id already answered and
    // for 1000, beyond the table, must be skipped by their length without disturbing the frames
    // behind them. The empty body is still an answer and must be delivered.
    fake->Deliver(server.Deflate(ServerFramesBytes(
        { { listen.MessageId, "a1" }, { 0, "nobody" }, { second.MessageId, "two" }, { listen.MessageId, "" },
            { first.MessageId, "late" }, { 1000, "unknown" }, { listen.MessageId, "a3" } })));
    ASSERT_EQ(log.Calls().size(), 2u);
    EXPECT_EQ(log.Calls()[1].Response, "two");
    ASSERT_EQ(keep.Calls().size(), 3u);
    EXPECT_EQ(keep.Calls()[0].Response, "a1");
    EXPECT_EQ(keep.Calls()[1].Response, "");
    EXPECT_EQ(keep.Calls()[2].Response, "a3");
    EXPECT_EQ(talk->UndeliveredResponseBytes(), 0u);

    // The KeepWaiting slot is held until the end of the connection, then answered once.
    EXPECT_FALSE(talk->PendingRequests()[static_cast<std::size_t>(listen.MessageId) - 1].Message.empty());
    EXPECT_TRUE(talk->PendingRequests()[static_cast<std::size_t>(first.MessageId) - 1].Message.empty());
    // Both other requests have had their answers, so the closing adds a call to keep alone and the
    // count of log stays at 2.
    fake->ReportClosed();
    ASSERT_EQ(keep.Calls().size(), 4u);
    EXPECT_FALSE(keep.Calls()[3].Success);
    EXPECT_EQ(log.Calls().size(), 2u);
}

TEST_F(TalkWithServerTest, TwoFramesSplitAtEveryBytePositionArriveWholeOnceInOrder)
{
    // Incompressible bodies, so the stream is longer than one 2 KiB decoding slice;
    // sync flushes after 3 header bytes of the first frame and 5 of the second, so
    // some reads end inside a header; and every split point covers every byte of
    // the sync-flush markers.
    const std::string body1 = RandomBytes(1500);
    // The first 1500 of these bytes equal body1, since the generator starts from the same seed.
    // Starting at 1600 gives a second body with different content, so frames that were mixed up or
    // repeated would be noticed.
    const std::string body2 = RandomBytes(3200).substr(1600);
    // A fresh layer's first request with a callback has message id 1.
    const std::string frames = ServerFrameBytes(1, body1) + ServerFrameBytes(1, body2);
    // The second header starts at 8 + 1500 = 1508. The middle piece below runs from byte 3 up to
    // 1513, so each flush leaves a header incomplete: three of its eight bytes in one case, five
    // in the other.
    const std::size_t secondAt = 8 + body1.size();
    TWireDeflater deflater;
    std::string stream = deflater.Deflate(frames.substr(0, 3));
    stream += deflater.Deflate(frames.substr(3, secondAt + 5 - 3));
    stream += deflater.Deflate(frames.substr(secondAt + 5));
    ASSERT_GT(stream.size(), 2048u + 64u);

    // Both ends are included, so the first and last rounds also deliver an empty read. The stream
    // is made once and replayed, which works because each round has a new layer whose decoder
    // starts from the beginning.
    for (std::size_t split = 0; split <= stream.size(); ++split) {
        TTalkWithServer t;
        t.CreateTransport = TFakeServerConnection::Factory();
        std::vector<std::string> bodies;
        const auto listen = t.SendMessage(MakeMessage("command", "listen"), true,
            [&](bool success, const std::string& body, const TMessageToServer&) {
                // The listening request is still pending when t is destroyed, and bodies is
                // declared after t and so already gone by then. The error answer must not touch
                // it.
                if (success)
                    bodies.push_back(body);
            });
        ASSERT_EQ(listen.MessageId, 1);
        t.Connect();
        TFakeServerConnection* fake = TFakeServerConnection::Latest();
        fake->ReportConnected();
        fake->Deliver(stream.substr(0, split));
        fake->Deliver(stream.substr(split));
        ASSERT_EQ(bodies.size(), 2u) << "split at " << split;
        // Compared inside ASSERT_TRUE so that a failure names the split and does not print
        // kilobytes of binary data.
        ASSERT_TRUE(bodies[0] == body1 && bodies[1] == body2) << "split at " << split;
        ASSERT_EQ(t.State(), TalkState::Connected) << "split at " << split;
        ASSERT_EQ(t.UndeliveredResponseBytes(), 0u) << "split at " << split;
    }
}

TEST_F(TalkWithServerTest, DataArrivingInsideACallbackKeepsTheOrderAndNothingComesTwice)
{
    TFakeServerConnection* fake = ConnectUp();
    const std::string big = RandomBytes(4000);
    // Past the size whose buffer is kept for the next frame: handed on whole.
    const std::string longer = RandomBytes(100000);
    std::vector<std::string> bodies;
    int deliveries = 0;
    std::int32_t id = 0;
    // The callback needs the id that this very call returns. It is captured by reference and
    // filled in when the call is over, well before the first frame is delivered.
    id = talk->SendMessage(MakeMessage("command", "listen"), true,
        [&](bool success, const std::string& body, const TMessageToServer&) {
            // Also covers the error answer given when the fixture is torn down, at which time the
            // captured locals no longer exist.
            if (!success)
                return;
            // Long bodies are stored under a short name, so the expected order can be written out
            // and a damaged one shows up as garbled.
            bodies.push_back(body == big ? "big" : body == longer ? "longer" : body.size() > 100 ? "garbled" : body);
            // The transport reports more data while a read is still being decoded.
            if (body == "a1" && deliveries == 0) {
                // Counted before the nested delivery, so that the delivery cannot be repeated from
                // within itself. The frames are compressed here, after the outer read was, and so
                // continue the stream exactly where that read ends.
                ++deliveries;
                fake->Deliver(server.Deflate(ServerFramesBytes({ { id, "a3" }, { id, "a4" } })));
            }
            if (body == longer && deliveries == 1) {
                ++deliveries;
                fake->Deliver(server.Deflate(ServerFramesBytes({ { id, "a5" }, { id, "a6" } })));
            }
        }).MessageId;
    fake->Deliver(
        server.Deflate(ServerFramesBytes({ { id, "a1" }, { id, big }, { id, longer }, { id, "a2" } })));
    // The nested reads must wait for the read in progress: a3 and a4 arrive during a1 but come
    // after a2. Decoding them on the spot would feed the decoder later bytes before earlier ones.
    EXPECT_EQ(bodies, (std::vector<std::string> { "a1", "big", "longer", "a2", "a3", "a4", "a5", "a6" }));
    EXPECT_EQ(talk->UndeliveredResponseBytes(), 0u);
    // An ordinary read afterwards shows that the layer has left its nested state and decodes at
    // once again.
    fake->Deliver(server.Deflate(ServerFrameBytes(id, "a7")));
    EXPECT_EQ(bodies.back(), "a7");
    EXPECT_EQ(bodies.size(), 9u);
}

TEST_F(TalkWithServerTest, ObserverSeesEachResponseBeforeItsCallback)
{
    TFakeServerConnection* fake = ConnectUp();
    std::vector<std::string> order;
    talk->OnResponse = [&](bool success, const std::string& body, const TMessageToServer&) {
        order.push_back("observer " + (success ? body : "error"));
    };
    auto callback = [&](bool success, const std::string& body, const TMessageToServer&) {
        order.push_back("callback " + (success ? body : "error"));
    };
    const auto first = talk->SendMessage(MakeMessage("command", "one"), false, callback);
    talk->SendMessage(MakeMessage("command", "two"), false, callback);
    fake->Deliver(server.Deflate(ServerFrameBytes(first.MessageId, "x")));
    // The second request has no answer yet, so the closing produces one, and the observer must
    // come first for errors as well.
    fake->ReportClosed();
    EXPECT_EQ(order,
        (std::vector<std::string> { "observer x", "callback x", "observer error", "callback error" }));
}

TEST_F(TalkWithServerTest, ErrorsOfAnyKindRaisedByTheOwnersCodeAreLoggedAndGoNoFurther)
{
    DebugLogRecorder debugLog;
    TCallLog log;
    // The owner's handlers throw an int, a standard exception, a text pointer and a double,
    // because catching std::exception alone would let most of these escape into the transport.
    talk->OnConnected = [] { throw 1; };
    talk->OnDebugMessage = [](const std::string&) { throw std::runtime_error("debug broke"); };
    talk->OnDisconnected = [] { throw "gone"; };
    const auto bad = talk->SendMessage(
        MakeMessage("command", "bad"), false, [](bool, const std::string&, const TMessageToServer&) { throw 2; });
    const auto good = talk->SendMessage(MakeMessage("command", "good"), false, log.Callback());
    talk->SendMessage(MakeMessage("command", "pending"), false,
        [](bool, const std::string&, const TMessageToServer&) { throw 3.0; });

    TFakeServerConnection* fake = Connect();
    EXPECT_NO_THROW(fake->ReportConnected());
    EXPECT_EQ(talk->State(), TalkState::Connected);
    EXPECT_NO_THROW(fake->ReportDebugMessage("socket state 3"));
    EXPECT_NO_THROW(
        fake->Deliver(server.Deflate(ServerFramesBytes({ { bad.MessageId, "x" }, { good.MessageId, "y" } }))));
    ASSERT_EQ(log.Calls().size(), 1u);
    EXPECT_EQ(log.Calls()[0].Response, "y");
    EXPECT_NO_THROW(fake->ReportClosed());
    EXPECT_EQ(talk->State(), TalkState::Closed);

    // The log line for a thrown value that has no message of its own: its type has to stand in for
    // one.
    const auto untold = [](const std::string& type) {
        return "Class=" + type + ", Message=an error of type " + type + ", which carries no message, Location=";
    };
    // The order of the lines is also the order of events. On closing, the handler for the
    // disconnect runs before the pending requests are answered, and its error keeps neither them
    // nor the change to Closed from happening.
    EXPECT_EQ(debugLog.Lines(),
        (std::vector<std::string> { untold("int") + "TalkWithServer, TTalkWithServer.ServerConnectionSessionConnected",
            "Class=std::runtime_error, Message=debug broke, Location=TalkWithServer, "
            "TTalkWithServer.ServerConnectionDebugMessage",
            untold("int") + "TTalkWithServer.SendGoodResponse, (\"command\" --> \"bad\")",
            "Class=const char*, Message=gone, Location=TalkWithServer, TTalkWithServer.MarkDisconnected",
            untold("double") + "TTalkWithServer.SendErrorResponse, (\"command\" --> \"pending\")" }));
}

TEST_F(TalkWithServerTest, TransportFailingWithAnErrorOfUnknownKindEndsTheConnection)
{
    class TThrowingTransport : public TFakeServerConnection {
    public:
        // Fails as soon as the layer asks for the data, so the text delivered below is never
        // looked at.
        std::string ReadData() override { throw 5; }
    };
    DebugLogRecorder debugLog;
    TTalkWithServer t;
    t.CreateTransport = [](const TConnectionSettings&) {
        return std::unique_ptr<TGenericServerConnection>(std::make_unique<TThrowingTransport>());
    };
    TCallLog log;
    t.SendMessage(MakeMessage("command", "listen"), true, log.Callback());
    t.Connect();
    TFakeServerConnection* fake = TFakeServerConnection::Latest();
    fake->ReportConnected();
    EXPECT_NO_THROW(fake->Deliver("anything"));
    EXPECT_EQ(t.State(), TalkState::Closed);
    // A failing read is treated like undecodable data: the connection ends, the reason is kept in
    // ErrorMessage, and the pending request gets its error answer.
    EXPECT_EQ(t.ErrorMessage(), "Invalid data from server: an error of type int, which carries no message");
    ASSERT_EQ(log.Calls().size(), 1u);
    EXPECT_FALSE(log.Calls()[0].Success);
    EXPECT_EQ(debugLog.Lines(),
        std::vector<std::string> { "Class=int, Message=an error of type int, which carries no message, "
                                   "Location=TalkWithServer, TTalkWithServer.ServerConnectionDataAvailable" });
}

TEST_F(TalkWithServerTest, CancelledCallbacksAreNeverCalledAndFreeTheirSlot)
{
    TFakeServerConnection* fake = ConnectUp();
    TCallLog log;
    const auto a = talk->SendMessage(MakeMessage("command", "a"), false, log.Callback());
    const auto b = talk->SendMessage(MakeMessage("command", "b"), false, log.Callback());
    talk->CancelCallback({ b.MessageId, b.Serial + 1 }); // wrong serial: no effect
    // Handles of zero are what requests without a callback return, so cancelling one must be
    // harmless. The same goes for an id beyond the end of the table, as in the next call.
    talk->CancelCallback({ 0, 0 });
    talk->CancelCallback({ 99, b.Serial });
    // Takes away the callback but keeps the slot, because the server may still answer. Were the id
    // handed out again at once, the late answer would reach the wrong request.
    talk->CancelCallback(a);
    fake->Deliver(server.Deflate(ServerFramesBytes({ { a.MessageId, "late" }, { b.MessageId, "ok" } })));
    ASSERT_EQ(log.Calls().size(), 1u);
    EXPECT_EQ(log.Calls()[0].Response, "ok");

    // Both slots are free again; the next request reuses the highest one.
    const auto c = talk->SendMessage(MakeMessage("command", "c"), false, log.Callback());
    EXPECT_EQ(c.MessageId, std::max(a.MessageId, b.MessageId));

    // A handle from an earlier connection cannot cancel a request of a later one.
    TTalkWithServer later;
    later.CreateTransport = TFakeServerConnection::Factory();
    TCallLog laterLog;
    const auto reused = later.SendMessage(MakeMessage("command", "x"), false, laterLog.Callback());
    // Both layers gave their first request id 1, so the id alone cannot tell the handles apart.
    // The serial does, which means it must not start again with each new layer.
    ASSERT_EQ(reused.MessageId, a.MessageId);
    later.CancelCallback(a);
    later.Connect();
    TFakeServerConnection* laterFake = TFakeServerConnection::Latest();
    laterFake->ReportConnected();
    TWireDeflater laterServer;
    laterFake->Deliver(laterServer.Deflate(ServerFrameBytes(reused.MessageId, "mine")));
    ASSERT_EQ(laterLog.Calls().size(), 1u);
    EXPECT_EQ(laterLog.Calls()[0].Response, "mine");
}

TEST_F(TalkWithServerTest, ErrorResponsesWhenTheConnectionEnds)
{
    TFakeServerConnection* fake = ConnectUp();
    EXPECT_EQ(talk->State(), TalkState::Connected);
    // The text for an unexpected end is already in place while the connection is up, so a plain
    // closing by the server needs no further reason.
    EXPECT_EQ(talk->ErrorMessage(), "Unexpected disconnect from server.");
    std::vector<std::string> order;
    int disconnects = 0;
    int observed = 0;
    talk->OnDisconnected = [&] { ++disconnects; };
    talk->OnResponse = [&](bool success, const std::string&, const TMessageToServer&) {
        EXPECT_FALSE(success);
        ++observed;
    };
    // The name is captured by value, since it is a parameter that is gone when the callback runs,
    // while the list belongs to the test and is shared.
    auto record = [&](const char* name) {
        return [&order, name](bool success, const std::string& response, const TMessageToServer&) {
            EXPECT_FALSE(success);
            EXPECT_TRUE(response.empty());
            order.push_back(name);
        };
    };
    // The names tell the ids these requests get, 1, 8 and 7 in order of sending. The table is
    // walked from slot 1 upwards at the end, so id 7 is answered before id 8 although it was sent
    // later.
    talk->SendMessage(MakeMessage("command", "first"), false, record("id1"));
    talk->SendMessage(MakeMessage("command", "keep"), true, record("id8"));
    talk->SendMessage(MakeMessage("command", "third"), false, record("id7"));

    fake->ReportClosed();
    EXPECT_EQ(talk->State(), TalkState::Closed);
    EXPECT_EQ(disconnects, 1);
    EXPECT_EQ(order, (std::vector<std::string> { "id1", "id7", "id8" })); // in slot order
    EXPECT_EQ(observed, 2); // not for the KeepWaiting request
    EXPECT_TRUE(talk->PendingRequests().empty());

    // Closed: KeepWaiting requests are answered at once without the observer; others with it.
    order.clear();
    const auto handle = talk->SendMessage(MakeMessage("command", "again"), true, record("closedKeep"));
    EXPECT_EQ(handle.MessageId, 0);
    EXPECT_EQ(observed, 2);
    talk->SendMessage(MakeMessage("command", "again"), false, record("closed"));
    EXPECT_EQ(observed, 3);
    EXPECT_EQ(order, (std::vector<std::string> { "closedKeep", "closed" }));
    const std::size_t sent = fake->Sends().size();
    // Gives a flush that might have been scheduled for the refused requests time to run before the
    // sends are counted again.
    RunEventLoopFor(20);
    EXPECT_EQ(fake->Sends().size(), sent);
}

TEST_F(TalkWithServerTest, ErrorMessageTellsWhyTheConnectionEnded)
{
    struct TCase {
        const char* Name;
        std::function<void(TTalkWithServer&)> Act;
        std::string Expected;
    };
    const std::vector<TCase> cases {
        { "never connected", [](TTalkWithServer&) {}, "Unable to connect to server." },
        { "attempt under way", [](TTalkWithServer& t) { t.Connect(); }, "Error in server connection." },
        { "refused after the attempt started",
            [](TTalkWithServer& t) {
                t.Connect();
                TFakeServerConnection::Latest()->ReportClosed();
            },
            "Error in server connection." },
        { "name not resolved later",
            [](TTalkWithServer& t) {
                t.Connect();
                TFakeServerConnection::Latest()->ReportClosed("DNS error");
            },
            "DNS error" },
        { "failed inside Connect",
            [](TTalkWithServer& t) {
                // Here the transport fails before Connect returns, and no closing is reported
                // afterwards. The layer must take the reason from the failed call itself.
                t.CreateTransport = TFakeServerConnection::Factory([](TFakeServerConnection& f) {
                    f.FailConnect = true;
                    f.FailConnectMessage = "DNS error";
                });
                t.Connect();
            },
            "DNS error" },
        { "HTTP tunnel that cannot start",
            [](TTalkWithServer& t) {
                // The one case with a real transport. It rejects the scheme of the URL while
                // starting, so no network is needed.
                t.CreateTransport = MakeTransport;
                t.Settings.UseHttpTunnel = true;
                t.Settings.HttpTunnelUrl = "ftp://127.0.0.1/tunnel";
                t.Connect();
            },
            "THttpTunnel.Connect, Exception, The tunnel URL is not an http or https URL, 0, " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTalkWithServer t;
        t.CreateTransport = TFakeServerConnection::Factory();
        t.Settings.ServerAddress = "alerts.example";
        TCallLog log;
        // Queued before the case acts, so each way of ending has a pending request to answer.
        t.SendMessage(MakeMessage("command", "login"), false, log.Callback());
        c.Act(t);
        EXPECT_EQ(t.ErrorMessage(), c.Expected);
        // A layer that has not tried or is still trying keeps its request waiting, so an answer is
        // due only in the cases that end closed.
        if (t.State() == TalkState::Closed) {
            ASSERT_EQ(log.Calls().size(), 1u);
            EXPECT_FALSE(log.Calls()[0].Success);
        }
    }
}

TEST_F(TalkWithServerTest, ServerAddressGivesHostAndPort)
{
    // The address is cut at the first colon and everything behind it is the port, kept as text:
    // a.example:1:2 gives port 1:2. Without a colon the port is 8888.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases {
        { "alerts.example:9339", "alerts.example", "9339" },
        { "alerts.example", "alerts.example", "8888" },
        { "a.example:1:2", "a.example", "1:2" },
    };
    for (const auto& [address, host, port] : cases) {
        TTalkWithServer t;
        t.CreateTransport = TFakeServerConnection::Factory();
        t.Settings.ServerAddress = address;
        t.Connect();
        TFakeServerConnection* fake = TFakeServerConnection::Latest();
        ASSERT_NE(fake, nullptr);
        EXPECT_EQ(fake->Host(), host) << address;
        EXPECT_EQ(fake->Port(), port) << address;
        EXPECT_EQ(fake->ConnectCount(), 1);
    }
}

TEST_F(TalkWithServerTest, TransportSettingsAndDiagnosticsAreWired)
{
    talk->Settings.SocksLevel = 5;
    talk->Settings.SocksServer = "socks.example";
    talk->Settings.SocksPort = 1080;
    talk->Settings.SocksUsercode = "user";
    talk->Settings.SocksPassword = "pw";
    talk->Settings.Proxy = "proxy.example";
    talk->Settings.ProxyPort = 3128;
    talk->Settings.RequestTimeout = 30000;
    std::vector<std::string> debug;
    talk->OnDebugMessage = [&](const std::string& text) { debug.push_back(text); };
    TFakeServerConnection* fake = Connect();
    EXPECT_EQ(fake->Settings.SocksServer, "socks.example");
    EXPECT_EQ(fake->Settings.SocksPort, 1080);
    EXPECT_EQ(fake->Settings.SocksLevel, 5);
    EXPECT_EQ(fake->Settings.SocksUsercode, "user");
    EXPECT_EQ(fake->Settings.SocksPassword, "pw");
    EXPECT_EQ(fake->Settings.Proxy, "proxy.example");
    EXPECT_EQ(fake->Settings.ProxyPort, 3128);
    EXPECT_EQ(fake->Settings.RequestTimeout, 30000);
    fake->ReportDebugMessage("socket state 3");
    EXPECT_EQ(debug, std::vector<std::string> { "socket state 3" });
    // A layer serves one connection. A second Connect on the same object is a programming error
    // and raises, whatever became of the first.
    EXPECT_THROW(talk->Connect(), EAssertionFailed);

    TTalkWithServer direct;
    direct.CreateTransport = TFakeServerConnection::Factory();
    // With level 3 the SOCKS server is not passed on and the level arrives as 0, whereas level 5
    // above goes through with all its fields. The proxy does not depend on the level.
    direct.Settings.SocksLevel = 3;
    direct.Settings.SocksServer = "socks.example";
    direct.Settings.Proxy = "proxy.example";
    direct.Connect();
    EXPECT_TRUE(TFakeServerConnection::Latest()->Settings.SocksServer.empty());
    EXPECT_EQ(TFakeServerConnection::Latest()->Settings.SocksLevel, 0);
    EXPECT_EQ(TFakeServerConnection::Latest()->Settings.Proxy, "proxy.example");
}

TEST_F(TalkWithServerTest, RequestTimeoutOfZeroOrLessReachesTheTransportAsTheDefault)
{
    struct TCase {
        int Set;
        int Handed;
    };
    // The border lies between 0 and 1: everything from 0 down to the smallest int becomes 30000,
    // while 1 is passed on as it is and not raised to some minimum.
    for (const TCase& c : { TCase { 0, 30000 }, TCase { -1, 30000 },
             TCase { std::numeric_limits<int>::min(), 30000 }, TCase { 1, 1 }, TCase { 45000, 45000 } }) {
        SCOPED_TRACE(c.Set);
        TTalkWithServer layer;
        layer.CreateTransport = TFakeServerConnection::Factory();
        layer.Settings.RequestTimeout = c.Set;
        layer.Connect();
        EXPECT_EQ(TFakeServerConnection::Latest()->Settings.RequestTimeout, c.Handed);
    }
}

TEST_F(TalkWithServerTest, InvalidServerDataClosesTheConnection)
{
    // Addressed to id 1, which the request named first gets in each new layer below.
    const std::string goodFrames = ServerFramesBytes({ { 1, "before" } });
    struct TCase {
        const char* Name;
        std::function<std::string()> Stream;
        std::string Message; // the start of the expected ErrorMessage
        // Whether a good frame comes ahead of the fault. If so, it must still be delivered, and
        // the first request succeeds even though the connection then breaks.
        bool FrameBeforeFault;
    };
    const std::vector<TCase> cases {
        { "foreign bytes", [] { return std::string("abc"); }, "Invalid data from server: data error", false },
        { "corrupt block after good frames",
            [&] {
                TWireDeflater d;
                // The flush before it ends on a whole byte, so the first 0xff begins a new block.
                // Its low three bits are all set, which means a last block of the reserved type 3,
                // and inflating must fail.
                return d.Deflate(goodFrames) + "\xff\xff\xff\xff";
            },
            "Invalid data from server: data error", true },
        { "negative body length",
            [&] {
                TWireDeflater d;
                return d.Deflate(goodFrames + LittleEndian32(1) + LittleEndian32(-1));
            },
            "Invalid data from server: Response frame 1 announces -1 body bytes", true },
        { "body length past the cap",
            [&] {
                TWireDeflater d;
                // The cap is 16777216 bytes, so this is the smallest length refused. No body
                // follows the header: the layer must judge by the announced length, before it
                // waits for or stores anything.
                return d.Deflate(goodFrames + LittleEndian32(1)
                    + LittleEndian32(TTalkWithServer::MaxResponseFrameSize + 1));
            },
            "Invalid data from server: Response frame 1 announces 16777217 body bytes", true },
        { "bytes after the end of the stream",
            [&] {
                TWireDeflater d;
                return d.Finish(goodFrames) + "x";
            },
            "Invalid data from server: unexpected data after the end", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        DebugLogRecorder debugLog;
        TTalkWithServer t;
        t.CreateTransport = TFakeServerConnection::Factory();
        t.Connect();
        TFakeServerConnection* fake = TFakeServerConnection::Latest();
        fake->ReportConnected();
        TCallLog first;
        TCallLog keep;
        t.SendMessage(MakeMessage("command", "first"), false, first.Callback());
        t.SendMessage(MakeMessage("command", "listen"), true, keep.Callback());
        std::string errorAtDisconnect;
        // Reads the reason from inside the handler, as an owner would, so the layer must have set
        // it before it tells of the disconnect.
        t.OnDisconnected = [&] { errorAtDisconnect = t.ErrorMessage(); };

        fake->Deliver(c.Stream());
        EXPECT_EQ(t.State(), TalkState::Closed);
        // After a fault the layer itself closes the transport, and does so once.
        EXPECT_EQ(fake->CloseCount(), 1);
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix. The decoder may add details after it.
        EXPECT_EQ(errorAtDisconnect.rfind(c.Message, 0), 0u) << errorAtDisconnect;
        EXPECT_EQ(t.ErrorMessage(), errorAtDisconnect);
        ASSERT_EQ(first.Calls().size(), 1u);
        EXPECT_EQ(first.Calls()[0].Success, c.FrameBeforeFault);
        EXPECT_EQ(first.Calls()[0].Response, c.FrameBeforeFault ? "before" : "");
        ASSERT_EQ(keep.Calls().size(), 1u);
        EXPECT_FALSE(keep.Calls()[0].Success);
        ASSERT_EQ(debugLog.Lines().size(), 1u);
        const std::string& line = debugLog.Lines()[0];
        // The log holds the bare error, without the words that ErrorMessage puts in front of it.
        EXPECT_NE(line.find("Message=" + c.Message.substr(std::string("Invalid data from server: ").size())),
            std::string::npos)
            << line;
        EXPECT_NE(line.find(", Location=TalkWithServer, TTalkWithServer.ServerConnectionDataAvailable"),
            std::string::npos)
            << line;
        // Whatever comes later is ignored.
        TWireDeflater later;
        fake->Deliver(later.Deflate(ServerFrameBytes(2, "more")));
        EXPECT_EQ(debugLog.Lines().size(), 1u);
        // A closed layer still takes the data off the transport and throws it away, so it does not
        // pile up there.
        EXPECT_TRUE(fake->Unread().empty());
    }
}

TEST_F(TalkWithServerTest, LargeFramesAreDeliveredWholeWhileADecompressionBombStaysBounded)
{
    TFakeServerConnection* fake = ConnectUp();
    std::vector<std::size_t> sizes;
    std::size_t peak = 0;
    const auto listen = talk->SendMessage(MakeMessage("command", "listen"), true,
        [&](bool success, const std::string& body, const TMessageToServer&) {
            if (success)
                sizes.push_back(body.size());
            peak = std::max(peak, talk->UndeliveredResponseBytes());
        });
    // Four maximal frames of zeros: 64 MiB decoded from well under 1 MiB on the wire.
    const std::string body(static_cast<std::size_t>(TTalkWithServer::MaxResponseFrameSize), '\0');
    // The first four frames are compressed without a flush, so zlib may hold output back over the
    // frame borders. The tail uses the default flush, which pushes out everything before it;
    // without it the end of the stream might never be delivered.
    std::string bomb;
    for (int i = 0; i < 4; ++i)
        bomb += server.Deflate(ServerFrameBytes(listen.MessageId, body), Z_NO_FLUSH);
    bomb += server.Deflate(ServerFrameBytes(listen.MessageId, "tail"));
    ASSERT_LT(bomb.size(), 1u << 20);

    fake->Deliver(bomb);
    // So much decoding takes several turns of the event loop.
    ASSERT_TRUE(RunEventLoopUntil([&] { return sizes.size() == 5; }, 30000));
    EXPECT_EQ(sizes, (std::vector<std::size_t> { body.size(), body.size(), body.size(), body.size(), 4 }));
    EXPECT_EQ(talk->State(), TalkState::Connected);
    // At most one frame plus what one bounded slice of input can inflate to.
    EXPECT_LE(peak, body.size() + 8 * 1024 * 1024);
    EXPECT_EQ(talk->UndeliveredResponseBytes(), 0u);
    // The callback writes to peak even on an error answer. Closing here gives that answer while
    // the local still exists, and not from the fixture's destructor.
    fake->ReportClosed();
}

TEST_F(TalkWithServerTest, AFrameLargerThanOneTurnMayInflateArrivesOverSeveralTurns)
{
    TFakeServerConnection* fake = ConnectUp();
    int turns = 0;
    std::vector<std::size_t> sizes;
    const auto listen = talk->SendMessage(MakeMessage("command", "listen"), true,
        [&](bool success, const std::string& body, const TMessageToServer&) {
            if (success)
                sizes.push_back(body.size());
        });
    // A maximal frame of zeros: 16 MiB from about 16 KiB on the wire.
    const std::size_t size = static_cast<std::size_t>(TTalkWithServer::MaxResponseFrameSize);
    fake->Deliver(server.Deflate(ServerFrameBytes(listen.MessageId, std::string(size, '\0'))));
    EXPECT_TRUE(sizes.empty()) << "the whole frame was inflated in one turn";
    // One turn must stop early even when a few bytes of input inflate to a lot: less than 8 of the
    // 16 MiB may be decoded when Deliver returns.
    EXPECT_LT(talk->UndeliveredResponseBytes(), size / 2);
    // Each pass handles the events posted so far, and a continuation posted while decoding waits
    // for the next one, so passes count turns. The limit of 1000 ends the loop if the frame never
    // arrives.
    while (sizes.empty() && turns < 1000) {
        QCoreApplication::sendPostedEvents();
        ++turns;
    }
    EXPECT_EQ(sizes, std::vector<std::size_t> { size });
    EXPECT_GT(turns, 1);
}

TEST_F(TalkWithServerTest, AFrameNobodyWaitsForIsDroppedAsItIsInflated)
{
    // Half of a maximal frame, for a request whose callback was cancelled and for an id never used.
    const std::string body(static_cast<std::size_t>(TTalkWithServer::MaxResponseFrameSize), '\0');
    TCallLog log;
    // For id 1 the slot is given back as soon as its answer is recognised, although only half of
    // the frame has come. An answer to id 99 says nothing about slot 1, which stays taken because
    // its own answer is still due.
    for (const std::int32_t id : { 1, 99 }) {
        SCOPED_TRACE(id);
        // A new layer for each round, so the request gets id 1 again and the decoder starts a new
        // stream.
        talk = std::make_unique<TTalkWithServer>();
        talk->CreateTransport = TFakeServerConnection::Factory();
        const auto cancelled = talk->SendMessage(MakeMessage("command", "ping"), false, log.Callback());
        ASSERT_EQ(cancelled.MessageId, 1);
        talk->CancelCallback(cancelled);
        TFakeServerConnection* fake = ConnectUp();
        TWireDeflater stream;
        const std::string wire = stream.Deflate(ServerFrameBytes(id, body));
        fake->Deliver(wire.substr(0, wire.size() / 2));
        // No callback will ever tell that decoding is done, so the event loop is simply turned
        // often enough to use up the input.
        for (int turn = 0; turn < 1000; ++turn)
            QCoreApplication::sendPostedEvents();
        // Half the frame is about 8 MiB. Keeping it until it was complete would go far past this
        // limit of 1 MiB.
        EXPECT_LT(talk->UndeliveredResponseBytes(), 1u << 20) << "the frame is held while it arrives";
        // The cancelled request's slot is free again, as after any answer.
        EXPECT_EQ(talk->PendingRequests()[0].Message.empty(), id == cancelled.MessageId);
    }
    // A cancelled callback stays silent for good, also when its layer is destroyed at the start of
    // the next round.
    EXPECT_TRUE(log.Calls().empty());
}

TEST_F(TalkWithServerTest, ALongFloodLetsTheEventLoopRunAndStillArrivesInOrderOnce)
{
    TFakeServerConnection* fake = ConnectUp();
    std::vector<std::string> bodies;
    int ticksWhileIncomplete = 0;
    constexpr int FrameCount = 2000;
    constexpr std::size_t Noise = 500;
    // Each alert costs its owner a little time, so the whole flood takes far
    // longer than one turn may, however fast the machine.
    const auto listen = talk->SendMessage(MakeMessage("command", "listen"), true,
        [&](bool success, const std::string& body, const TMessageToServer&) {
            if (success)
                bodies.push_back(body);
            SpendALittleTime();
        });
    std::string frames;
    // The noise is the same in every body, and the number behind it tells them apart and proves
    // their order.
    for (int i = 0; i < FrameCount; ++i)
        frames += ServerFrameBytes(listen.MessageId, RandomBytes(Noise) + std::to_string(i));
    const std::string stream = server.Deflate(frames);
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (bodies.size() < FrameCount)
            ++ticksWhileIncomplete;
    });
    // An interval of 0 fires whenever the event loop gets a turn, so ticks before the last alert
    // show that decoding gives way to other work.
    ticker.start(0);

    fake->Deliver(stream);
    // Deliver must return with part of the flood still undecoded. Working through all of it here
    // would block the caller for at least 100 ms.
    EXPECT_LT(bodies.size(), static_cast<std::size_t>(FrameCount));
    ASSERT_TRUE(RunEventLoopUntil([&] { return bodies.size() >= FrameCount; }, 60000));
    // The wait ends at the last expected alert. A little more running gives surplus deliveries the
    // chance to show up in the exact count below.
    RunEventLoopFor(20);
    EXPECT_GT(ticksWhileIncomplete, 0);
    ASSERT_EQ(bodies.size(), static_cast<std::size_t>(FrameCount));
    for (int i = 0; i < FrameCount; ++i)
        ASSERT_EQ(bodies[static_cast<std::size_t>(i)].substr(Noise), std::to_string(i)) << i;

    // Input still waiting when the server closes is delivered before the closing.
    bodies.clear();
    fake->Deliver(server.Deflate(frames));
    // Reported while most alerts are still undecoded. The layer must remember the closing and
    // carry it out when the input is used up.
    fake->ReportClosed();
    ASSERT_TRUE(RunEventLoopUntil([&] { return talk->State() == TalkState::Closed; }, 60000));
    EXPECT_EQ(bodies.size(), static_cast<std::size_t>(FrameCount));
}

TEST_F(TalkWithServerTest, ABacklogPastItsBoundLeavesFurtherInputWithTheTransportUntilDecoded)
{
    TFakeServerConnection* fake = ConnectUp();
    constexpr int FrameCount = NoiseFrames;
    std::vector<std::string> bodies;
    std::string second;
    std::string unreadWhileBehind;
    bool closeWhileBehind = false;
    const auto listen = talk->SendMessage(MakeMessage("command", "listen"), true,
        [&](bool success, const std::string& body, const TMessageToServer&) {
            if (!success)
                return;
            // The number in front of the colon identifies the frame; the noise behind it is
            // dropped.
            bodies.push_back(body.substr(0, body.find(':')));
            // More arrives while the first stream is hardly begun.
            if (bodies.size() == 1) {
                fake->Deliver(second);
                // Taken inside the callback, because later turns fetch the input and nothing of
                // this state is left when the test could look again.
                unreadWhileBehind = fake->Unread();
                if (closeWhileBehind)
                    fake->ReportClosed();
            }
        });
    const auto stream = [&](int first) { return NoiseStream(listen.MessageId, first); };
    // A failed ASSERT leaves only this lambda, not the test, and needs it to return nothing.
    const auto expectAllInOrder = [&](int count) {
        ASSERT_EQ(bodies.size(), static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(bodies[static_cast<std::size_t>(i)], std::to_string(i));
    };

    const std::string first = stream(0);
    // Must be made after the first stream, whose compressed bytes it continues, and before that
    // one is delivered, since its first alert already sends this one on.
    second = stream(FrameCount);
    ASSERT_GT(first.size(), std::size_t { 1 } << 20);
    fake->Deliver(first);
    // The layer already holds more undecoded input than its bound, so it leaves the new data where
    // it is, whole. This is what keeps its own memory limited when the server is faster than the
    // owner.
    EXPECT_EQ(unreadWhileBehind, second);
    ASSERT_TRUE(RunEventLoopUntil([&] { return bodies.size() >= 2 * FrameCount; }, 60000));
    expectAllInOrder(2 * FrameCount);
    EXPECT_TRUE(fake->Unread().empty());

    // A server that closes while its input waits with the transport: all of it
    // is delivered before the closing.
    bodies.clear();
    // With the list cleared, the next alert is the first again and repeats the nested delivery,
    // this time followed by the server's closing.
    closeWhileBehind = true;
    const std::string again = stream(0);
    second = stream(FrameCount);
    fake->Deliver(again);
    EXPECT_EQ(unreadWhileBehind, second);
    ASSERT_TRUE(RunEventLoopUntil([&] { return talk->State() == TalkState::Closed; }, 60000));
    expectAllInOrder(2 * FrameCount);
}

TEST_F(TalkWithServerTest, CallbacksMayChangeTheTableWhileItIsWorkedThrough)
{
    TFakeServerConnection* fake = ConnectUp();
    TCallLog cancelled;
    TCallLog added;
    TCallLog keep;
    std::vector<std::string> responses;
    TRequestHandle victim;
    const auto listen = talk->SendMessage(MakeMessage("command", "listen"), true,
        [&](bool success, const std::string& body, const TMessageToServer&) {
            responses.push_back(success ? body : "error");
            if (body == "a1") {
                // The victim's answer comes right behind a1 in the same read. Its slot stays
                // reserved after the cancelling, so none of the 20 new requests gets its id and
                // receives that answer by mistake.
                talk->CancelCallback(victim);
                // Enough new requests to make the table grow under the caller.
                for (int i = 0; i < 20; ++i)
                    talk->SendMessage(MakeMessage("command", "more", "i", i), false, added.Callback());
            }
        });
    victim = talk->SendMessage(MakeMessage("command", "victim"), false, cancelled.Callback());
    fake->Deliver(server.Deflate(ServerFramesBytes(
        { { listen.MessageId, "a1" }, { victim.MessageId, "v" }, { listen.MessageId, "a2" }, { 9, "m" } })));
    // The second answer still reaches the listening callback, although the table has grown and may
    // have moved in memory while that callback was running.
    EXPECT_EQ(responses, (std::vector<std::string> { "a1", "a2" }));
    EXPECT_TRUE(cancelled.Calls().empty());
    ASSERT_EQ(added.Calls().size(), 1u); // the request that took id 9
    EXPECT_EQ(added.Calls()[0].Response, "m");

    // While the table is answered with errors, one callback cancels a later slot's request.
    TCallLog secondLog;
    const TRequestHandle second
        = talk->SendMessage(MakeMessage("command", "second"), false, secondLog.Callback());
    const TRequestHandle canceller = talk->SendMessage(
        MakeMessage("command", "canceller"), false, [&](bool, const std::string&, const TMessageToServer&) {
            talk->CancelCallback(second);
            talk->SendMessage(MakeMessage("command", "after"), false, keep.Callback());
        });
    // The case depends on this order: errors go out from the lowest slot upwards, so the canceller
    // runs while the later slot is still waiting.
    ASSERT_LT(canceller.MessageId, second.MessageId);
    ASSERT_LT(talk->PendingRequests().size(), 64u);
    fake->ReportClosed();
    // One of the 20 had its answer above and the other 19 get their error now.
    EXPECT_EQ(added.Calls().size(), 20u);
    EXPECT_EQ(responses.back(), "error");
    // The request made during the closing must not be lost in a table that is being emptied: it
    // gets its error answer too, exactly once.
    ASSERT_EQ(keep.Calls().size(), 1u);
    EXPECT_FALSE(keep.Calls()[0].Success);
    EXPECT_TRUE(secondLog.Calls().empty());
    EXPECT_TRUE(talk->PendingRequests().empty());
}

TEST_F(TalkWithServerTest, ErrorsRaisedByCallbacksAreLoggedAndProcessingGoesOn)
{
    DebugLogRecorder debugLog;
    TFakeServerConnection* fake = ConnectUp();
    TCallLog log;
    auto thrower = [](bool, const std::string&, const TMessageToServer&) { throw Exception("boom"); };
    // The request carries a password so that the log line for its failing callback can be checked:
    // the pair is listed, but with an empty value.
    const auto bad = talk->SendMessage(MakeMessage("command", "login", "password", "secret"), false, thrower);
    const auto good = talk->SendMessage(MakeMessage("command", "ping"), false, log.Callback());
    talk->SendMessage(MakeMessage("command", "pending"), false, thrower);
    fake->Deliver(server.Deflate(ServerFramesBytes({ { bad.MessageId, "x" }, { good.MessageId, "pong" } })));
    ASSERT_EQ(log.Calls().size(), 1u);
    EXPECT_EQ(log.Calls()[0].Response, "pong");
    fake->ReportClosed();
    EXPECT_EQ(debugLog.Lines(),
        (std::vector<std::string> {
            "Class=Exception, Message=boom, Location=TTalkWithServer.SendGoodResponse, "
            "(\"command\" --> \"login\", \"password\" --> \"\")",
            "Class=Exception, Message=boom, Location=TTalkWithServer.SendErrorResponse, "
            "(\"command\" --> \"pending\")" }));
}

TEST_F(TalkWithServerTest, DestroyingAnswersPendingRequestsAndClosesTheTransport)
{
    TFakeServerConnection* fake = ConnectUp();
    int transportClosings = 0;
    // Counts the closing and passes it on. The layer's own handler is saved in the capture before
    // it is replaced; without the call to it the layer would never learn that its transport has
    // ended.
    fake->OnSessionClosed = [&, previous = fake->OnSessionClosed](TGenericServerConnection* sender) {
        ++transportClosings;
        previous(sender);
    };
    int disconnects = 0;
    talk->OnDisconnected = [&] { ++disconnects; };
    TCallLog log;
    talk->SendMessage(MakeMessage("command", "listen"), true, log.Callback());
    const int before = static_cast<int>(TFakeServerConnection::Instances().size());
    // Destroys the transport as well, so fake must not be used from here on. The last check
    // confirms it by one instance fewer.
    talk.reset();
    ASSERT_EQ(log.Calls().size(), 1u);
    EXPECT_FALSE(log.Calls()[0].Success);
    EXPECT_EQ(transportClosings, 1);
    // Once when the object closes, once more when the open transport reports its end.
    EXPECT_EQ(disconnects, 2);
    EXPECT_EQ(static_cast<int>(TFakeServerConnection::Instances().size()), before - 1);
}

// The server's closing when more of its input waits than one turn may decode.

TEST_F(TalkWithServerTest, InputWaitingAtTheServersCloseIsDecodedInBoundedTurnsBeforeTheClosing)
{
    TFakeServerConnection* fake = ConnectUp();
    // Two streams, the first alone past the bound of undecoded input.
    constexpr int FrameCount = NoiseFrames;
    std::vector<std::string> bodies;
    // Tells whether the error answer came behind all 1200 alerts. It stays false if the request
    // was failed early or never.
    bool failedAfterTheLast = false;
    std::string second;
    bool disconnected = false;
    talk->OnDisconnected = [&] { disconnected = true; };
    const auto listen = talk->SendMessage(MakeMessage("command", "listen"), true,
        [&](bool success, const std::string& body, const TMessageToServer&) {
            if (!success) {
                failedAfterTheLast = bodies.size() == 2 * FrameCount;
                return;
            }
            // The owner must not hear of the disconnect while there are still alerts to come.
            EXPECT_FALSE(disconnected);
            bodies.push_back(body.substr(0, body.find(':')));
            // Each alert costs its owner a little time, so the whole backlog
            // takes far longer than one turn may, however fast the machine.
            SpendALittleTime();
            // The rest stays with the transport, and the server closes.
            if (bodies.size() == 1) {
                fake->Deliver(second);
                fake->ReportClosed();
            }
        });
    // The entries of a braced list are evaluated from left to right, so the two streams are
    // compressed in the order in which they are delivered.
    const std::string streams[2]
        = { NoiseStream(listen.MessageId, 0), NoiseStream(listen.MessageId, FrameCount) };
    second = streams[1];
    ASSERT_GT(streams[0].size(), std::size_t { 1 } << 20);
    int ticksWhileDecoding = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (!disconnected)
            ++ticksWhileDecoding;
    });
    ticker.start(0);

    fake->Deliver(streams[0]);
    // The server's closing was already reported inside the first callback, yet the layer still
    // counts as connected while it has input to decode.
    EXPECT_EQ(talk->State(), TalkState::Connected);
    ASSERT_TRUE(RunEventLoopUntil([&] { return talk->State() == TalkState::Closed; }, 60000));
    EXPECT_GT(ticksWhileDecoding, 0);
    ASSERT_EQ(bodies.size(), static_cast<std::size_t>(2 * FrameCount));
    for (int i = 0; i < 2 * FrameCount; ++i)
        ASSERT_EQ(bodies[static_cast<std::size_t>(i)], std::to_string(i));
    EXPECT_TRUE(failedAfterTheLast);
    // Finishing the backlog late does not change the reason: it is still the server's plain
    // closing and not an error in the data.
    EXPECT_EQ(talk->ErrorMessage(), "Unexpected disconnect from server.");
}

TEST_F(TalkWithServerTest, UndecodableInputAfterTheServersCloseEndsTheConnectionOnce)
{
    TFakeServerConnection* fake = ConnectUp();
    DebugLogRecorder debugLog;
    int disconnects = 0;
    talk->OnDisconnected = [&] { ++disconnects; };
    std::vector<std::string> bodies;
    const auto listen = talk->SendMessage(MakeMessage("command", "listen"), true,
        [&](bool success, const std::string& body, const TMessageToServer&) {
            if (success)
                bodies.push_back(body);
            SpendALittleTime();
        });
    std::string frames;
    for (int i = 0; i < 2000; ++i)
        frames += ServerFrameBytes(listen.MessageId, std::to_string(i));
    // The flush ends on a whole byte, so the letter n, 0x6E, starts a block. Its bits 1 and 2 are
    // both set, the reserved block type, so inflating fails right behind the 2000 good frames.
    fake->Deliver(server.Deflate(frames) + "not a deflate block");
    // The connection now has two reasons to end, the closing that waits and the fault that
    // decoding has yet to reach. The fault is met first and gives the message, and the closing
    // must not report a second disconnect.
    fake->ReportClosed();
    ASSERT_TRUE(RunEventLoopUntil([&] { return talk->State() == TalkState::Closed; }, 60000));
    RunEventLoopFor(20);
    EXPECT_EQ(bodies.size(), 2000u);
    EXPECT_EQ(disconnects, 1);
    EXPECT_EQ(talk->ErrorMessage().rfind("Invalid data from server: ", 0), 0u) << talk->ErrorMessage();
}

TEST(MakeMessage, EveryValueKindBecomesItsText)
{
    const std::string bytes("a\0b", 3);
    const char* const text = "text";
    // The smallest int is written as a subtraction because 2147483648 alone does not fit an int.
    // The value for l is 2 to the power of 53 plus 1, which a double cannot hold, so it would
    // change if integers took that way. Currency counts ten-thousandths: 125000 units are 12.5,
    // and 30000 give 3 without trailing zeros.
    const TMessageToServer message = MakeMessage("s", bytes, "p", text, "c", 'x', "i", -2147483647 - 1, "l",
        std::int64_t { 9007199254740993 }, "t", true, "f", false, "d", 0.1, "big", 1234567.25, "exp", 1e20,
        "third", 1.0 / 3, "cur1", TCurrency::FromUnits(125000), "cur2", TCurrency::FromUnits(-1), "cur3",
        TCurrency::FromUnits(30000), "v", QVariant(42));
    const TMessageToServer expected { { "s", bytes }, { "p", "text" }, { "c", "x" }, { "i", "-2147483648" },
        { "l", "9007199254740993" }, { "t", "1" }, { "f", "0" }, { "d", "0.1" }, { "big", "1234567.25" },
        { "exp", "1E+20" }, { "third", "0.333333333333333" }, { "cur1", "12.5" }, { "cur2", "-0.0001" },
        { "cur3", "3" }, { "v", "42" } };
    EXPECT_EQ(message, expected);
    // Arguments are taken as pairs of key and value, so an odd number of them leaves a key without
    // a value. That is refused when the call runs.
    EXPECT_THROW(MakeMessage("odd"), EAssertionFailed);
    EXPECT_THROW(MakeMessage("a", 1, "b"), EAssertionFailed);
}

TEST(MakeMessage, DecimalsFollowTheUsersLocale)
{
    // A default-constructed QLocale copies the current default. That default belongs to the whole
    // process, so it is put back before the results are compared and later tests see their usual
    // decimal point.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const TMessageToServer message = MakeMessage("d", 1234.5, "c", TCurrency::FromUnits(1234500));
    QLocale::setDefault(saved);
    // Only the decimal sign follows the locale: 1234.5 becomes 1234,5 with no separator for the
    // thousands.
    EXPECT_EQ(message, (TMessageToServer { { "d", "1234,5" }, { "c", "123,45" } }));
}

TEST(MakeMessage, FieldLengthsBeyondTheWiresSignedThirtyTwoBitsAreRefused)
{
    using TalkWithServerDetail::FieldLength;
    constexpr auto largest = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    // Zero is a valid length, as values may be empty, and so is the largest signed value,
    // 2147483647. The first one refused is 2147483648.
    EXPECT_EQ(FieldLength(0), 0);
    EXPECT_EQ(FieldLength(largest), std::numeric_limits<std::int32_t>::max());
    EXPECT_THROW(FieldLength(largest + 1), EAssertionFailed); // would go out as a negative length
    // The value exists only where sizes are wider than 32 bits. It is tested separately because
    // its low 32 bits are all zero, so a check made after narrowing would let it pass.
    if constexpr (sizeof(std::size_t) > 4) {
        EXPECT_THROW(FieldLength(std::size_t { 1 } << 32), EAssertionFailed); // would go out as 0
    }
}

TEST(DescribeMessage, ListsPairsAndHidesThePassword)
{
    EXPECT_EQ(DescribeMessage(MakeMessage("command", "ping", "response", "1")),
        "(\"command\" --> \"ping\", \"response\" --> \"1\")");
    // The password's value is blanked while its key stays, so a log still shows that one was sent.
    // The other pairs keep their values and their order.
    EXPECT_EQ(DescribeMessage(MakeMessage("command", "login", "password", "hunter2", "username", "joe")),
        "(\"command\" --> \"login\", \"password\" --> \"\", \"username\" --> \"joe\")");
    EXPECT_EQ(DescribeMessage({}), "()");
}
