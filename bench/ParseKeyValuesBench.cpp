#include "KeyValueParsing.h"
#include "StringStringHashtables.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

namespace {

// The second line of a typical alert block: a dozen fields, a few escapes.
constexpr std::string_view TypicalAlert
    = "symbol=BRK%2EB&last=412.37&prev_close=409.80&sma_divergence=-1.25&time=10%3A42%3A17"
      "&volume=1843200&change=2.57&count=14&description=Up%205%25%20in%2015%20minutes"
      "&bb=0.83&rank=7&rv=2.4";

constexpr std::array<std::string_view, 12> Fields = {
    "symbol",
    "last",
    "prev_close",
    "sma_divergence",
    "time",
    "volume",
    "change",
    "count",
    "description",
    "bb",
    "rank",
    "rv",
};

// What the alert path does per alert: a fresh table, parse, read every field.
void BM_ParseKeyValuesAndGetAll(benchmark::State& state)
{
    std::size_t bytes = 0;
    for (auto _ : state) {
        tHashTable table(0);
        ParseKeyValues(TypicalAlert, table);
        for (std::string_view field : Fields)
            bytes += table.Get(field).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TypicalAlert.size()));
}
BENCHMARK(BM_ParseKeyValuesAndGetAll);

// The reads alone, on a table already filled.
void BM_GetAllFields(benchmark::State& state)
{
    tHashTable table(0);
    ParseKeyValues(TypicalAlert, table);
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (std::string_view field : Fields)
            bytes += table.Get(field).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Fields.size()));
}
BENCHMARK(BM_GetAllFields);

} // namespace
