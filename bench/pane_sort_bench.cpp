// Sorting 100k listing rows in each column and order (stable sort by entry_compare,
// folders first), from a shuffled copy every iteration. No anchor: the program's own sort
// in every column, the call alone (the name sort beside sort -V is pane_natural_sort_bench).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "pane/sort.h"
#include "pane_bench_data.h"

namespace {

const std::vector<tf::FileEntry>& rows() {
    static const auto r = tf::bench::bench_rows();
    return r;
}

void BM_SortRows100k(benchmark::State& state) {
    const auto column = static_cast<tf::SortColumn>(state.range(0));
    const auto order = static_cast<tf::SortOrder>(state.range(1));
    std::vector<tf::FileEntry> work;
    for (auto _ : state) {
        state.PauseTiming();
        work = rows();
        state.ResumeTiming();
        tf::sort_entries(work, column, order);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows().size()));
}
BENCHMARK(BM_SortRows100k)
    ->ArgNames({"column", "desc"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Natural order alone over pairs of names.
void BM_NaturalCompare(benchmark::State& state) {
    const auto& r = rows();
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& a = r[i % r.size()].name;
        const auto& b = r[(i * 7919 + 1) % r.size()].name;
        benchmark::DoNotOptimize(tf::natural_compare(a, b));
        ++i;
    }
}
BENCHMARK(BM_NaturalCompare);

}  // namespace
