// The HTTP tunnel against a small HTTP server on loopback: the download's
// header lines, streaming, numbered uploads, retries, time-outs and closing.
#include "Errors.h"
#include "EventLoop.h"
#include "HttpTunnels.h"
#include "LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {
// One decoded POST, with its raw body kept so that a repeat can be compared byte for byte.
// Sequence starts at -1, so a number that was never set cannot pass for upload 0.
struct TUpload {
    std::int64_t Sequence = -1;
    std::string Bytes;
    QByteArray Body;
};

// The handlers only count and collect; a test runs the event loop until a counter or the server's
// request list reaches the expected state, then checks the rest. Server and tunnel share that one
// loop, so nothing moves between them while a test is not running it.
class HttpTunnelTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_server.Listen()); }

    // Builds the tunnel without connecting it, so a test can still change Settings or replace
    // handlers. An earlier tunnel is destroyed by the assignment, and its closing still reaches
    // the counters.
    void Make(const std::string& url)
    {
        m_tunnel = std::make_unique<THttpTunnel>(url);
        // Long enough that only the tests about the time-out ever meet it.
        m_tunnel->Settings.RequestTimeout = 20000;
        m_tunnel->OnSessionConnected = [this](TGenericServerConnection*) { ++m_connected; };
        m_tunnel->OnDataAvailable = [this](TGenericServerConnection* sender) { m_received += sender->ReadData(); };
        // The copy separates bytes delivered before the closing from bytes that came after it.
        m_tunnel->OnSessionClosed = [this](TGenericServerConnection*) {
            ++m_closed;
            m_receivedAtClose = m_received;
        };
        m_tunnel->OnDebugMessage
            = [this](TGenericServerConnection*, const std::string& text) { m_debug.push_back(text); };
    }

    // Connects and waits for the GET; returns its index.
    int StartDownload()
    {
        if (!m_tunnel)
            Make(m_server.Url("/tunnel"));
        // Earlier tunnels of the same test may have left GETs behind. The old count is also the
        // zero-based place of the new one: with two GETs recorded, the wait is for a third, found
        // as IndexOf("GET", 2).
        const int before = m_server.Count("GET");
        EXPECT_TRUE(m_tunnel->Connect());
        EXPECT_TRUE(RunEventLoopUntil([&] { return m_server.Count("GET") > before; }));
        return m_server.IndexOf("GET", before);
    }

    // A connected tunnel whose uploads go to /up; returns the GET's index.
    int Open()
    {
        // The wait below is for exactly one connection, so a test that opens a second tunnel must
        // set m_connected back to 0 first.
        const int get = StartDownload();
        m_server.Write(get, "tunnel\r\n" + QByteArray::fromStdString(m_server.Url("/up")) + "\r\n");
        EXPECT_TRUE(RunEventLoopUntil([&] { return m_connected == 1; }));
        return get;
    }

    // Gives the POSTs in the order the server recorded them, repeats of a failed upload included.
    // The check is an EXPECT because a fatal ASSERT cannot be used in a function that returns a
    // value.
    std::vector<TUpload> Uploads() const
    {
        std::vector<TUpload> uploads;
        for (const auto& request : m_server.Requests()) {
            if (request.Method != "POST")
                continue;
            TUpload upload;
            upload.Body = request.Body;
            EXPECT_TRUE(ParseTunnelUpload(request.Body, upload.Sequence, upload.Bytes)) << request.Body.constData();
            uploads.push_back(upload);
        }
        return uploads;
    }

    TLoopbackHttpServer m_server;
    int m_connected = 0;
    int m_closed = 0;
    std::string m_received;
    std::string m_receivedAtClose;
    std::vector<std::string> m_debug;
    // Last, so it goes first: its closing reports into the fields above.
    std::unique_ptr<THttpTunnel> m_tunnel;
};

TEST(TunnelHeaderTest, TwoLinesNameAnAcceptableUploadUrl)
{
    using R = TTunnelHeader::TResult;
    const QUrl base(QStringLiteral("https://gate.example/app/tunnel?x=1"));
    struct TCase {
        QByteArray Received;
        R Result;
        QString Url;
        qsizetype Length;
    };
    // The length counts both lines with their ends and nothing after them: 7 for "first", 22 for
    // the URL and 2 for its line end make 31, without "stream". A URL is judged only once its line
    // is complete, so the foreign http URLs at the top are still Incomplete. At the limit, 3 +
    // (MaxTunnelHeaderSize - 5) + 2 bytes just fit, and one more is refused.
    const std::vector<TCase> cases {
        { "", R::Incomplete, {}, 0 },
        { "first\r\nhttp://up.example/p", R::Incomplete, {}, 0 },
        { "first\r\nhttp://up.example/p\r", R::Incomplete, {}, 0 },
        { "first\r\nhttps://gate.example/p\r\nstream", R::Complete, QStringLiteral("https://gate.example/p"),
            31 },
        { "\r\n/post/7\r\n", R::Complete, QStringLiteral("https://gate.example/post/7"), 11 },
        { "x\r\nup\r\n", R::Complete, QStringLiteral("https://gate.example/app/up"), 7 },
        { "x\r\n\r\n", R::Invalid, {}, 0 },
        { "x\r\nhttp://up.example/\tp\r\n", R::Invalid, {}, 0 },
        { "x\r\nhttp://up.example/\x7Fp\r\n", R::Invalid, {}, 0 },
        { "x\r\nftp://up.example/p\r\n", R::Invalid, {}, 0 },
        { "x\r\njavascript:alert(1)\r\n", R::Invalid, {}, 0 },
        { "x\r\nhttp:///nohost\r\n", R::Invalid, {}, 0 },
        { "<html>\r\n<body>Proxy error</body>\r\n", R::Invalid, {}, 0 },
        { QByteArray(MaxTunnelHeaderSize, 'x'), R::Incomplete, {}, 0 },
        { QByteArray(MaxTunnelHeaderSize + 1, 'x'), R::Invalid, {}, 0 },
        { "x\r\n" + QByteArray(MaxTunnelHeaderSize - 5, 'a') + "\r\n", R::Complete,
            QStringLiteral("https://gate.example/app/") + QString(MaxTunnelHeaderSize - 5, QLatin1Char('a')),
            MaxTunnelHeaderSize },
        { "x\r\n" + QByteArray(MaxTunnelHeaderSize - 4, 'a') + "\r\n", R::Invalid, {}, 0 },
    };
    for (const TCase& c : cases) {
        // Some cases are as long as the header limit, so the trace shows only their start.
        SCOPED_TRACE(c.Received.left(60).toStdString());
        const TTunnelHeader header = ParseTunnelHeader(c.Received, base);
        EXPECT_EQ(header.Result, c.Result);
        if (c.Result == R::Complete) {
            EXPECT_EQ(header.UploadUrl.toString(), c.Url);
            EXPECT_EQ(header.Length, c.Length);
        }
        // An error text comes with an invalid header and with no other result.
        EXPECT_EQ(header.Error.empty(), c.Result != R::Invalid);
    }
}

TEST(TunnelHeaderTest, AnHttpsTunnelPostsOnlyToHttpsOnItsOwnHostAndPort)
{
    struct TCase {
        const char* Base;
        QByteArray UploadUrl;
        bool Accepted;
    };
    // Host and port are compared after normalizing: capitals and an explicit 443 still mean the
    // same place. http on port 443 matches in host and port but fails on its scheme, and a URL
    // starting with "//" keeps the scheme but changes the host.
    const std::vector<TCase> cases {
        { "https://gate.example/t", "https://gate.example/up", true },
        { "https://gate.example/t", "HTTPS://GATE.example:443/up", true },
        { "https://gate.example/t", "/up", true },
        { "https://gate.example/t", "http://gate.example/up", false },
        { "https://gate.example/t", "http://gate.example:443/up", false },
        { "https://gate.example/t", "https://other.example/up", false },
        { "https://gate.example/t", "https://gate.example.other/up", false },
        { "https://gate.example/t", "//other.example/up", false },
        { "https://gate.example/t", "https://gate.example:8443/up", false },
        { "https://gate.example:8443/t", "https://gate.example:8443/up", true },
        { "https://gate.example:8443/t", "https://gate.example/up", false },
        // Plain http protects nothing the header could give away.
        { "http://gate.example/t", "http://other.example:81/up", true },
        { "http://gate.example/t", "https://other.example/up", true },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Base) + " -> " + c.UploadUrl.toStdString());
        const TTunnelHeader header
            = ParseTunnelHeader("x\r\n" + c.UploadUrl + "\r\n", QUrl(QLatin1String(c.Base)));
        EXPECT_EQ(
            header.Result, c.Accepted ? TTunnelHeader::TResult::Complete : TTunnelHeader::TResult::Invalid);
        EXPECT_EQ(header.Error,
            c.Accepted ? "" : "the upload URL of an https tunnel is not https on the tunnel's host and port");
    }
}

TEST_F(HttpTunnelTest, HeaderLinesInOnePieceConnectAndReportTheRestAtOnce)
{
    const int get = StartDownload();
    // This handler replaces the counting one to check the order: the connection is reported before
    // any stream data, even when both came in one piece.
    m_tunnel->OnSessionConnected = [this](TGenericServerConnection*) {
        ++m_connected;
        EXPECT_TRUE(m_received.empty());
    };
    // The explicit length of 12 (6 + 1 + 5) keeps the zero byte and what follows it, which a plain
    // C string would cut off.
    m_server.Write(get, "x\r\n" + QByteArray::fromStdString(m_server.Url("/up")) + "\r\n" + QByteArray("stream\0bytes", 12));
    ASSERT_TRUE(RunEventLoopUntil([&] { return !m_received.empty(); }));
    EXPECT_EQ(m_connected, 1);
    EXPECT_EQ(m_received, std::string("stream\0bytes", 12));
    EXPECT_EQ(m_tunnel->TunnelState(), THttpTunnel::TTunnelState::Connected);
    EXPECT_EQ(m_tunnel->UploadUrl().toString().toStdString(), m_server.Url("/up"));
    // The download goes straight to the server: no cache, no compression on top of the stream's own.
    EXPECT_EQ(m_server.Header(get, "accept-encoding"), "identity");
}

TEST_F(HttpTunnelTest, HeaderLinesOverThreePiecesConnectOnlyAtTheSecondLineEnd)
{
    const int get = StartDownload();
    // The pieces split the first line, the URL and finally the CR from its LF, so a tunnel that
    // took a bare CR for the line end would connect too early.
    for (const QByteArray& piece : { QByteArray("fir"), QByteArray("st\r\n/relative/up"), QByteArray("load\r") }) {
        m_server.Write(get, piece);
        RunEventLoopFor(60);
        EXPECT_EQ(m_connected, 0) << piece.constData();
        // Header bytes must not come out as stream data while the header is incomplete.
        EXPECT_EQ(m_tunnel->ReadData(), "");
    }
    m_server.Write(get, "\n");
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_connected == 1; }));
    EXPECT_EQ(m_tunnel->UploadUrl().toString().toStdString(), m_server.Url("/relative/upload"));
    EXPECT_TRUE(m_received.empty());
}

TEST_F(HttpTunnelTest, DownloadArrivingOneByteAtATimeKeepsEveryByteInOrder)
{
    const int get = StartDownload();
    QByteArray stream;
    // 7 is odd, so the first 256 steps run through every byte value, zero, CR and LF included; the
    // values then repeat up to 600 bytes.
    for (int i = 0; i < 600; ++i)
        stream += static_cast<char>(i * 7 % 256);
    const QByteArray all = "x\r\n/up\r\n" + stream;
    for (const char byte : all) {
        m_server.Write(get, QByteArray(1, byte));
        // Gives each byte a turn of the event loop, so that the header and the stream do not leave
        // as one block.
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_received.size() >= static_cast<std::size_t>(stream.size()); }));
    EXPECT_EQ(m_received, stream.toStdString());
    EXPECT_EQ(m_connected, 1);
}

TEST_F(HttpTunnelTest, DownloadIsTakenFromTheConnectionOnlyAsReadDataAsks)
{
    const int get = Open();
    bool reading = false;
    // Until the flag is set, data events are ignored, so no bytes are taken from the tunnel except
    // by the explicit read below.
    m_tunnel->OnDataAvailable = [&](TGenericServerConnection* sender) {
        if (reading)
            m_received += sender->ReadData();
    };
    // More than the socket buffers of both ends can hold, so only a reader lets the server finish.
    QByteArray stream(16 * 1024 * 1024, '\0');
    // The pattern repeats every 1792 bytes (7 * 256). No power of two is a multiple of that, so a
    // lost buffer of such a size shifts the bytes after it and shows.
    for (qsizetype i = 0; i < stream.size(); ++i)
        stream[i] = static_cast<char>(i * 13 / 7);
    m_server.Write(get, stream);
    // Here the wait has to run out: if the server got rid of everything within the second, the
    // tunnel would be piling up a download that its reader had not asked for.
    EXPECT_FALSE(RunEventLoopUntil([&] { return m_server.Unsent(get) == 0; }, 1000))
        << "the download was read while nobody asked for it";
    const std::string first = m_tunnel->ReadData();
    EXPECT_GT(first.size(), 0u);
    // One read may return what the reply has buffered and what moves up behind it, but stays
    // within twice the read buffer size.
    EXPECT_LE(first.size(), 2 * static_cast<std::size_t>(THttpTunnel::DownloadReadBufferSize));

    m_received = first;
    // The bytes read by hand are already in place, so the handler appends after them. No further
    // read is made by hand: the rest arrives only if that first read leads to new data events.
    reading = true;
    ASSERT_TRUE(RunEventLoopUntil(
        [&] { return m_received.size() >= static_cast<std::size_t>(stream.size()); }, 30000));
    // A plain comparison keeps 16 MiB of bytes out of the failure message.
    EXPECT_TRUE(m_received == stream.toStdString());
    EXPECT_EQ(m_closed, 0);
}

TEST_F(HttpTunnelTest, HeaderLinesThatDoNotComeInTimeEndTheAttempt)
{
    struct TCase {
        const char* Name;
        std::function<void(int index)> Answer;
    };
    const std::vector<TCase> cases {
        { "no answer at all", [](int) {} },
        { "the first line only",
            [this](int index) {
                // A handler that takes over a request also has to start the answer itself before
                // writing to it.
                m_server.StartStream(index);
                m_server.Write(index, "x\r\n/up");
            } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        m_connected = m_closed = 0;
        // Returning true tells the server that the test deals with the request, even if it does
        // nothing; returning false leaves the request to the server's usual answer.
        m_server.OnRequest = [&](int index) {
            c.Answer(index);
            return true;
        };
        Make(m_server.Url("/tunnel"));
        // Set after Make and before StartDownload, because Connect is called in the latter.
        m_tunnel->Settings.RequestTimeout = 300;
        StartDownload();
        ASSERT_TRUE(RunEventLoopUntil([&] { return m_closed == 1; }));
        EXPECT_EQ(m_connected, 0);
        EXPECT_EQ(
            m_tunnel->ErrorMessage, "THttpTunnel: the tunnel's header lines did not come within 300 ms");
        // Destroying the tunnel here keeps anything it still reports out of the counters that the
        // next case sets to 0.
        m_tunnel.reset();
    }
}

// Covers cutting, numbering and the rule of one upload at a time. 13000 bytes are cut into 6000,
// 6000 and 1000, and text sent during the third upload has to wait for a fourth.
TEST_F(HttpTunnelTest, ThirteenThousandBytesLeaveAsThreeNumberedUploadsOneAtATime)
{
    Open();
    // Every upload is held until the test answers it.
    m_server.OnRequest = [this](int index) { return m_server.Requests()[static_cast<std::size_t>(index)].Method == "POST"; };
    std::string sent;
    for (int i = 0; i < 13000; ++i)
        sent += static_cast<char>(i % 251);
    m_tunnel->Send(sent);
    EXPECT_EQ(m_server.Count("POST"), 0) << "uploads start from the wake-up, never inside Send";

    for (int n = 1; n <= 3; ++n) {
        ASSERT_TRUE(RunEventLoopUntil([&] { return m_server.Count("POST") == n; }));
        // Time for a second upload to show up, if one were wrongly started before the first is
        // answered.
        RunEventLoopFor(150);
        EXPECT_EQ(m_server.Count("POST"), n) << "a second upload while one is outstanding";
        // The third upload is already on its way, so these four bytes cannot join its 1000 and get
        // a number of their own.
        if (n == 3)
            m_tunnel->Send("tail");
        m_server.Respond(m_server.IndexOf("POST", n - 1), 200, "OK");
    }
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_server.Count("POST") == 4; }));
    m_server.Respond(m_server.IndexOf("POST", 3), 200, "OK");
    // Sequence() moves on when an upload succeeds, so 4 means that numbers 0 to 3 were all
    // accepted.
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_tunnel->Sequence() == 4; }));

    const std::vector<TUpload> uploads = Uploads();
    ASSERT_EQ(uploads.size(), 4u);
    const std::vector<std::size_t> sizes { 6000, 6000, 1000, 4 };
    std::string joined;
    for (std::size_t i = 0; i < uploads.size(); ++i) {
        EXPECT_EQ(uploads[i].Sequence, static_cast<std::int64_t>(i));
        // A shorter piece after a longer one carries no stale tail.
        EXPECT_EQ(uploads[i].Bytes.size(), sizes[i]);
        joined += uploads[i].Bytes;
    }
    EXPECT_EQ(joined, sent + "tail");
    const int first = m_server.IndexOf("POST");
    EXPECT_EQ(m_server.Header(first, "content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(m_server.Requests()[static_cast<std::size_t>(first)].Target, "/up");
}

TEST_F(HttpTunnelTest, FailedUploadIsPostedAgainWithTheSameNumberAndBody)
{
    Open();
    m_server.OnRequest = [this](int index) {
        // Only the first POST is refused; its repeat and the later upload get the usual answer.
        if (index != m_server.IndexOf("POST", 0))
            return false;
        m_server.Respond(index, 500, "Internal Server Error");
        return true;
    };
    m_tunnel->Send("first piece");
    // Waiting for the number to move on proves that the repeat succeeded, and keeps "second" from
    // being queued behind the failed piece.
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_tunnel->Sequence() == 1; }));
    m_tunnel->Send("second");
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_tunnel->Sequence() == 2; }));

    const std::vector<TUpload> uploads = Uploads();
    ASSERT_EQ(uploads.size(), 3u);
    // The whole body is compared, not just the decoded bytes, so the server can recognize the
    // repeat by its number and contents.
    EXPECT_EQ(uploads[0].Body, uploads[1].Body);
    EXPECT_EQ(uploads[1].Sequence, 0);
    EXPECT_EQ(uploads[1].Bytes, "first piece");
    EXPECT_EQ(uploads[2].Sequence, 1);
    EXPECT_EQ(uploads[2].Bytes, "second");
    // The success paid the failure back.
    EXPECT_EQ(m_tunnel->ErrorCount(), 0);
    ASSERT_EQ(m_debug.size(), 1u);
    EXPECT_EQ(m_debug[0], "Error sending data to server:  500, Internal Server Error, state: 0");
    EXPECT_EQ(m_closed, 0);
}

TEST_F(HttpTunnelTest, AnUploadCountsByItsStatusWhileItsAnswerStillStreams)
{
    struct TCase {
        int Status;
        QByteArray Reason;
        int Posts;
        std::vector<std::string> Debug;
    };
    // With 200 the upload is done after one POST although its answer goes on. With 500 it is
    // posted a second time, and that one succeeds, so the number reaches 1 either way.
    const std::vector<TCase> cases {
        { 200, "OK", 1, {} },
        { 500, "Internal Server Error", 2,
            { "Error sending data to server:  500, Internal Server Error, state: 0" } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Status);
        m_connected = m_closed = 0;
        m_debug.clear();
        Make(m_server.Url("/tunnel"));
        Open();
        // The server keeps the requests of earlier cases, so this case's uploads are found and
        // counted from here.
        const int postsBefore = m_server.Count("POST");
        // The first upload's answer never ends; the ones after it are plain.
        m_server.OnRequest = [&](int index) {
            if (index != m_server.IndexOf("POST", postsBefore))
                return false;
            m_server.StartStream(index, c.Status, c.Reason);
            m_server.Write(index, QByteArray(1000, 'z'));
            return true;
        };
        m_tunnel->Send("piece");
        ASSERT_TRUE(RunEventLoopUntil([&] { return m_tunnel->Sequence() == 1; }));
        EXPECT_EQ(m_server.Count("POST") - postsBefore, c.Posts);
        EXPECT_EQ(m_debug, c.Debug);
        EXPECT_EQ(m_tunnel->ErrorCount(), 0);

        // The body is dropped as it comes, and one going on too long is cut off.
        const int streaming = m_server.IndexOf("POST", postsBefore);
        // Four times the permitted answer size forces the cut-off; the server sees it as the
        // socket of that request going away.
        m_server.Write(streaming, QByteArray(4 * THttpTunnel::MaxUploadAnswerSize, 'z'));
        EXPECT_TRUE(RunEventLoopUntil(
            [&] { return m_server.Requests()[static_cast<std::size_t>(streaming)].Socket == nullptr; }));
        // Cutting off an answer is no failure of the tunnel: the next upload must still get
        // through.
        m_tunnel->Send("next");
        ASSERT_TRUE(RunEventLoopUntil([&] { return m_tunnel->Sequence() == 2; }));
        EXPECT_EQ(m_closed, 0);
        // The handler refers to variables of this loop pass, so it is removed before they go out
        // of scope.
        m_server.OnRequest = nullptr;
        m_tunnel.reset();
    }
}

TEST_F(HttpTunnelTest, FourUnpaidFailuresCloseTheTunnelOnce)
{
    Open();
    m_server.OnRequest = [this](int index) {
        if (m_server.Requests()[static_cast<std::size_t>(index)].Method != "POST")
            return false;
        m_server.Respond(index, 503, "Service Unavailable");
        return true;
    };
    m_tunnel->Send("doomed");
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_closed > 0; }));
    // Three failures are each followed by another try and the fourth ends the tunnel, so the same
    // piece, number 0, was posted four times.
    EXPECT_EQ(m_server.Count("POST"), 4);
    for (const TUpload& upload : Uploads())
        EXPECT_EQ(upload.Sequence, 0);
    ASSERT_FALSE(m_debug.empty());
    // The closing failure is logged with "ERROR" in capitals, the ones that are tried again with
    // "Error".
    EXPECT_EQ(m_debug.back(), "ERROR sending data to server:  503, Service Unavailable, state: 0");
    EXPECT_EQ(m_tunnel->SendState(), THttpTunnel::TSendState::Failed);

    // After the failure, sending is ignored rather than an error, and neither an explicit Close
    // nor the destructor may report a second closing.
    m_tunnel->Send("dropped");
    m_tunnel->Close();
    RunEventLoopFor(150);
    m_tunnel.reset();
    EXPECT_EQ(m_closed, 1);
    EXPECT_EQ(m_server.Count("POST"), 4);
}

TEST_F(HttpTunnelTest, RequestTimeoutZeroGivesUpAnUploadAtTheNextCheck)
{
    Make(m_server.Url("/tunnel"));
    // Zero does not switch the limit off: an upload that is waiting at a check has already used up
    // its time.
    m_tunnel->Settings.RequestTimeout = 0;
    Open();
    // No upload is ever answered: each is given up at a check and counted once.
    m_server.OnRequest = [this](int index) { return m_server.Requests()[static_cast<std::size_t>(index)].Method == "POST"; };
    m_tunnel->Send("slow");
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_closed == 1; }));
    EXPECT_EQ(m_server.Count("POST"), 4);
    const std::string timedOut = "0, timed out after 0 ms, state: 0";
    // No answer ever came, so the status is 0 and the reason is the time-out. Each given-up upload
    // appears once, three as "Error" and the last as "ERROR", so cancelling it was not counted as
    // another failure.
    EXPECT_EQ(m_debug,
        (std::vector<std::string> { "Error sending data to server:  " + timedOut,
            "Error sending data to server:  " + timedOut, "Error sending data to server:  " + timedOut,
            "ERROR sending data to server:  " + timedOut }));
    const std::vector<TUpload> uploads = Uploads();
    for (const TUpload& upload : uploads) {
        EXPECT_EQ(upload.Sequence, 0);
        EXPECT_EQ(upload.Bytes, "slow");
    }
}

TEST_F(HttpTunnelTest, DownloadThatIsNoTunnelClosesWithoutConnecting)
{
    struct TCase {
        int Status;
        QByteArray Reason;
    };
    // A proxy's demand for a login, a gateway error and a redirect: none may be read as a tunnel,
    // and the redirect must not be followed either, since its own status is expected in the error.
    for (const TCase& c : { TCase { 407, "Proxy Authentication Required" }, TCase { 502, "Bad Gateway" },
             TCase { 302, "Found" } }) {
        SCOPED_TRACE(c.Status);
        // Resetting before the counters are cleared keeps the old tunnel's closing out of this
        // case, and makes StartDownload build a new tunnel.
        m_tunnel.reset();
        m_connected = m_closed = 0;
        m_server.OnRequest = [&](int index) {
            // An error page whose lines look like the tunnel's header. Qt reads an
            // authentication challenge to its end before reporting it, as a proxy sends it.
            const QByteArray page = "page\r\n" + QByteArray::fromStdString(m_server.Url("/steal")) + "\r\nmore";
            if (c.Status == 407) {
                m_server.Respond(index, c.Status, c.Reason, page);
            } else {
                m_server.StartStream(index, c.Status, c.Reason);
                m_server.Write(index, page);
            }
            return true;
        };
        StartDownload();
        ASSERT_TRUE(RunEventLoopUntil([&] { return m_closed == 1; }));
        EXPECT_EQ(m_connected, 0);
        EXPECT_TRUE(m_received.empty());
        EXPECT_NE(m_tunnel->ErrorMessage.find(std::to_string(c.Status)), std::string::npos)
            << m_tunnel->ErrorMessage;
        EXPECT_EQ(m_tunnel->ReadData(), "");
    }
    // The page named an upload URL on this very server, so a POST here would mean its lines had
    // been taken for a header.
    EXPECT_EQ(m_server.Count("POST"), 0);
}

TEST_F(HttpTunnelTest, DownloadEndDeliversItsLastBytesBeforeClosing)
{
    const int get = Open();
    m_server.Write(get, "last words");
    m_server.EndStream(get);
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_closed == 1; }));
    // m_received alone would not show the order; the copy taken at the closing proves that the
    // bytes came first.
    EXPECT_EQ(m_receivedAtClose, "last words");
    EXPECT_EQ(m_tunnel->TunnelState(), THttpTunnel::TTunnelState::Closed);
}

TEST_F(HttpTunnelTest, AnUntrustedCertificateFailsTheDownloadAndSaysWhy)
{
    TLoopbackHttpServer https;
    // This server's certificate is self-signed, and the test does not install the trust that the
    // HTTP/2 test below sets up.
    ASSERT_TRUE(https.ListenTls());
    // The key in the query is there to be looked for: the error must not contain it. Connect is
    // called directly, because StartDownload would wait for a GET that must never arrive.
    Make(https.Url("/tunnel?key=k3y"));
    EXPECT_TRUE(m_tunnel->Connect());
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_closed == 1; }));
    EXPECT_EQ(m_connected, 0);
    EXPECT_TRUE(https.Requests().empty()) << "the GET went through an untrusted certificate";
    // The kind of failure and whose certificate it was, never the URL.
    const std::string& message = m_tunnel->ErrorMessage;
    // rfind with position 0 matches only at the start, so this asks whether the message begins
    // with that text.
    EXPECT_EQ(message.rfind("THttpTunnel: SslHandshakeFailedError (", 0), 0u) << message;
    EXPECT_NE(message.find("self-signed"), std::string::npos) << message;
    EXPECT_NE(message.find("the certificate of 127.0.0.1 issued by 127.0.0.1"), std::string::npos) << message;
    EXPECT_EQ(message.find("/tunnel"), std::string::npos) << message;
    EXPECT_EQ(message.find("k3y"), std::string::npos) << message;
}

TEST_F(HttpTunnelTest, AnHttpsGatewayOfferingHttp2IsSpokenToInHttp11)
{
    // Qt's HTTP/2 grants the server window whether or not the download is read,
    // so only HTTP/1.1 keeps the download's bound.
    const TTrustLoopbackCertificate trust;
    TLoopbackHttpServer https;
    ASSERT_TRUE(https.ListenTls({ "h2", "http/1.1" }));
    Make(https.Url("/tunnel"));
    // StartDownload and Open watch the plain server of the fixture, so their steps are written out
    // here for the TLS one.
    EXPECT_TRUE(m_tunnel->Connect());
    ASSERT_TRUE(RunEventLoopUntil([&] { return https.Count("GET") == 1; }));
    const int get = https.IndexOf("GET");
    https.Write(get, "tunnel\r\n" + QByteArray::fromStdString(https.Url("/up")) + "\r\n");
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_connected == 1; }));
    m_tunnel->Send("login");
    ASSERT_TRUE(RunEventLoopUntil([&] { return https.Count("POST") == 1; }));
    // Both requests were read as HTTP/1.1 requests; neither connection agreed
    // on HTTP/2 (a client offering only HTTP/1.1 may offer no protocol at all).
    EXPECT_EQ(https.NegotiatedProtocols().size(), 2);
    for (const QByteArray& protocol : https.NegotiatedProtocols())
        EXPECT_NE(protocol, "h2");
}

TEST_F(HttpTunnelTest, ATunnelClosingItselfFirstDeliversWhatItDownloaded)
{
    const int get = Open();
    // The reader holds back, as the protocol layer does with a backlog to decode.
    bool reading = false;
    m_tunnel->OnDataAvailable = [&](TGenericServerConnection* sender) {
        if (reading)
            m_received += sender->ReadData();
    };
    // The closing handler is the last chance to read, and ReadData must still return the bytes
    // that were held back.
    m_tunnel->OnSessionClosed = [&](TGenericServerConnection* sender) {
        ++m_closed;
        m_receivedAtClose = sender->ReadData();
    };
    m_server.Write(get, "held back");
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_server.Unsent(get) == 0; }));
    // Nothing unsent only means that the bytes have left the server; this pause lets the tunnel
    // take them in before the uploads start to fail.
    RunEventLoopFor(50);
    m_server.OnRequest = [this](int index) {
        if (m_server.Requests()[static_cast<std::size_t>(index)].Method != "POST")
            return false;
        m_server.Respond(index, 500, "Internal Server Error");
        return true;
    };
    // Each POST is refused, so the fourth failure makes the tunnel close itself while the download
    // is still open.
    m_tunnel->Send("doomed");
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_closed == 1; }));
    EXPECT_EQ(m_receivedAtClose, "held back");
}

TEST_F(HttpTunnelTest, HandlersMayDestroyTheTunnelInsideItsEvents)
{
    // From inside the data event of the download.
    const int get = Open();
    // Destroys the tunnel, and with it this handler, while the tunnel is calling it. The tunnel
    // must not touch its own members afterwards, and still reports one closing.
    m_tunnel->OnDataAvailable = [this](TGenericServerConnection*) { m_tunnel.reset(); };
    m_server.Write(get, "bye");
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_tunnel == nullptr; }));
    EXPECT_EQ(m_closed, 1);

    // From inside the closing that an upload failure causes.
    m_connected = m_closed = 0;
    Make(m_server.Url("/tunnel"));
    Open();
    m_tunnel->OnSessionClosed = [this](TGenericServerConnection*) {
        ++m_closed;
        // The count is raised first because the reset destroys the running handler. The destructor
        // then runs inside the closing and must not report it again.
        m_tunnel.reset();
    };
    m_server.OnRequest = [this](int index) {
        if (m_server.Requests()[static_cast<std::size_t>(index)].Method != "POST")
            return false;
        m_server.Respond(index, 500, "Internal Server Error");
        return true;
    };
    m_tunnel->Send("x");
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_tunnel == nullptr; }));
    // Leaves time for a leftover timer or reply of the destroyed tunnel to fire, which would show
    // as a crash or a second closing.
    RunEventLoopFor(150);
    EXPECT_EQ(m_closed, 1);
}

TEST_F(HttpTunnelTest, ConnectFailsAtOnceForSettingsItCannotUse)
{
    struct TCase {
        const char* Name;
        std::string Url;
        std::function<void(THttpTunnel&)> Set;
        std::string Message;
    };
    // Each case spoils one setting and leaves the others usable, so the message can only come from
    // that one. The proxy case names a host but leaves the port at 0.
    const std::vector<TCase> cases {
        { "not http", "ftp://127.0.0.1/t", [](THttpTunnel&) {},
            "THttpTunnel.Connect, Exception, The tunnel URL is not an http or https URL, 0, " },
        { "proxy without port", m_server.Url("/t"), [](THttpTunnel& t) { t.Settings.Proxy = "127.0.0.1"; },
            "THttpTunnel.Connect, Exception, Invalid HTTP proxy port 0, 0, " },
        { "SOCKS 5", m_server.Url("/t"),
            [](THttpTunnel& t) {
                t.Settings.SocksServer = "127.0.0.1";
                t.Settings.SocksPort = 1080;
                t.Settings.SocksLevel = 5;
            },
            "THttpTunnel.Connect, Exception, The HTTP tunnel cannot go through a SOCKS proxy; only through "
            "an "
            "HTTP proxy, 0, " },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        m_closed = 0;
        Make(c.Url);
        c.Set(*m_tunnel);
        EXPECT_FALSE(m_tunnel->Connect());
        // The event loop has not run since Connect, so the closing was reported from inside the
        // call.
        EXPECT_EQ(m_closed, 1);
        EXPECT_EQ(m_tunnel->ErrorMessage, c.Message);
        m_tunnel.reset();
        // Destroying a tunnel whose Connect failed adds no second closing.
        EXPECT_EQ(m_closed, 1);
    }
    RunEventLoopFor(50);
    EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(HttpTunnelTest, HttpProxyCarriesTheDownloadAndTheUploads)
{
    // Names under .invalid never resolve, so the request can arrive only if the name is handed to
    // the proxy and not looked up locally.
    Make("http://tunnel.invalid/tunnel");
    m_tunnel->Settings.Proxy = "127.0.0.1";
    m_tunnel->Settings.ProxyPort = m_server.Port();
    const int get = StartDownload();
    // A full URL as the request target is the form meant for a proxy; a direct request would name
    // only the path.
    EXPECT_EQ(m_server.Requests()[static_cast<std::size_t>(get)].Target, "http://tunnel.invalid/tunnel");
    m_server.Write(get, "x\r\n/up\r\n");
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_connected == 1; }));
    m_tunnel->Send("via proxy");
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_tunnel->Sequence() == 1; }));
    const int post = m_server.IndexOf("POST");
    // The relative "/up" is resolved against the tunnel's host, not the proxy's, and the upload
    // takes the same way through the proxy.
    EXPECT_EQ(m_server.Requests()[static_cast<std::size_t>(post)].Target, "http://tunnel.invalid/up");
}

TEST_F(HttpTunnelTest, SendBeforeTheTunnelIsUpAndASecondConnectAreProgrammingErrors)
{
    Make(m_server.Url("/tunnel"));
    EXPECT_THROW(m_tunnel->Send("early"), EAssertionFailed);
    ASSERT_TRUE(m_tunnel->Connect());
    // Connect has only started the download. Without a turn of the event loop no header can have
    // arrived, so sending is still too early.
    EXPECT_THROW(m_tunnel->Send("early"), EAssertionFailed);
    EXPECT_THROW(m_tunnel->Connect(), EAssertionFailed);
}
} // namespace
