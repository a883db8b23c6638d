// Frames the real program draws under a private X server while a copy waits at its
// conflict question and nobody touches it: nothing on screen changes, so the goal is
// none. The quiet time is 10 s (TF_BENCH_QUIET_SECONDS to change it). The counter is
// read from the program's UI probe file, which numbers every frame drawn.
#include <signal.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "support/program_probe.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

int quiet_seconds() {
    const char* v = std::getenv("TF_BENCH_QUIET_SECONDS");
    const int n = v != nullptr ? std::atoi(v) : 10;
    return n > 0 ? n : 10;
}

void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

bool has_text_starting(const nlohmann::json& f, const std::string& start) {
    for (const auto& it : f["items"])
        if (it.contains("text") && it["text"].is_string() && it["text"].get<std::string>().starts_with(start))
            return true;
    return false;
}

int frame_number(const nlohmann::json& f) { return f.is_object() ? f["frame"].get<int>() : 0; }

void BM_FramesWhileACopyWaitsAtItsQuestion(benchmark::State& state) {
    const int seconds = quiet_seconds();
    for (auto _ : state) {
        tf::test::TempDir tmp;
        const fs::path root = tmp.path(), left = root / "left", right = root / "right";
        const fs::path probe = root / "probe.jsonl";
        write(left / "a.txt", "new\n");
        write(right / "a.txt", "old\n");
        for (const char* d : {"home", "tmp", "cfg", "data"}) fs::create_directories(root / d);
        ::setenv("XDG_CONFIG_HOME", (root / "cfg").c_str(), 1);
        tf::test::write_program_config(left, right);
        tf::test::Xvfb x(1600, 1000, false);
        tf::test::Child app(tf::test::program_options(x.display(), root, probe));
        auto lists = [](const nlohmann::json& f) { return tf::test::probe_cursor_row(f, "pane_left") == ".."; };
        if (!tf::test::wait_probe_frame(probe, lists, nullptr, 60s)) {
            state.SkipWithError("the program did not show its folder");
            return;
        }
        tf::test::run_xdotool({"search", "--sync", "--name", "^TarnwickFiler$", "windowfocus", "--sync", "%1"},
                              x.display());
        tf::test::run_xdotool({"key", "--delay", "20", "Down", "F5"}, x.display());
        auto asks = [](const nlohmann::json& f) { return has_text_starting(f, "Already exists:"); };
        if (!tf::test::wait_probe_frame(probe, asks, nullptr, 60s)) {
            state.SkipWithError("no conflict question came");
            return;
        }
        // The frames that follow the question and the last key settle first.
        std::this_thread::sleep_for(1s);
        const int before = frame_number(tf::test::last_probe_frame(probe));
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const int after = frame_number(tf::test::last_probe_frame(probe));
        state.counters["frames"] = after - before;
        state.counters["frames_per_s"] = static_cast<double>(after - before) / seconds;
        app.signal(SIGTERM);
        (void)app.wait_for(30s);  // measured already: how it ends does not count
    }
}
BENCHMARK(BM_FramesWhileACopyWaitsAtItsQuestion)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
