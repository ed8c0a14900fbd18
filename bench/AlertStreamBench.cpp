// Alert frames per second from a recorded server stream: through the protocol
// layer's decompression and framing and the session manager's delivery to a
// listener, beside plain zlib inflate of the same bytes. The ratio of the two
// is the figure that matters: the cost of everything above zlib.
#include "FakeServerConnection.h"
#include "MainConnectionUnit.h"
#include "WireCodec.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr int AlertCount = 5000;
constexpr int AlertsPerBurst = 25;
constexpr std::size_t ReadSize = 4096;
// The listen request is the first with a callback on a fresh layer.
constexpr std::int32_t ListenId = 1;

// A quick-strike alert as the server sends it, varied so compression sees realistic text.
std::string AlertBlock(int n)
{
    static const char* const symbols[] = { "AAPL", "MSFT", "INTC", "CSCO", "ORCL", "XOM", "KO", "PEP" };
    char line[256];
    std::snprintf(line, sizeof line,
        "Fast "
        "Movers\r\nsymbol=%s&last=%d.%02d&prev_close=%d.%02d&sma_divergence=%d.%02d&time=09%%3A%02d%%3A%02d",
        symbols[n % 8], 20 + n % 180, n % 100, 20 + (n * 7) % 180, (n * 3) % 100, n % 3, (n * 11) % 100,
        30 + n / 3600 % 30, n / 60 % 60);
    return line;
}

// The recorded stream cut into socket-sized reads, as the transport hands them over.
const std::vector<std::string>& RecordedReads()
{
    static const std::vector<std::string> reads = [] {
        TWireDeflater deflater;
        std::string stream;
        for (int first = 0; first < AlertCount; first += AlertsPerBurst) {
            std::string burst;
            for (int n = first; n < first + AlertsPerBurst && n < AlertCount; ++n)
                burst += ServerFrameBytes(ListenId, AlertBlock(n));
            stream += deflater.Deflate(burst, Z_SYNC_FLUSH);
        }
        std::vector<std::string> pieces;
        for (std::size_t at = 0; at < stream.size(); at += ReadSize)
            pieces.push_back(stream.substr(at, ReadSize));
        return pieces;
    }();
    return reads;
}

void BM_RawInflate(benchmark::State& state)
{
    const auto& reads = RecordedReads();
    std::size_t plainBytes = 0;
    for (auto _ : state) {
        TWireInflater inflater;
        plainBytes = 0;
        for (const std::string& read : reads)
            plainBytes += inflater.Inflate(read).size();
        benchmark::DoNotOptimize(plainBytes);
    }
    state.SetItemsProcessed(state.iterations() * AlertCount);
    state.counters["plain_bytes"] = static_cast<double>(plainBytes);
}
BENCHMARK(BM_RawInflate)->Unit(benchmark::kMillisecond);

// The session manager, counting the alerts it delivers, and protocol layers
// for it that are connected over the fake transport and listening for alerts.
class TListeningSession {
public:
    TListeningSession()
        : m_connection(Environment())
    {
        m_connection.AddAlertListener(
            [this](const std::string& data) { Delivered += static_cast<std::int64_t>(!data.empty()); });
    }

    std::unique_ptr<TTalkWithServer> Listen(TFakeServerConnection*& transport)
    {
        auto layer = std::make_unique<TTalkWithServer>();
        layer->CreateTransport = TFakeServerConnection::Factory();
        layer->SendMessage(MakeMessage("command", "listen_for_alerts"), true,
            [this](bool success, const std::string& data, const TMessageToServer& message) {
                m_connection.DeliverAlertData(success, data, message);
            });
        layer->Connect();
        transport = static_cast<TFakeServerConnection*>(layer->Connection());
        transport->ReportConnected();
        QCoreApplication::sendPostedEvents();
        return layer;
    }

    std::int64_t Delivered = 0;

private:
    static TMainConnectionEnvironment Environment()
    {
        TMainConnectionEnvironment environment = TMainConnectionEnvironment::Default();
        environment.TimerIntervalMs = 0;
        return environment;
    }

    TMainConnection m_connection;
};

void BM_SessionDelivery(benchmark::State& state)
{
    TListeningSession session;
    const auto& reads = RecordedReads();

    for (auto _ : state) {
        state.PauseTiming();
        TFakeServerConnection* transport = nullptr;
        auto layer = session.Listen(transport);
        const std::int64_t before = session.Delivered;
        state.ResumeTiming();

        for (const std::string& read : reads)
            transport->Deliver(read);
        // A long run may leave its tail for the next turn of the event loop.
        for (int turn = 0; turn < 1000 && session.Delivered - before < AlertCount; ++turn)
            QCoreApplication::sendPostedEvents();

        state.PauseTiming();
        if (session.Delivered - before != AlertCount)
            state.SkipWithError("not every alert reached the listener");
        layer.reset();
        QCoreApplication::sendPostedEvents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * AlertCount);
}
BENCHMARK(BM_SessionDelivery)->Unit(benchmark::kMillisecond);

// One flood handed over in a single read, as a fast socket does after a pause,
// while a 10 ms timer runs: the figure is how late that timer gets, the longest
// time the event loop was held up, beside the process CPU time per alert.
void BM_FloodEventLoopStall(benchmark::State& state)
{
    constexpr int FloodCount = 500000;
    static const std::string flood = [] {
        TWireDeflater deflater;
        std::string stream;
        for (int first = 0; first < FloodCount; first += AlertsPerBurst) {
            std::string burst;
            for (int n = first; n < first + AlertsPerBurst; ++n)
                burst += ServerFrameBytes(ListenId, AlertBlock(n));
            stream += deflater.Deflate(burst, Z_SYNC_FLUSH);
        }
        return stream;
    }();
    TListeningSession session;
    qint64 longestStall = 0;

    for (auto _ : state) {
        TFakeServerConnection* transport = nullptr;
        auto layer = session.Listen(transport);
        const std::int64_t before = session.Delivered;

        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestStall = std::max(longestStall, sinceTick.elapsed() - 10);
            sinceTick.start();
        });
        ticker.start(10);
        sinceTick.start();
        transport->Deliver(flood);
        const QDeadlineTimer deadline(60000);
        while (session.Delivered - before < FloodCount && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (session.Delivered - before != FloodCount)
            state.SkipWithError("not every alert reached the listener");
        longestStall = std::max(longestStall, sinceTick.elapsed() - 10);
        layer.reset();
        QCoreApplication::sendPostedEvents();
    }
    state.SetItemsProcessed(state.iterations() * FloodCount);
    state.counters["longest_stall_ms"] = static_cast<double>(longestStall);
}
BENCHMARK(BM_FloodEventLoopStall)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
} // namespace
