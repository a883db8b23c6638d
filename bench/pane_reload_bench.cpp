// Reloading one big folder on a warm cache. Size: TF_BENCH_RELOAD_FILES files (default
// 20000; 100000 for the full run).
// BM_ReloadFolderProcess: tf_pane_probe ls (the folder listed and sorted by name as a
//   listing worker does it, "name size time" written a row) against `find <dir> -maxdepth 1
//   -printf '%f %s %T@\n' | sort -V`, both whole processes writing to /dev/null, started in
//   turn A B B A: the same names read, statted, sorted (in their own orders) and written.
// BM_ReloadFolder waits for the listing worker (the whole reload, installed); no anchor.
// BM_ReloadGuiSteps runs a reload as the window does (the frame's wait, then one intake per
//   step) and reports the longest step on the calling thread, and the longest step that
//   installs the rows; no anchor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "pane/listing.h"
#include "pane/navigation.h"
#include "pane/tab.h"
#include "zembops_bench_util.h"

namespace {

std::uint64_t reload_file_count() { return zb::env_number("TF_BENCH_RELOAD_FILES", 20000); }

const std::filesystem::path& reload_folder() {
    static const std::filesystem::path dir = [] {
        const auto d = zb::bench_root() / "reload";
        std::filesystem::create_directories(d);
        const char* stems[] = {"IMG_", "report ", "Invoice-", "notes_", "\xC3\xA9t\xC3\xA9_", "Data"};
        const char* exts[] = {".jpg", ".txt", ".pdf", ".tar.gz", "", ".mp4"};
        for (std::uint64_t i = 0; i < reload_file_count(); ++i)
            std::ofstream(d / (std::string(stems[i % 6]) + std::to_string(i * 7919 % 100000) + "_" + std::to_string(i) +
                               exts[i % 5]))
                << std::string(i % 64, 'x');
        return d;
    }();
    return dir;
}

class BudgetScope {
public:
    explicit BudgetScope(std::chrono::milliseconds b) : saved_(tf::listing_wait_budget()) {
        tf::set_listing_wait_budget(b);
    }
    ~BudgetScope() { tf::set_listing_wait_budget(saved_); }

private:
    std::chrono::milliseconds saved_;
};

void BM_ReloadFolder(benchmark::State& state) {
    const auto& dir = reload_folder();
    BudgetScope wait_whole(std::chrono::seconds(600));
    tf::Tab tab = tf::tab_new(dir, false);
    for (auto _ : state) {
        tf::tab_reload_listing(tab, false);
        benchmark::DoNotOptimize(&tab.entries);
    }
    if (tab.entries.size() != reload_file_count() + 1) state.SkipWithError("the reload missed rows");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * reload_file_count()));
}

void BM_ReloadGuiSteps(benchmark::State& state) {
    const auto& dir = reload_folder();
    BudgetScope frame_wait(std::chrono::milliseconds(30));
    tf::Tab tab = tf::tab_new(dir, false);
    double longest = 0, longest_intake = 0;
    using Clock = std::chrono::steady_clock;
    auto step_ms = [&](double& max, auto&& f) {
        const auto t0 = Clock::now();
        f();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        max = std::max(max, ms);
        longest = std::max(longest, ms);
    };
    double longest_navigation = 0;
    for (auto _ : state) {
        step_ms(longest_navigation, [&] { tf::tab_navigate_to(tab, dir.parent_path(), false); });
        step_ms(longest_navigation, [&] { tf::tab_navigate_to(tab, dir, false); });
        while (tf::tab_listing_pending(tab)) {
            step_ms(longest_intake, [&] { tf::tab_take_local_listing(tab); });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the time between two frames
        }
    }
    if (tab.entries.size() != reload_file_count() + 1) state.SkipWithError("the reload missed rows");
    // A navigation step includes the frame's wait for the worker (30 ms at most).
    state.counters["longest_gui_step_ms"] = longest;
    state.counters["longest_intake_step_ms"] = longest_intake;
}

void BM_ReloadFolderProcess(benchmark::State& state) {
    const std::string dir = reload_folder().string();
    const std::string script = "find \"$1\" -mindepth 1 -maxdepth 1 -printf '%f %s %T@\\n' | sort -V";
    zb::alternate(state, {TF_PANE_PROBE, "ls", dir}, {"sh", "-c", script, "sh", dir});
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * reload_file_count()));
}

}  // namespace

BENCHMARK(BM_ReloadFolderProcess)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ReloadFolder)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReloadGuiSteps)->Unit(benchmark::kMillisecond)->UseRealTime();
