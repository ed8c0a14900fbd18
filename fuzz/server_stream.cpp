// Arbitrary bytes as the server's side of a connection. The session manager
// logs in over the fake transport, with a window of every kind listening, and
// the bytes arrive in slices whose sizes follow from the input: through the
// inflater, the frame cutting and the responses to the alert windows. A dropped
// connection is replaced at the next tick, as in the program, and the rest of
// the bytes go to the new one.
//
// The session manager and the windows live from one input to the next, as in
// the program; each input starts with the connection reset and the lists
// empty, as a fresh start leaves them. Making them anew for every input cost
// more than everything else together.
//
// Input: a mode byte, a slicing byte (slice sizes and how often the timer
// ticks), then the stream. With the mode's high bit
// clear the stream is the compressed bytes as they travel; with it set the
// stream is what they decode to, compressed here slice by slice, so that the
// search reaches the frames instead of stopping at zlib's checks.
#include "FakeServerConnection.h"
#include "FuzzSupport.h"
#include "MainConnectionUnit.h"
#include "OfflineSession.h"
#include "WireCodec.h"

#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    InitializeFuzzApplication(argc, argv);
    return 0;
}

namespace {
constexpr int MaxConnections = 4;
constexpr int MaxClosingTurns = 1000;
constexpr double StartTime = 46000.0;

struct TSession {
    double Now = StartTime;
    TMainConnection Connection;
    TEveryKindWindows Windows;

    TSession()
        : Connection(Environment(Now))
        , Windows(Connection)
    {
        for (const std::string& category : Windows.Subscriptions())
            Connection.AddCategory(category);
        Connection.SetUsername("fuzz");
        Connection.SetPassword("fuzz");
    }

    static TMainConnectionEnvironment Environment(double& now)
    {
        TMainConnectionEnvironment environment = OfflineSessionEnvironment();
        environment.Now = [&now] { return now; };
        environment.ReadCounterRate = [] { return std::int64_t { 2'000'000 }; };
        return environment;
    }
};

// Lives until the process ends, like the program's session manager.
TSession& Session()
{
    static TSession* const session = new TSession;
    return *session;
}
const std::size_t MaxSliceSizes[] = { 1, 3, 16, 64, 256, 1024, 4096, 1 << 20 };
// Slices between two ticks of the session manager's timer; 0: no ticks, so a
// slow stream is not cut short by the stall restart.
const int TickEverySlices[] = { 0, 8, 64, 512 };

// The transport of the newest connection, reported up with a fresh server stream,
// or nullptr when none was made.
TFakeServerConnection* Connect(std::unique_ptr<TWireDeflater>& deflater)
{
    DrainEvents();
    TFakeServerConnection* transport = TFakeServerConnection::Latest();
    if (!transport || transport->State() != TFakeServerConnection::TState::Connecting)
        return nullptr;
    transport->ReportConnected();
    deflater = std::make_unique<TWireDeflater>();
    DrainEvents();
    return transport;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TFuzzInput input(data, size);
    const bool plain = (input.Byte() & 0x80) != 0;
    const std::uint8_t slicing = input.Byte();
    std::uint32_t random = 0x9E3779B9u ^ slicing;
    const std::size_t maxSlice = MaxSliceSizes[slicing % std::size(MaxSliceSizes)];
    const int tickEvery = TickEverySlices[(slicing >> 3) % std::size(TickEverySlices)];
    {
        TSession& session = Session();
        session.Now = StartTime;
        session.Windows.EmptyLists();
        session.Connection.ResetConnection();
        TMainConnection& connection = session.Connection;

        std::unique_ptr<TWireDeflater> deflater;
        TFakeServerConnection* transport = Connect(deflater);
        int connections = 1;
        int slices = 0;
        while (transport && !input.Empty()) {
            random ^= random << 13;
            random ^= random >> 17;
            random ^= random << 5;
            const std::string slice(input.Take(1 + random % maxSlice));
            transport->Deliver(plain ? deflater->Deflate(slice) : slice);
            SendPostedEvents();
            if (tickEvery > 0 && ++slices % tickEvery == 0) {
                session.Now += 1.0 / 86400;
                connection.OnTimerTick();
            }
            // The manager drops a failed layer at its next tick and connects anew.
            if (TFakeServerConnection::Latest() != transport || transport->State() != TFakeServerConnection::TState::Connected) {
                if (++connections > MaxConnections)
                    break;
                // After the server's closing the layer first delivers, in
                // bounded turns, what came before it.
                for (int turn = 0; turn < MaxClosingTurns && TFakeServerConnection::Latest() == transport
                     && connection.Server() && connection.Server()->State() == TalkState::Connected;
                     ++turn)
                    SendPostedEvents();
                connection.OnTimerTick();
                transport = Connect(deflater);
            }
        }
    }
    DrainEvents();
    return 0;
}
