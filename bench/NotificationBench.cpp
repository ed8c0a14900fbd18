// The notifications of one window in a storm of distinct symbols: every alert
// of one five-second span, each with a symbol not seen before in the span.
#include "AlertNotifications.h"
#include "DesktopNotifier.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

class TCountingNotifier final : public TDesktopNotifier {
public:
    QString Unavailable() const override { return {}; }
    void Show(const std::string&, const QString& text) override
    {
        ++Shown;
        Length += text.size();
    }
    int Shown = 0;
    qsizetype Length = 0;
};

// range(0) alerts, one distinct symbol each, within one span, then the span's
// notice; time per iteration is the whole span.
void BM_NotifyDistinctSymbolsInOneSpan(benchmark::State& state)
{
    const auto alerts = static_cast<int>(state.range(0));
    std::vector<std::vector<std::string>> symbols;
    symbols.reserve(static_cast<std::size_t>(alerts));
    for (int i = 0; i < alerts; ++i)
        symbols.push_back({ "S" + std::to_string(i) });
    const QString title = QStringLiteral("New Highs");
    const std::string window = "QS_NEW_HIGH";
    TCountingNotifier notifier;
    std::int64_t now = 0;
    for (auto _ : state) {
        TAlertNotifications notifications(&notifier);
        notifications.SetEnabled(window, true);
        // All of them well inside one five-second span.
        for (int i = 0; i < alerts; ++i)
            notifications.AlertDelivered(window, title, symbols[static_cast<std::size_t>(i)], now + i % 4000);
        notifications.ShowDue(now + 5000);
        now += 10'000;
    }
    state.SetItemsProcessed(state.iterations() * alerts);
    state.counters["notices"] = benchmark::Counter(notifier.Shown, benchmark::Counter::kAvgIterations);
    state.counters["chars"]
        = benchmark::Counter(static_cast<double>(notifier.Length), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_NotifyDistinctSymbolsInOneSpan)->Arg(1000)->Arg(50'000)->Unit(benchmark::kMillisecond);

} // namespace
