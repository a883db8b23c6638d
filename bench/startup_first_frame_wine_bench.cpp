// Start to first frame on screen of the Windows program under Wine beside the Linux
// program, on the same machine in the same run: each round starts the Linux program, the
// Windows one in a fresh Wine prefix whose session runs no program yet (Wine's own services
// start with it, as at the first start after a log-in: the "cold" figure) and the Windows
// one again once that one is closed, the session kept running ("warm"); the order turns
// every round so that both programs meet the same load. Each start writes a file once its
// first frame is swapped; the time is the cold Wine start's, the counters the medians of
// the three and the load average before and after.
// The Windows program and the template prefix are TF_WINE_PROGRAM and
// TF_WINE_PROGRAM_PREFIX (by default build-win64/tarnwickfiler.exe and
// build-win64/wineprefix-program, which the Windows build's tests make).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/program_probe.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "support/wine_program.h"
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

double load_average() {
    std::ifstream in("/proc/loadavg");
    double one = 0;
    in >> one;
    return one;
}

double median_of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0.0 : n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// Seconds from `start` until `mark` exists; nullopt when `alive` says the process ended or
// two minutes pass.
template <class Alive>
std::optional<double> until_mark(std::chrono::steady_clock::time_point start, const fs::path& mark, Alive alive) {
    while (!fs::exists(mark)) {
        if (!alive() || std::chrono::steady_clock::now() - start > 120s) return std::nullopt;
        std::this_thread::sleep_for(1ms);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The folders both programs start on: twenty files on the left, an empty folder on the right.
void make_folders(const fs::path& root) {
    for (const char* d : {"home", "tmp", "cfg", "data", "left", "right"}) fs::create_directories(root / d);
    for (int i = 0; i < 20; ++i) std::ofstream(root / "left" / ("report " + std::to_string(i) + ".txt")) << "x";
}

std::optional<double> linux_start(const tf::test::Xvfb& x) {
    tf::test::TempDir root;
    make_folders(root.path());
    tf::test::write_program_config(root / "left", root / "right",
                                   root / "cfg/TarnwickFiler/TarnwickFiler/config/config.json");
    tf::test::ChildOptions o = tf::test::program_options(x.display(), root.path(), root / "probe.jsonl");
    o.env["TARNWICK_UI_PROBE"] = std::nullopt;  // the probe's file writing is no start-up cost
    const fs::path mark = root / "first_frame";
    o.env["TARNWICKFILER_TEST_FIRST_FRAME"] = mark.string();
    const auto t0 = std::chrono::steady_clock::now();
    tf::test::Child app(o);
    const auto t = until_mark(t0, mark, [&] { return app.running(); });
    app.signal(SIGTERM);
    (void)app.wait_for(30s);  // measured already: how it ends does not count
    return t;
}

// The Windows program started twice in one fresh prefix: first with no Wine session
// running, then again once the first has been closed, its session kept running.
struct WineTimes {
    std::optional<double> cold, warm;
};
WineTimes wine_starts() {
    tf::test::TempDir root;
    make_folders(root.path());
    tf::test::WineProgram wine(root.path());
    wine.write_config(root / "left", root / "right");
    const auto start = [&](const fs::path& mark) {
        const auto t0 = std::chrono::steady_clock::now();
        wine.launch(
            {}, {{"TARNWICK_UI_PROBE", std::nullopt}, {"TARNWICKFILER_TEST_FIRST_FRAME", tf::test::wine_path(mark)}});
        return until_mark(t0, mark, [&] { return wine.running(); });
    };
    WineTimes out;
    wine.keep_session();
    out.cold = start(root / "first_frame_cold");
    if (!out.cold || wine.close() != 0) return out;
    out.warm = start(root / "first_frame_warm");
    (void)wine.close();  // measured already: how it ends does not count
    return out;
}

// Where the Windows build put the program and the tests' template prefix, unless named.
bool wine_program_ready() {
    const std::string win64 = tf::test::source_dir().string() + "/build-win64";
    ::setenv("TF_WINE_PROGRAM", (win64 + "/tarnwickfiler.exe").c_str(), 0);
    ::setenv("TF_WINE_PROGRAM_PREFIX", (win64 + "/wineprefix-program").c_str(), 0);
    return fs::exists(tf::test::wine_setup().program);
}

void BM_FirstFrameWineBesideLinux(benchmark::State& state) {
    if (!wine_program_ready()) {
        state.SkipWithError("no Windows program (make build-win64, or TF_WINE_PROGRAM)");
        return;
    }
    tf::test::ensure_wine_template(tf::test::wine_setup().template_prefix);  // made before the clock starts
    const tf::test::Xvfb x(1600, 1000);
    std::vector<double> linux_ms, cold_ms, warm_ms;
    const double load_before = load_average();
    bool linux_first = true;
    for (auto _ : state) {
        std::optional<double> l;
        WineTimes w;
        if (linux_first) {
            l = linux_start(x);
            w = wine_starts();
        } else {
            w = wine_starts();
            l = linux_start(x);
        }
        linux_first = !linux_first;
        if (!l || !w.cold || !w.warm) {
            state.SkipWithError("no first frame");
            return;
        }
        state.SetIterationTime(*w.cold);
        linux_ms.push_back(*l * 1000.0);
        cold_ms.push_back(*w.cold * 1000.0);
        warm_ms.push_back(*w.warm * 1000.0);
    }
    state.counters["linux_ms"] = median_of(linux_ms);
    state.counters["wine_cold_session_ms"] = median_of(cold_ms);
    state.counters["wine_warm_session_ms"] = median_of(warm_ms);
    state.counters["load_before"] = load_before;
    state.counters["load_after"] = load_average();
}
BENCHMARK(BM_FirstFrameWineBesideLinux)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
