// Sorting names at 10k and 100k (1M with TF_BENCH_SORT_1M=1), names of the shapes a real
// folder holds (non-ASCII ones included), shuffled.
//
// BM_SortNamesProcess: tf_pane_probe sort (reads the name file into listing rows, sorts
//   them by name as a pane does, writes them one a line) against `sort -V --parallel=1`
//   on the same file, both whole processes writing to /dev/null, started in turn A B B A;
//   the orders differ (the pane's natural order against version order), the work is the
//   same: read, parse, sort, write.
// BM_SortListingNames: the pane's sort of listing rows by name, the call alone, from a
//   shuffled copy each time, against BM_SortNamesByEntryCompare: a stable sort of the
//   same names by entry_compare, the comparison the key-based sort must agree with.
// BM_SortGrownListingNames: the same call on rows added one by one each time, as a
//   folder's listing makes them: its buffers grew by doubling (a copy is made at its full
//   size at once, so the two can sit in other pages of memory).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>

#include "pane/sort.h"
#include "pane_bench_data.h"
#include "util/lossy_utf8.h"
#include "zembops_bench_util.h"

namespace {

const std::vector<tf::FileEntry>& shuffled_rows(std::size_t n) {
    static std::map<std::size_t, std::vector<tf::FileEntry>> cache;
    auto it = cache.find(n);
    if (it == cache.end()) {
        auto rows = tf::bench::bench_rows(n);
        std::mt19937_64 rng(7);
        std::shuffle(rows.begin(), rows.end(), rng);
        for (auto& e : rows) e.is_dir = false;  // names alone, as in the name file
        it = cache.emplace(n, std::move(rows)).first;
    }
    return it->second;
}

// The rows as tf_pane_probe makes them from the name file, added one by one.
tf::Listing listing_of(const std::vector<tf::FileEntry>& entries) {
    tf::Listing rows("/");
    std::string name;
    for (const auto& e : entries) {
        name.clear();
        tf::append_lossy_utf8(name, e.name);
        rows.add(e.name, name, tf::extension_of_name(name), 0, std::nullopt, false, false, false);
    }
    return rows;
}

const tf::Listing& shuffled_listing(std::size_t n) {
    static std::map<std::size_t, tf::Listing> cache;
    auto it = cache.find(n);
    if (it == cache.end()) it = cache.emplace(n, listing_of(shuffled_rows(n))).first;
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

void BM_SortNamesProcess(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::string file = names_file(n).string();
    zb::alternate(state, {TF_PANE_PROBE, "sort", file}, {"sort", "-V", "--parallel=1", file});
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

void BM_SortListingNames(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const tf::Listing& rows = shuffled_listing(n);
    tf::Listing work;
    for (auto _ : state) {
        state.PauseTiming();
        work = rows;
        state.ResumeTiming();
        tf::sort_entries(work, tf::SortColumn::Name, tf::SortOrder::Asc);
        benchmark::DoNotOptimize(work.size());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

void BM_SortGrownListingNames(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto& entries = shuffled_rows(n);
    tf::Listing work;
    for (auto _ : state) {
        state.PauseTiming();
        work = tf::Listing();
        work = listing_of(entries);
        state.ResumeTiming();
        tf::sort_entries(work, tf::SortColumn::Name, tf::SortOrder::Asc);
        benchmark::DoNotOptimize(work.size());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

void BM_SortNamesByEntryCompare(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto& rows = shuffled_rows(n);
    std::vector<tf::FileEntry> work;
    for (auto _ : state) {
        state.PauseTiming();
        work = rows;
        state.ResumeTiming();
        std::stable_sort(work.begin(), work.end(), [](const tf::FileEntry& a, const tf::FileEntry& b) {
            return tf::entry_compare(a, b, true, tf::SortColumn::Name, tf::SortOrder::Asc, {});
        });
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(10'000)->Arg(100'000);
    if (zb::env_number("TF_BENCH_SORT_1M", 0) != 0) b->Arg(1'000'000);
}

}  // namespace

BENCHMARK(BM_SortNamesProcess)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_SortListingNames)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortGrownListingNames)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortNamesByEntryCompare)->Apply(sizes)->Unit(benchmark::kMillisecond);
