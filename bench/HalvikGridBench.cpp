// Cost of one full top-list alert: the whole ranked list in one block.
#include "HalvikGridFull.h"
#include "KeyValueParsing.h"
#include "StringStringHashtables.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QWidget>

#include <cstdio>
#include <string>

namespace {

constexpr int Rows = 100;

// A 100-row list with every field filled, as the server sends it; `shift`
// rotates the order, so two shifts make a re-ordered list.
std::string TopListLine(int shift)
{
    std::string line;
    char value[32];
    for (int row = 0; row < Rows; ++row) {
        const std::string n = std::to_string(row);
        const int symbol = (row + shift) % Rows;
        line += (row ? "&symbol" : "symbol") + n + "=SYM" + std::to_string(symbol);
        for (const char* key : { "price_spike", "vol_rate", "todays_range", "opening_range", "strength",
                 "up_trend", "near_high", "near_low", "last", "change" }) {
            std::snprintf(value, sizeof value, "%.2f", 0.37 * (symbol + 1));
            line += std::string("&") + key + n + "=" + value;
        }
        std::snprintf(value, sizeof value, "%.2f", (symbol % 10) / 10.0);
        line += "&new_high" + n + "=" + value + "&new_low" + n + "=" + value;
        line += "&volume" + n + "=" + std::to_string(12345 * (symbol + 1)) + "&count" + n + "="
            + std::to_string(symbol + 1);
    }
    return line;
}

// Parsing the alert, rebuilding the window's list and handing it to the grid.
// A new order arrives within 30 seconds of the last sort, so every alert is
// merged into the rows on screen; with range(0) = 1 the visible grid
// (920 x 360 pixels, 11 columns with both pies) is also painted.
void BM_HalvikTopListAlert(benchmark::State& state)
{
    const bool paint = state.range(0) != 0;
    QWidget owner;
    auto* grid = new THalvikTopListFullGrid(&owner);
    grid->SetColumns("0,1,2,7,8,9,10,11,12,13,14");
    grid->resize(920, 360);
    QImage image(grid->size(), QImage::Format_RGB32);
    THalvikTopListEntries entries;
    {
        tHashTable first(0);
        ParseKeyValues(TopListLine(0), first);
        HalvikFullUpdate(entries, *grid, first);
    }
    // Two orders, both different from the one on screen.
    const std::string lines[2] = { TopListLine(1), TopListLine(2) };
    int turn = 0;
    for (auto _ : state) {
        tHashTable alert(0);
        ParseKeyValues(lines[++turn % 2], alert);
        HalvikFullUpdate(entries, *grid, alert);
        if (paint)
            grid->render(&image);
    }
    if (!grid->Pending() || grid->Entries().size() != Rows)
        state.SkipWithError("the alerts were not merged into a 100-row list");
    if (paint)
        state.counters["visible_rows"] = grid->VisibleRowCount();
}
BENCHMARK(BM_HalvikTopListAlert)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The grid's own share: a ready 100-entry list handed to SetEntries. With
// range(0) = 0 the order is new and the list is merged into the rows on
// screen; with 1 it is the same order and goes on screen at once.
void BM_HalvikSetEntries(benchmark::State& state)
{
    const bool sameOrder = state.range(0) != 0;
    QWidget owner;
    auto* grid = new THalvikTopListFullGrid(&owner);
    grid->SetColumns("0,1,2,7,8,9,10,11,12,13,14");
    THalvikTopListEntries lists[3];
    for (int shift = 0; shift < 3; ++shift) {
        tHashTable alert(0);
        ParseKeyValues(TopListLine(shift), alert);
        HalvikFullUpdate(lists[shift], *grid, alert);
    }
    grid->SortNow();
    int turn = 0;
    for (auto _ : state)
        grid->SetEntries(sameOrder ? lists[2] : lists[++turn % 2]);
    if (grid->Pending() == sameOrder)
        state.SkipWithError("the lists did not take the intended path");
}
BENCHMARK(BM_HalvikSetEntries)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
