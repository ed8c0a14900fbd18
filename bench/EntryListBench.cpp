// Cost of one alert reaching a grid, and of painting a full grid.
#include "KeyValueParsing.h"
#include "PointsTopListGrid.h"
#include "QuickStrikeGrid.h"
#include "StringStringHashtables.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QWidget>

#include <cstdint>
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

// Alerts into a full quick-strike list with a gap line and a current row, as
// on a busy day: the list's storage compacts about every thousand alerts,
// which the grid must take as the pushes they are. Counts the times the gap
// line went while rows from before it were still listed (none is right).
void BM_QuickStrikeAtTheCapWithGapAndCurrentRow(benchmark::State& state)
{
    const int cap = static_cast<int>(TQuickStrikeGrid::EntriesCap);
    QWidget owner;
    owner.resize(400, 600);
    auto* grid = new TQuickStrikeGrid(&owner);
    grid->resize(owner.size());
    TQuickStrikeEntries entries;
    tHashTable alert(0);
    ParseKeyValues("symbol=NEW&last=12.34&prev_close=12&sma_divergence=0.5&time=10%3A57%3A12", alert);
    for (int i = 0; i < cap; ++i)
        QuickStrikeUpdate(entries, *grid, alert);
    grid->MarkGap(QStringLiteral("gap"));
    int sinceMark = 0;
    std::int64_t goneEarly = 0;
    for (auto _ : state) {
        QuickStrikeUpdate(entries, *grid, alert);
        ++sinceMark;
        if (!grid->GapIndex()) {
            if (sinceMark < cap)
                ++goneEarly;
            grid->MarkGap(QStringLiteral("gap"));
            sinceMark = 0;
        }
        if (grid->Row() < TDrawGrid::FixedRows)
            grid->MoveCurrent(0, TDrawGrid::FixedRows);
    }
    state.counters["gap_gone_early"] = static_cast<double>(goneEarly);
}
BENCHMARK(BM_QuickStrikeAtTheCapWithGapAndCurrentRow);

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
