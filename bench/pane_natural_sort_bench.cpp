// Sorting listing rows by name at 10k and 100k names (1M with TF_BENCH_SORT_1M=1), names
// of the shapes a real folder holds (non-ASCII ones included), beside `sort -V
// --parallel=1` run as a whole process over the same names (one per line, output thrown
// away). The program's figure is the key-based sort of the rows; the comparison-based
// stable sort by entry_compare runs beside it as the reference order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>

#include "pane/sort.h"
#include "pane_bench_data.h"
#include "zembops_bench_util.h"

namespace {

const std::vector<tf::FileEntry>& shuffled_rows(std::size_t n) {
    static std::map<std::size_t, std::vector<tf::FileEntry>> cache;
    auto it = cache.find(n);
    if (it == cache.end()) {
        auto rows = tf::bench::bench_rows(n);
        std::mt19937_64 rng(7);
        std::shuffle(rows.begin(), rows.end(), rng);
        it = cache.emplace(n, std::move(rows)).first;
    }
    return it->second;
}

const std::filesystem::path& names_file(std::size_t n) {
    static std::map<std::size_t, std::filesystem::path> cache;
    auto it = cache.find(n);
    if (it == cache.end()) {
        const auto p = zb::bench_root() / ("names-" + std::to_string(n) + ".txt");
        std::ofstream out(p, std::ios::binary);
        for (const auto& e : shuffled_rows(n)) out << e.name << '\n';
        it = cache.emplace(n, p).first;
    }
    return it->second;
}

template <class Sort>
void run_sort(benchmark::State& state, Sort sort) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto& rows = shuffled_rows(n);
    std::vector<tf::FileEntry> work;
    for (auto _ : state) {
        state.PauseTiming();
        work = rows;
        state.ResumeTiming();
        sort(work);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

void BM_SortNames(benchmark::State& state) {
    run_sort(state, [](std::vector<tf::FileEntry>& rows) {
        tf::sort_entries(rows, tf::SortColumn::Name, tf::SortOrder::Asc);
    });
}

void BM_SortNamesByEntryCompare(benchmark::State& state) {
    run_sort(state, [](std::vector<tf::FileEntry>& rows) {
        std::stable_sort(rows.begin(), rows.end(), [](const tf::FileEntry& a, const tf::FileEntry& b) {
            return tf::entry_compare(a, b, true, tf::SortColumn::Name, tf::SortOrder::Asc, {});
        });
    });
}

void BM_SortNamesAnchorSortV(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::string file = names_file(n).string();
    for (auto _ : state)
        if (!zb::run_tool({"sort", "-V", "--parallel=1", file})) state.SkipWithError("sort -V failed");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(10'000)->Arg(100'000);
    if (zb::env_number("TF_BENCH_SORT_1M", 0) != 0) b->Arg(1'000'000);
}

}  // namespace

BENCHMARK(BM_SortNamesAnchorSortV)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SortNames)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SortNamesByEntryCompare)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
