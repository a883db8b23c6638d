// The memory of one listed folder, and what a user does with it at that size.
// Size: 20000 files by default; TF_BENCH_ROWS_1M=1 makes 1,000,000 (TF_BENCH_ROWS=N any
// other count). The files are made once per run in the benchmark's temporary folder.
//
// BM_RowsProcessMemory: the listing's process (tf_pane_probe list: a tab opened on the
//   folder with its listing on a worker, as the window does) against the same process on
//   an empty folder: the VmRSS and VmHWM they add, after the first listing and after a
//   reload that retires it, the workers' results and the retired rows counted. With a
//   reload, reload_peak_added_MiB is what the process held at its peak during that reload
//   beyond what it held just before it (the listing on show), and reload_peak_over_rss
//   that figure over the listing's own resident memory: while the new listing is made the
//   old one stays on show, so the whole process's peak (peak_added_MiB) holds both.
// BM_RowsAnchorFind: `find <dir> -maxdepth 1 -printf '%f\n'` as a whole process, its max
//   RSS from wait4 (what the folder costs a tool that keeps no rows).
// BM_RowsFilterKeystroke: the filter recomputed for one typed character (no anchor: the
//   program's own cost per keystroke).
// BM_RowsSizeResort: a click on the Size header's order (no anchor: the rows sorted again
//   by size).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "pane/filter.h"
#include "pane/listing.h"
#include "pane/sort.h"
#include "pane/tab.h"
#include "support/listing_wait.h"
#include "zembops_bench_util.h"

namespace {

constexpr double kMiB = 1024.0;  // the probe reports KiB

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

const std::filesystem::path& empty_folder() {
    static const std::filesystem::path dir = [] {
        const auto d = zb::bench_root() / "rows-empty";
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

struct ProbeMemory {
    double rows = 0, rss = 0, hwm = 0;
    double base_rss = 0, reload_hwm = 0;  // with a reload
};

// One run of the listing's process; nothing when it failed.
std::optional<ProbeMemory> probe_memory(const std::filesystem::path& folder, int reloads) {
    const std::string out = (zb::bench_root() / "probe-memory.txt").string();
    if (!zb::run_timed({TF_PANE_PROBE, "list", folder.string(), std::to_string(reloads)}, out)) return std::nullopt;
    std::ifstream in(out);
    std::string k1, k2, k3;
    ProbeMemory m;
    if (!(in >> k1 >> m.rows >> k2 >> m.rss >> k3 >> m.hwm) || k1 != "rows" || k2 != "rss_kib" || k3 != "hwm_kib")
        return std::nullopt;
    if (reloads > 0) {
        std::string k4, k5;
        if (!(in >> k4 >> m.base_rss >> k5 >> m.reload_hwm) || k4 != "base_rss_kib" || k5 != "reload_hwm_kib")
            return std::nullopt;
    }
    return m;
}

void BM_RowsProcessMemory(benchmark::State& state) {
    const auto& dir = rows_folder();
    const int reloads = static_cast<int>(state.range(0));
    double load[1] = {0};
    getloadavg(load, 1);
    std::vector<double> rss, hwm, reload_added;
    double rows = 0;
    bool big_first = true;
    for (auto _ : state) {
        std::optional<ProbeMemory> big, empty;
        if (big_first) {
            big = probe_memory(dir, reloads);
            empty = probe_memory(empty_folder(), reloads);
        } else {
            empty = probe_memory(empty_folder(), reloads);
            big = probe_memory(dir, reloads);
        }
        big_first = !big_first;
        if (!big || !empty) {
            state.SkipWithError("the listing's process failed");
            return;
        }
        rows = big->rows;
        rss.push_back(big->rss - empty->rss);
        hwm.push_back(big->hwm - empty->hwm);
        if (reloads > 0)
            reload_added.push_back((big->reload_hwm - big->base_rss) - (empty->reload_hwm - empty->base_rss));
    }
    if (rows != static_cast<double>(row_count() + 1)) state.SkipWithError("the listing missed rows");
    const double r = zb::median(rss), h = zb::median(hwm);
    state.counters["rows"] = rows;
    state.counters["rss_added_MiB"] = r / kMiB;
    state.counters["peak_added_MiB"] = h / kMiB;
    state.counters["peak_over_rss"] = r > 0 ? h / r : 0.0;
    if (reloads > 0) {
        const double a = zb::median(reload_added);
        state.counters["reload_peak_added_MiB"] = a / kMiB;
        state.counters["reload_peak_over_rss"] = r > 0 ? a / r : 0.0;
    }
    state.counters["bytes_per_row"] = r * 1024.0 / rows;
    state.counters["load"] = load[0];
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
        max_rss = std::max(max_rss, static_cast<double>(ru.ru_maxrss));
    }
    state.counters["max_rss_MiB"] = max_rss / kMiB;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * row_count()));
}

// The installed tab of the big folder (listed once).
tf::Tab& big_tab() {
    static tf::Tab tab = [] {
        tf::test::ListingBudgetGuard whole(std::chrono::seconds(600));
        return tf::tab_new(rows_folder(), false);
    }();
    return tab;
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

BENCHMARK(BM_RowsProcessMemory)->ArgName("reloads")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowsAnchorFind)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RowsFilterKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RowsSizeResort)->Unit(benchmark::kMillisecond)->UseRealTime();
