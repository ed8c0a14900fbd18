#include "ServerStream.h"

#include "FakeServerConnection.h"
#include "FuzzCore.h"
#include "MainConnectionUnit.h"
#include "WireCodec.h"

#include <iterator>
#include <string>

namespace {
constexpr int MaxConnections = 4;
constexpr int MaxClosingTurns = 1000;
const std::size_t MaxSliceSizes[] = { 1, 3, 16, 64, 256, 1024, 4096, 1 << 20 };
// Slices between two ticks of the session manager's timer; 0: no ticks, so a
// slow stream is not cut short by the stall restart.
const int TickEverySlices[] = { 0, 8, 64, 512 };

// The server's compressor in the plain mode, one for the process and reset for
// each connection: making one costs more than a short input.
TWireDeflater& ServerDeflater()
{
    static TWireDeflater* const deflater = new TWireDeflater;
    return *deflater;
}

// The transport of the newest connection, reported up with a fresh server
// stream, or nullptr when none was made.
TFakeServerConnection* Connect(bool plain)
{
    DrainEvents();
    TFakeServerConnection* transport = TFakeServerConnection::Latest();
    if (!transport || transport->State() != TFakeServerConnection::TState::Connecting)
        return nullptr;
    transport->ReportConnected();
    if (plain)
        ServerDeflater().Reset();
    DrainEvents();
    return transport;
}
} // namespace

TMainConnectionEnvironment StreamSessionEnvironment(double& now)
{
    TMainConnectionEnvironment environment = TMainConnectionEnvironment::Default();
    environment.TimerIntervalMs = 0;
    environment.CreateTransport = TFakeServerConnection::Factory();
    environment.ConfigFile.clear();
    environment.Now = [&now] { return now; };
    environment.ReadCounterRate = [] { return std::int64_t { 2'000'000 }; };
    return environment;
}

void PlayServerStream(TMainConnection& connection, double& now, TFuzzInput& input)
{
    const bool plain = (input.Byte() & 0x80) != 0;
    const std::uint8_t slicing = input.Byte();
    std::uint32_t random = 0x9E3779B9u ^ slicing;
    const std::size_t maxSlice = MaxSliceSizes[slicing % std::size(MaxSliceSizes)];
    const int tickEvery = TickEverySlices[(slicing >> 3) % std::size(TickEverySlices)];
    now = StreamStartTime;
    connection.ResetConnection();

    TFakeServerConnection* transport = Connect(plain);
    int connections = 1;
    int slices = 0;
    while (transport && !input.Empty()) {
        random ^= random << 13;
        random ^= random >> 17;
        random ^= random << 5;
        const std::string slice(input.Take(1 + random % maxSlice));
        transport->Deliver(plain ? ServerDeflater().Deflate(slice) : slice);
        SendPostedEvents();
        // Decoding holds no more than one frame, whatever the frames announce.
        if (const TTalkWithServer* layer = connection.Server())
            FuzzCheck(layer->UndeliveredResponseBytes()
                    <= static_cast<std::size_t>(TTalkWithServer::MaxResponseFrameSize) + 8 + (1 << 20),
                "decoded bytes pile up beyond one frame");
        if (tickEvery > 0 && ++slices % tickEvery == 0) {
            now += 1.0 / 86400;
            connection.OnTimerTick();
        }
        // The manager drops a failed layer at its next tick and connects anew.
        if (TFakeServerConnection::Latest() != transport
            || transport->State() != TFakeServerConnection::TState::Connected) {
            if (++connections > MaxConnections)
                break;
            // After the server's closing the layer first delivers, in
            // bounded turns, what came before it.
            for (int turn = 0; turn < MaxClosingTurns && TFakeServerConnection::Latest() == transport
                 && connection.Server() && connection.Server()->State() == TalkState::Connected;
                 ++turn)
                SendPostedEvents();
            connection.OnTimerTick();
            transport = Connect(plain);
        }
    }
}
