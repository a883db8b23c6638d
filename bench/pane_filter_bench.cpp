// The filter over 100k rows as typed, once per frame: the plain computation against the
// cache keyed by filter text and listing generation, call against call (no outside tool
// filters a listing as it is typed).
#include <benchmark/benchmark.h>

#include "pane/filter.h"
#include "pane_bench_data.h"

namespace {

tf::Tab& big_tab() {
    static tf::Tab t = [] {
        tf::Tab tab;
        tab.path = "/home/user/big";
        tab.entries = tf::Listing::from_entries(tab.path, tf::bench::bench_rows());
        tab.entries.insert_parent("/home/user");
        return tab;
    }();
    return t;
}

void BM_FilterPerFrame100k(benchmark::State& state, const char* filter) {
    tf::Tab& tab = big_tab();
    tab.filter = filter;
    std::size_t shown = 0;
    for (auto _ : state) {
        auto v = tf::tab_visible_indices(tab);
        shown = v.size();
        benchmark::DoNotOptimize(v.data());
    }
    state.counters["shown"] = static_cast<double>(shown);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(tab.entries.size()));
}
BENCHMARK_CAPTURE(BM_FilterPerFrame100k, empty, "")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FilterPerFrame100k, ascii_img, "img")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FilterPerFrame100k, ascii_digits, "123")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FilterPerFrame100k, accented, "\xC3\x89T\xC3\x89")->Unit(benchmark::kMicrosecond);

// Typing "invoice-1" one character per frame, then frames with the text unchanged.
void BM_FilterTypedWithCache100k(benchmark::State& state) {
    tf::Tab& tab = big_tab();
    const std::string typed = "invoice-1";
    tf::VisibleIndexCache cache;
    std::size_t frame = 0;
    for (auto _ : state) {
        const std::size_t k = frame % 60;  // 60 frames: 9 keystrokes, then unchanged
        tab.filter = typed.substr(0, std::min(k + 1, typed.size()));
        benchmark::DoNotOptimize(cache.get(tab).data());
        ++frame;
    }
}
BENCHMARK(BM_FilterTypedWithCache100k)->Unit(benchmark::kMicrosecond);

}  // namespace
