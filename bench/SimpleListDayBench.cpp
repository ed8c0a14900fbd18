// A trading day into one unbounded simple-list window: a million alerts
// through HandleAlertData, the window shown (offscreen) and its grid painted
// once per event-loop turn, as the program does after each burst of alerts.
// What matters: the cost of an alert must not grow with the list (the last
// 100,000 against the first 100,000), and each retained row must stay small.
#include "AlertWindowUnit.h"
#include "IniFile.h"
#include "MainConnectionUnit.h"
#include "ProcessMemory.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

constexpr int AlertCount = 1'000'000;
constexpr int SliceSize = 100'000;
const std::string Category = "BENCH_LIST";

// Bytes the process holds in memory; -1 where the platform does not say.
std::int64_t ResidentBytes()
{
    return ProcessMemory::ResidentBytes().value_or(-1);
}

// Bytes handed out by the heap; -1 where the C library does not say.
std::int64_t HeapBytesInUse()
{
#ifdef __GLIBC__
    return static_cast<std::int64_t>(mallinfo2().uordblks);
#else
    return -1;
#endif
}

// A few thousand distinct alerts, cycled: the list keeps a copy of each one
// it receives, so only the window's memory grows during the run.
std::vector<std::string> AlertBlocks(bool zandor)
{
    static const char* const symbols[] = { "AAPL", "MSFT", "INTC", "CSCO", "ORCL", "XOM", "KO", "PEP", "BRK.B",
        "GOOGL", "NVDA", "AMD", "T", "F", "GE", "WMT" };
    std::vector<std::string> blocks;
    char line[256];
    for (int n = 0; n < 4096; ++n) {
        const char* symbol = symbols[n % 16];
        const int second = n % 23400;
        const double last = 10 + (n % 997) * 0.37;
        if (zandor)
            std::snprintf(line, sizeof line,
                "time=%02d%%3A%02d%%3A%02d&symbol=%s&change=%.2f&count=%d&volume=%d&bb=%.2f&rank=%.2f&rv=%.2f",
                9 + second / 3600, second / 60 % 60, second % 60, symbol, (n % 41) * 0.1 - 2, 1 + n % 19,
                1000 + n * 4871, (n % 150) * 1.0, (n % 100) / 100.0, (n % 120) / 10.0);
        else
            std::snprintf(line, sizeof line,
                "time=%02d%%3A%02d%%3A%02d&symbol=%s&last=%.2f&prev_close=%.2f&count=%d&volume=%d",
                9 + second / 3600, second / 60 % 60, second % 60, symbol, last, last * 0.99, 1 + n % 19,
                1000 + n * 4871);
        blocks.push_back(Category + "\r\n" + line);
    }
    return blocks;
}

void RunTradingDay(benchmark::State& state, const char* display, bool zandor)
{
    const int alertsPerTurn = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Mevra.ini"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the configuration");
            return;
        }
        file.write(QByteArray::fromStdString(
            "[Alert Window 0]\r\nsubscription=" + Category + "\r\ndisplay=" + display + "\r\n"));
    }
    const std::vector<std::string> blocks = AlertBlocks(zandor);

    for (auto _ : state) {
        TMainConnectionEnvironment environment = TMainConnectionEnvironment::Default();
        environment.TimerIntervalMs = 0;
        environment.ConfigFile = dir.filePath(QStringLiteral("none.ini"));
        TMainConnection connection(std::move(environment));
        auto window = std::make_unique<TAlertForm>(connection);
        ConfigureAlertWindow(*window, TIniFile(path), "Alert Window 0");
        window->show();
        QCoreApplication::processEvents();

        const std::int64_t residentBefore = ResidentBytes();
        const std::int64_t heapBefore = HeapBytesInUse();
        using Clock = std::chrono::steady_clock;
        // Wall time, and processor time, which other load on the machine disturbs less.
        std::vector<double> sliceSeconds;
        std::vector<double> sliceCpuSeconds;
        const Clock::time_point start = Clock::now();
        Clock::time_point sliceStart = start;
        std::clock_t sliceCpuStart = std::clock();
        for (int n = 1; n <= AlertCount; ++n) {
            window->HandleAlertData(blocks[static_cast<std::size_t>(n) % blocks.size()]);
            if (n % alertsPerTurn == 0)
                QCoreApplication::processEvents();
            if (n % SliceSize == 0) {
                const Clock::time_point now = Clock::now();
                sliceSeconds.push_back(std::chrono::duration<double>(now - sliceStart).count());
                sliceStart = now;
                const std::clock_t cpuNow = std::clock();
                sliceCpuSeconds.push_back(static_cast<double>(cpuNow - sliceCpuStart) / CLOCKS_PER_SEC);
                sliceCpuStart = cpuNow;
            }
        }
        QCoreApplication::processEvents();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const std::int64_t residentAfter = ResidentBytes();
        const std::int64_t heapAfter = HeapBytesInUse();

        state.SetIterationTime(seconds);
        state.counters["alerts_per_s"] = AlertCount / seconds;
        state.counters["first_100k_us_per_alert"] = sliceSeconds.front() / SliceSize * 1e6;
        state.counters["last_100k_us_per_alert"] = sliceSeconds.back() / SliceSize * 1e6;
        state.counters["last_vs_first"] = sliceSeconds.back() / sliceSeconds.front();
        state.counters["first_100k_cpu_us_per_alert"] = sliceCpuSeconds.front() / SliceSize * 1e6;
        state.counters["last_100k_cpu_us_per_alert"] = sliceCpuSeconds.back() / SliceSize * 1e6;
        state.counters["cpu_last_vs_first"] = sliceCpuSeconds.back() / sliceCpuSeconds.front();
        // The whole curve, for bench/plot.sh: cost of an alert against the list's length.
        for (std::size_t slice = 0; slice < sliceCpuSeconds.size(); ++slice)
            state.counters["cpu_us_per_alert_at_" + std::to_string((slice + 1) * SliceSize / 1000) + "k"]
                = sliceCpuSeconds[slice] / SliceSize * 1e6;
        if (residentBefore >= 0)
            state.counters["rss_bytes_per_entry"]
                = static_cast<double>(residentAfter - residentBefore) / AlertCount;
        if (heapBefore >= 0)
            state.counters["heap_bytes_per_entry"] = static_cast<double>(heapAfter - heapBefore) / AlertCount;
    }
}

void BM_GrollaTradingDay(benchmark::State& state)
{
    RunTradingDay(state, "grolla-simplelist", false);
}
BENCHMARK(BM_GrollaTradingDay)->Arg(25)->Arg(250)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_ZandorTradingDay(benchmark::State& state)
{
    RunTradingDay(state, "zandor-simplelist", true);
}
BENCHMARK(BM_ZandorTradingDay)->Arg(25)->Arg(250)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
