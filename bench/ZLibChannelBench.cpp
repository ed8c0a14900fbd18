#include "FakeServerConnection.h"
#include "TalkWithServer.h"
#include "WireCodec.h"
#include "ZLibCompressor.h"
#include "ZLibDecompressor.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {
constexpr int AlertsPerBurst = 1000;

// About 300 bytes each: a category line and percent-encoded fields, varied like real alerts.
std::vector<std::string> AlertBodies()
{
    static const char* const symbols[] = { "AAPL", "MSFT", "NVDA", "TSLA", "AMD", "QQQ", "SPY", "IWM" };
    std::vector<std::string> bodies;
    for (int i = 0; i < AlertsPerBurst; ++i) {
        const std::string n = std::to_string(i);
        bodies.push_back("TopList_" + std::to_string(i % 7) + "\r\nsymbol=" + symbols[i % 8]
            + "&price=" + std::to_string(100 + i % 97) + "." + std::to_string(i % 100) + "&change=%2B"
            + std::to_string(i % 13) + ".25&volume=" + std::to_string(1000 * i + 17) + "&prev_close="
            + std::to_string(99 + i % 89) + ".5&description=New+high+of+day+" + n + "&time=09%3A3"
            + std::to_string(i % 10) + "%3A" + std::to_string(10 + i % 50) + "&exchange=NASDAQ&float="
            + std::to_string(5000000 + i * 31) + "&range=" + n + ".75&quality=" + std::to_string(i % 5)
            + "&list_position=" + n + "&color=%2400FF00&extra=ABCDEFGHIJKLMNOPQRSTUVWXYZ" + n);
    }
    return bodies;
}

// The channel alone: frames through our compressor, back through our decompressor, cut apart.
void ZLibChannelRoundTrip(benchmark::State& state)
{
    const std::vector<std::string> bodies = AlertBodies();
    std::int64_t bytes = 0;
    for (auto _ : state) {
        TZLibCompressor compressor;
        TZLibDecompressor decompressor;
        for (const auto& body : bodies) {
            compressor.Write(LittleEndian32(7) + LittleEndian32(static_cast<std::int32_t>(body.size())));
            compressor.Write(body);
        }
        compressor.Flush();
        decompressor.Write(compressor.Output);
        std::size_t at = 0;
        int frames = 0;
        while (decompressor.Output.size() - at >= 8) {
            std::uint32_t length = 0;
            for (std::size_t i = 4; i-- > 0;)
                length = (length << 8) | static_cast<unsigned char>(decompressor.Output[at + 4 + i]);
            at += 8 + length;
            ++frames;
        }
        if (frames != AlertsPerBurst)
            state.SkipWithError("frames lost in the round trip");
        bytes += static_cast<std::int64_t>(decompressor.Output.size());
        state.counters["compressed"] = static_cast<double>(compressor.Output.size());
    }
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(state.iterations() * AlertsPerBurst);
}
BENCHMARK(ZLibChannelRoundTrip)->Unit(benchmark::kMicrosecond);

// The whole receiving path: one read holding the burst, decoded and handed to a
// KeepWaiting callback frame by frame.
void TalkWithServerDeliverBurst(benchmark::State& state)
{
    const std::vector<std::string> bodies = AlertBodies();
    std::vector<TWireFrame> frames;
    for (const auto& body : bodies)
        frames.emplace_back(1, body);
    const std::string plain = ServerFramesBytes(frames);
    for (auto _ : state) {
        state.PauseTiming();
        TTalkWithServer talk;
        talk.CreateTransport = TFakeServerConnection::Factory();
        int delivered = 0;
        talk.SendMessage(MakeMessage("command", "listen"), true,
            [&](bool success, const std::string&, const TMessageToServer&) { delivered += success; });
        talk.Connect();
        TFakeServerConnection* fake = TFakeServerConnection::Latest();
        fake->ReportConnected();
        TWireDeflater server;
        const std::string wire = server.Deflate(plain);
        state.ResumeTiming();
        fake->Deliver(wire);
        if (delivered != AlertsPerBurst)
            state.SkipWithError("alerts lost on delivery");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(plain.size()));
    state.SetItemsProcessed(state.iterations() * AlertsPerBurst);
}
BENCHMARK(TalkWithServerDeliverBurst)->Unit(benchmark::kMicrosecond);
} // namespace
