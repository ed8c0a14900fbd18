#include "FakeServerConnection.h"
#include "TalkWithServer.h"
#include "WireCodec.h"
#include "ZLibCompressor.h"
#include "ZLibDecompressor.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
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
        // A read that takes longer than a turn may leave its tail for the next turns.
        for (int turn = 0; turn < 1000 && delivered < AlertsPerBurst; ++turn)
            QCoreApplication::sendPostedEvents();
        if (delivered != AlertsPerBurst) {
            state.SkipWithError("alerts lost on delivery");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(plain.size()));
    state.SetItemsProcessed(state.iterations() * AlertsPerBurst);
}
BENCHMARK(TalkWithServerDeliverBurst)->Unit(benchmark::kMicrosecond);

// One server input for the turn benchmark: its compressed bytes, ended by a
// frame for the marker request, whose arrival says everything before it was decoded.
struct TDecodeInput {
    std::string Wire;
    std::int64_t PlainBytes = 0;
};

// The listen request and the marker are the first two with callbacks on a fresh layer, which
// gives the second the last slot of its first eight.
constexpr std::int32_t ListenId = 1;
constexpr std::int32_t MarkerId = 8;
constexpr std::int32_t UnawaitedId = 5;

// 0: 64 frames of 16 MiB for the listen request; 1: the same for an id nobody
// waits for; 2: 768 MiB of empty frames; 3: the ordinary burst, 100 times 1000 alerts.
const TDecodeInput& DecodeInput(std::int64_t kind)
{
    static std::vector<TDecodeInput> inputs(4);
    TDecodeInput& input = inputs.at(static_cast<std::size_t>(kind));
    if (!input.Wire.empty())
        return input;
    TWireDeflater deflater;
    const auto add = [&](const std::string& plain) {
        input.Wire += deflater.Deflate(plain);
        input.PlainBytes += static_cast<std::int64_t>(plain.size());
    };
    if (kind <= 1) {
        const std::string frame
            = ServerFrameBytes(kind == 0 ? ListenId : UnawaitedId, std::string(16 * 1024 * 1024, '\0'));
        for (int i = 0; i < 64; ++i)
            add(frame);
    } else if (kind == 2) {
        std::string frames;
        for (int i = 0; i < 1024 * 1024; ++i)
            frames += ServerFrameBytes(UnawaitedId, {});
        for (int i = 0; i < 96; ++i)
            add(frames);
    } else {
        std::string burst;
        for (const std::string& body : AlertBodies())
            burst += ServerFrameBytes(ListenId, body);
        for (int i = 0; i < 100; ++i)
            add(burst);
    }
    add(ServerFrameBytes(MarkerId, "end"));
    return input;
}

// The longest single turn of the event loop that the protocol layer spends on
// one input, handed over in one read: process CPU time and wall time.
void BM_LongestDecodeTurn(benchmark::State& state)
{
    const TDecodeInput& input = DecodeInput(state.range(0));
    double longestCpuMs = 0;
    double longestWallMs = 0;
    int turns = 0;
    const auto timeTurn = [&](const auto& turn) {
        const auto wall = std::chrono::steady_clock::now();
        const std::clock_t cpu = std::clock();
        turn();
        longestCpuMs
            = std::max(longestCpuMs, 1000.0 * static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC);
        longestWallMs = std::max(longestWallMs,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count());
        ++turns;
    };
    for (auto _ : state) {
        TTalkWithServer talk;
        talk.CreateTransport = TFakeServerConnection::Factory();
        bool ended = false;
        talk.SendMessage(MakeMessage("command", "listen"), true,
            [](bool, const std::string& body, const TMessageToServer&) {
                benchmark::DoNotOptimize(body.data());
            });
        talk.SendMessage(MakeMessage("command", "marker"), true,
            [&](bool success, const std::string&, const TMessageToServer&) { ended = ended || success; });
        talk.Connect();
        TFakeServerConnection* fake = TFakeServerConnection::Latest();
        fake->ReportConnected();
        QCoreApplication::sendPostedEvents();
        turns = 0;
        timeTurn([&] { fake->Deliver(input.Wire); });
        while (!ended && turns < 10'000'000)
            timeTurn([] { QCoreApplication::sendPostedEvents(); });
        if (!ended)
            state.SkipWithError("the input was not decoded to its end");
    }
    state.SetBytesProcessed(state.iterations() * input.PlainBytes);
    state.counters["longest_turn_cpu_ms"] = longestCpuMs;
    state.counters["longest_turn_wall_ms"] = longestWallMs;
    state.counters["turns"] = turns;
}
BENCHMARK(BM_LongestDecodeTurn)
    ->ArgName("input")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(2);
} // namespace
