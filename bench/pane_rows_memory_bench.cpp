// The memory of one installed listing, and what a user does with it at that size, beside
// `find <dir> -maxdepth 1 -printf '%f\n'` run as a whole process (its max RSS from wait4).
// Size: 20000 files by default; TF_BENCH_ROWS_1M=1 makes 1,000,000 (TF_BENCH_ROWS=N any
// other count). The files are made once per run in the benchmark's temporary folder.
//
// BM_RowsHeapInstalled: heap added by one installed listing (glibc's mallinfo2, all
//   arenas, mmapped blocks included), the same rows as self-contained FileEntry rows
//   beside it, and the peak resident memory added while the tab reloads that folder with
//   its listing still installed (VmHWM after resetting it).
// BM_RowsFilterKeystroke: the filter recomputed for one typed character.
// BM_RowsSizeResort: a click on the Size header's order (the rows sorted again by size).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "pane/filter.h"
#include "pane/listing.h"
#include "pane/sort.h"
#include "pane/tab.h"
#include "support/listing_wait.h"
#include "zembops_bench_util.h"

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

std::uint64_t row_count() {
    if (const auto n = zb::env_number("TF_BENCH_ROWS", 0)) return n;
    return zb::env_number("TF_BENCH_ROWS_1M", 0) ? 1'000'000 : 20'000;
}

const std::filesystem::path& rows_folder() {
    static const std::filesystem::path dir = [] {
        const auto d = zb::bench_root() / "rows";
        std::filesystem::create_directories(d);
        const char* stems[] = {"IMG_", "report ", "Invoice-", "notes_", "\xC3\xA9t\xC3\xA9_", "Data", "track"};
        const char* exts[] = {".jpg", ".txt", ".pdf", ".tar.gz", "", ".mp4", ".JPG"};
        const std::string content(200, 'x');
        for (std::uint64_t i = 0; i < row_count(); ++i) {
            const std::string name = std::string(stems[i % 7]) + std::to_string(i * 7919 % 1000003) + exts[i % 6];
            const int fd = ::open((d / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0) continue;
            (void)!::write(fd, content.data(), i % 199);  // a short file is as good a row
            ::close(fd);
        }
        return d;
    }();
    return dir;
}

std::size_t heap_in_use() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

std::size_t status_kib(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string k = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(k, 0) == 0) return std::stoull(line.substr(k.size()));
    return 0;
}

void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

using BudgetScope = tf::test::ListingBudgetGuard;

// The installed tab of the big folder (listed once).
tf::Tab& big_tab() {
    static tf::Tab tab = [] {
        BudgetScope whole(std::chrono::seconds(600));
        return tf::tab_new(rows_folder(), false);
    }();
    return tab;
}

void BM_RowsHeapInstalled(benchmark::State& state) {
    const auto& dir = rows_folder();
    BudgetScope whole(std::chrono::seconds(600));
    double added = 0, as_entries = 0, peak = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const std::size_t before = heap_in_use();
        tf::Tab tab = tf::tab_new(dir, false);
        const std::size_t installed = heap_in_use();
        added = static_cast<double>(installed - before);
        rows = tab.entries.size();
        {
            std::vector<tf::FileEntry> copy = tab.entries.to_entries();
            as_entries = static_cast<double>(heap_in_use() - installed);
            benchmark::DoNotOptimize(copy.data());
        }
        // A reload while this listing is installed: both listings and the sort live at once.
        malloc_trim(0);
        const std::size_t rss = status_kib("VmRSS");
        reset_peak_rss();
        tf::tab_reload_listing(tab, false);
        const std::size_t hwm = status_kib("VmHWM");
        // The installed listing's own share of RSS is in `rss`: the peak above the empty
        // tab is the reload's growth plus that listing.
        peak = static_cast<double>(hwm > rss ? hwm - rss : 0) * 1024.0 + added;
    }
    if (rows != row_count() + 1) state.SkipWithError("the listing missed rows");
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["heap_added_MiB"] = added / kMiB;
    state.counters["bytes_per_row"] = added / static_cast<double>(rows);
    state.counters["as_FileEntry_MiB"] = as_entries / kMiB;
    state.counters["reload_peak_MiB"] = peak / kMiB;
}

void BM_RowsAnchorFind(benchmark::State& state) {
    const std::string dir = rows_folder().string();
    double max_rss = 0;
    for (auto _ : state) {
        struct rusage ru {};
        if (!zb::run_tool({"find", dir, "-maxdepth", "1", "-printf", "%f\\n"}, &ru)) {
            state.SkipWithError("find failed");
            break;
        }
        max_rss = std::max(max_rss, static_cast<double>(ru.ru_maxrss) * 1024.0);
    }
    state.counters["max_rss_MiB"] = max_rss / kMiB;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * row_count()));
}

void BM_RowsFilterKeystroke(benchmark::State& state) {
    tf::Tab& tab = big_tab();
    const std::string typed = "invoice-12";
    std::size_t k = 0, shown = 0;
    for (auto _ : state) {
        tab.filter = typed.substr(0, 1 + k % typed.size());
        ++k;
        auto v = tf::tab_visible_indices(tab);
        shown = v.size();
        benchmark::DoNotOptimize(v.data());
    }
    tab.filter.clear();
    state.counters["rows"] = static_cast<double>(tab.entries.size());
    state.counters["shown_last"] = static_cast<double>(shown);
}

void BM_RowsSizeResort(benchmark::State& state) {
    // The installed rows without the parent row, as the listing steps sort them.
    tf::Listing rows = big_tab().entries;
    rows.erase_if([](const tf::RowView& r) { return r.is_parent; });
    bool desc = false;
    for (auto _ : state) {
        desc = !desc;  // each click turns the order round: every run sorts
        tf::sort_entries(rows, tf::SortColumn::Size, desc ? tf::SortOrder::Desc : tf::SortOrder::Asc);
    }
    state.counters["rows"] = static_cast<double>(rows.size());
}

}  // namespace

BENCHMARK(BM_RowsAnchorFind)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RowsHeapInstalled)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_RowsFilterKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RowsSizeResort)->Unit(benchmark::kMillisecond)->UseRealTime();
