// Arbitrary bytes as the server's side of a connection. The session manager
// logs in over the fake transport, with a window of every kind listening, and
// the bytes arrive in slices whose sizes follow from the input: through the
// inflater, the frame cutting and the responses to the alert windows. A dropped
// connection is replaced at the next tick, as in the program, and the rest of
// the bytes go to the new one.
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
        double now = 46000.0;
        TMainConnectionEnvironment environment = OfflineSessionEnvironment();
        environment.Now = [&now] { return now; };
        environment.ReadCounterRate = [] { return std::int64_t { 2'000'000 }; };
        TMainConnection connection(std::move(environment));
        const TEveryKindWindows windows(connection);
        for (const char* category : TEveryKindWindows::Subscriptions)
            connection.AddCategory(category);
        connection.SetUsername("fuzz");
        connection.SetPassword("fuzz");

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
                now += 1.0 / 86400;
                connection.OnTimerTick();
            }
            // The manager drops a failed layer at its next tick and connects anew.
            if (TFakeServerConnection::Latest() != transport || transport->State() != TFakeServerConnection::TState::Connected) {
                if (++connections > MaxConnections)
                    break;
                connection.OnTimerTick();
                transport = Connect(deflater);
            }
        }
    }
    DrainEvents();
    return 0;
}
