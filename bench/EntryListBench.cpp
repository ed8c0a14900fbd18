// Cost of one alert reaching a grid, and of painting a full grid.
#include "KeyValueParsing.h"
#include "PointsTopListGrid.h"
#include "StringStringHashtables.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QWidget>

#include <string>

namespace {

TPointsTopListEntry Entry(int i)
{
    return { "SYM" + std::to_string(i), 10.0 + i, 0.5 };
}

// One new entry on top of a full list of `cap` entries, then the grid's snapshot.
void BM_PushFrontIntoFullListAndSnapshot(benchmark::State& state)
{
    const auto cap = static_cast<std::size_t>(state.range(0));
    TPointsTopListGrid grid(nullptr);
    TPointsTopListEntries entries;
    for (std::size_t i = 0; i < cap; ++i)
        entries.PushFront(Entry(static_cast<int>(i)), cap);
    int i = 0;
    for (auto _ : state) {
        entries.PushFront(Entry(++i), cap);
        grid.SetEntries(entries);
    }
    benchmark::DoNotOptimize(grid.Entries().size());
}
BENCHMARK(BM_PushFrontIntoFullListAndSnapshot)->Arg(10)->Arg(1000)->Arg(100000);

// The "simplelist" maintenance itself on a full 1000-entry list, parsing excluded.
void BM_SimpleListUpdateFullList(benchmark::State& state)
{
    TPointsTopListGrid grid(nullptr);
    TPointsTopListEntries entries;
    for (int i = 0; i < 1000; ++i)
        entries.PushFront(Entry(i), TPointsTopListGrid::SimpleListCap);
    tHashTable alert(0);
    ParseKeyValues("symbol=NEW&last=12.34&change=-0.56", alert);
    for (auto _ : state)
        SimpleListUpdate(entries, grid, alert);
    benchmark::DoNotOptimize(grid.Entries().size());
}
BENCHMARK(BM_SimpleListUpdateFullList);

// A whole grid of visible rows painted into an image.
void BM_PaintFullVisibleGrid(benchmark::State& state)
{
    QWidget owner;
    TPointsTopListGrid* grid = new TPointsTopListGrid(&owner);
    TPointsTopListEntries entries;
    for (int i = 0; i < 1000; ++i)
        entries.PushFront(Entry(i), TPointsTopListGrid::SimpleListCap);
    grid->SetEntries(entries);
    grid->resize(300, 800);
    QImage image(grid->size(), QImage::Format_RGB32);
    for (auto _ : state)
        grid->render(&image);
    state.counters["rows"] = grid->VisibleRowCount();
}
BENCHMARK(BM_PaintFullVisibleGrid);

} // namespace
