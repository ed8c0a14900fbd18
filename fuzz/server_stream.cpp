// Arbitrary bytes as the server's side of a connection. The session manager
// logs in over the fake transport, with a window of every kind listening, and
// the bytes arrive in slices whose sizes follow from the input: through the
// inflater, the frame cutting and the responses to the alert windows. A dropped
// connection is replaced at the next tick, as in the program, and the rest of
// the bytes go to the new one.
//
// Input: a mode byte, a slicing byte, then the stream. With the mode's high bit
// clear the stream is the compressed bytes as they travel; with it set the
// stream is what they decode to, compressed here slice by slice, so that the
// search reaches the frames instead of stopping at zlib's checks.
#include "AlertWindowUnit.h"
#include "ConfiguredWindows.h"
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
constexpr int TickEverySlices = 4;
const std::size_t MaxSliceSizes[] = { 1, 3, 16, 64, 256, 1024, 4096, 1 << 20 };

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
    {
        double now = 46000.0;
        TMainConnectionEnvironment environment = OfflineSessionEnvironment();
        environment.Now = [&now] { return now; };
        environment.ReadCounterRate = [] { return std::int64_t { 2'000'000 }; };
        TMainConnection connection(std::move(environment));
        TConfiguredWindows windows(connection);
        for (const TKindSection& section : EveryKindSections) {
            TAlertForm& window = windows.Make(section.Lines);
            window.MonotonicNow = [] { return std::int64_t { 1'000'000 }; };
            connection.AddCategory(section.Subscription);
        }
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
            DrainEvents();
            if (++slices % TickEverySlices == 0) {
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
