// Start to first frame on screen: the real program under a private X server with software
// rendering, beside the bare window of the same toolkit (bench/first_frame_anchor.cpp),
// both started as whole processes the same way in the same run; each writes a file once
// its first frame is swapped. The resident memory at that moment is reported too.
// The side-by-side run starts the program on small folders (folders:0), with a folder of
// 100k entries as its argument (folders:1) and, with TF_BENCH_STARTUP_1M=1, with a folder
// of 1M entries as its configured left folder (folders:2): the first frame is the same
// work whatever the folders hold, their rows come later.
// TF_BENCH_PROGRAM names another build of the program to time instead (an older one).
// And the font atlas build alone: the first fonts a start builds before its first frame, the
// atlas of every font a Latin-only session starts with, and one
// holding every base and emoji character (what every atlas held before characters were
// added as texts draw them).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "imgui_internal.h"
#include "support/process.h"
#include "support/program_probe.h"
#include "support/temp_dir.h"
#include "support/ui_driver.h"
#include "support/xvfb.h"
#include "ui/fonts.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const tf::test::Xvfb& screen() {
    static const tf::test::Xvfb x(1600, 1000);
    return x;
}

double resident_mib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    double kib = 0;
    while (in >> key) {
        if (key == "VmRSS:") {
            in >> kib;
            break;
        }
        in.ignore(1 << 12, '\n');
    }
    return kib / 1024.0;
}

// Starts one process and waits for its first-frame file: the time from the start in
// seconds, or nullopt when it ended or never drew. `rss` gets its resident memory then.
std::optional<double> start_to_first_frame(const tf::test::ChildOptions& o, const fs::path& mark, double* rss) {
    const auto t0 = std::chrono::steady_clock::now();
    tf::test::Child child(o);
    while (!fs::exists(mark)) {
        if (!child.running() || std::chrono::steady_clock::now() - t0 > 120s) return std::nullopt;
        std::this_thread::sleep_for(1ms);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (rss != nullptr) *rss = resident_mib(child.pid());
    child.signal(SIGTERM);
    (void)child.wait_for(30s);  // measured already: how it ends does not count
    return seconds;
}

// What the folders the program starts on hold.
enum class StartFolders { Small = 0, BigArgument = 1, BigConfigured = 2 };

// A folder of `n` empty files, made once per run.
const fs::path& big_folder(std::size_t n) {
    static std::map<std::size_t, std::unique_ptr<tf::test::TempDir>> made;
    auto& dir = made[n];
    if (!dir) {
        dir = std::make_unique<tf::test::TempDir>();
        for (std::size_t i = 0; i < n; ++i) {
            const fs::path p = dir->path() / ("IMG_" + std::to_string(i) + ".jpg");
            const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd >= 0) ::close(fd);
        }
    }
    return dir->path();
}

// The program on a Latin-only folder on each side, or on a big folder as `folders` says.
tf::test::ChildOptions program_start(const fs::path& root, const fs::path& mark, StartFolders folders) {
    for (const char* d : {"home", "tmp", "cfg", "data", "left", "right"}) fs::create_directories(root / d);
    for (int i = 0; i < 20; ++i) std::ofstream(root / "left" / ("report " + std::to_string(i) + ".txt")) << "x";
    const fs::path left = folders == StartFolders::BigConfigured ? big_folder(1'000'000) : root / "left";
    tf::test::write_program_config(left, root / "right", root / "cfg/TarnwickFiler/TarnwickFiler/config/config.json");
    tf::test::ChildOptions o = tf::test::program_options(screen().display(), root, root / "probe.jsonl");
    o.env["TARNWICK_UI_PROBE"] = std::nullopt;  // the probe's file writing is no start-up cost
    // Another build of the program (an older one, say) to compare with.
    if (const char* other = std::getenv("TF_BENCH_PROGRAM"); other != nullptr && *other != '\0') o.argv = {other};
    if (folders == StartFolders::BigArgument) o.argv.push_back(big_folder(100'000).string());
    o.env["TARNWICKFILER_TEST_FIRST_FRAME"] = mark.string();
    o.stderr_file = (root / "stderr.txt").string();
    return o;
}

tf::test::ChildOptions anchor_start(const fs::path& root, const fs::path& mark, StartFolders) {
    tf::test::ChildOptions o;
    o.argv = {TF_FIRST_FRAME_ANCHOR, mark.string()};
    o.env = {{"DISPLAY", screen().display()}, {"WAYLAND_DISPLAY", std::nullopt}, {"LIBGL_ALWAYS_SOFTWARE", "1"}};
    o.stderr_file = (root / "stderr.txt").string();
    return o;
}

using MakeStart = tf::test::ChildOptions (*)(const fs::path&, const fs::path&, StartFolders);

std::optional<double> one_start(MakeStart make, double* rss, StartFolders folders = StartFolders::Small) {
    tf::test::TempDir root;
    const fs::path mark = root.path() / "first_frame";
    return start_to_first_frame(make(root.path(), mark, folders), mark, rss);
}

void first_frame(benchmark::State& state, MakeStart make) {
    double rss = 0;
    for (auto _ : state) {
        const auto t = one_start(make, &rss);
        if (!t) {
            state.SkipWithError("no first frame");
            return;
        }
        state.SetIterationTime(*t);
    }
    state.counters["rss_MiB"] = rss;
}

void BM_FirstFrameProgram(benchmark::State& state) { first_frame(state, program_start); }
BENCHMARK(BM_FirstFrameProgram)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FirstFrameAnchorBareWindow(benchmark::State& state) { first_frame(state, anchor_start); }
BENCHMARK(BM_FirstFrameAnchorBareWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// The program and the bare window started in turn, the order swapped every round, so that
// both meet the same load: the time is the program's, the counters the medians of both and
// their ratio (the program's over the bare window's).
void BM_FirstFrameProgramBesideAnchor(benchmark::State& state) {
    const auto folders = static_cast<StartFolders>(state.range(0));
    if (folders == StartFolders::BigArgument) (void)big_folder(100'000);      // made before the clock starts
    if (folders == StartFolders::BigConfigured) (void)big_folder(1'000'000);  // made before the clock starts
    std::vector<double> program, anchor;
    bool program_first = true;
    for (auto _ : state) {
        std::optional<double> p, a;
        if (program_first) {
            p = one_start(program_start, nullptr, folders);
            a = one_start(anchor_start, nullptr, folders);
        } else {
            a = one_start(anchor_start, nullptr, folders);
            p = one_start(program_start, nullptr, folders);
        }
        program_first = !program_first;
        if (!p || !a) {
            state.SkipWithError("no first frame");
            return;
        }
        state.SetIterationTime(*p);
        program.push_back(*p * 1000.0);
        anchor.push_back(*a * 1000.0);
    }
    const double pm = median(program), am = median(anchor);
    state.counters["program_ms"] = pm;
    state.counters["bare_window_ms"] = am;
    state.counters["ratio"] = am > 0 ? pm / am : 0.0;
}
BENCHMARK(BM_FirstFrameProgramBesideAnchor)
    ->ArgName("folders")
    ->Apply([](benchmark::internal::Benchmark* b) {
        b->Arg(0)->Arg(1);
        if (const char* big = std::getenv("TF_BENCH_STARTUP_1M"); big != nullptr && *big == '1') b->Arg(2);
    })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// Every character of the base and emoji ranges, as UTF-8.
std::string every_range_character() {
    std::string out;
    for (const ImWchar* ranges : {tf::base_glyph_ranges(), tf::emoji_glyph_ranges()})
        for (const ImWchar* r = ranges; r[0]; r += 2)
            for (unsigned c = r[0]; c <= r[1]; ++c) {
                char buf[5] = {};
                out += ImTextCharToUtf8(buf, c);
            }
    return out;
}

void atlas_build(benchmark::State& state, bool every_character) {
    const std::string text = every_character ? every_range_character() : std::string();
    int area = 0;
    for (auto _ : state) {
        tf::fonts_reset();
        tf::test::UiDriver::Options o;
        o.share_font_atlas = false;
        tf::test::UiDriver ui(o);
        auto t0 = std::chrono::steady_clock::now();
        ui.tick();
        if (every_character) {
            ui.tick([&] { tf::fonts_note_widget_text(text); });
            t0 = std::chrono::steady_clock::now();
            ui.tick();
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        area = ImGui::GetIO().Fonts->TexWidth * ImGui::GetIO().Fonts->TexHeight;
    }
    state.counters["atlas_kpx"] = area / 1000.0;
    tf::fonts_reset();
}

// The first fonts alone (what the first frame waits for at a start), the atlas of every font
// then built on a worker (joined outside the timing).
void BM_AtlasBuildFirstFonts(benchmark::State& state) {
    int area = 0;
    for (auto _ : state) {
        tf::fonts_reset();
        ImFontAtlas atlas;
        const auto t0 = std::chrono::steady_clock::now();
        tf::fonts_build_first_then_all(&atlas, tf::FontBuildParams{});
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        atlas.GetTexDataAsRGBA32(&pixels, &w, &h);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        area = w * h;
        tf::fonts_forget_atlas(&atlas);
    }
    state.counters["atlas_kpx"] = area / 1000.0;
    tf::fonts_reset();
}
BENCHMARK(BM_AtlasBuildFirstFonts)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AtlasBuildLatinStart(benchmark::State& state) { atlas_build(state, false); }
BENCHMARK(BM_AtlasBuildLatinStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AtlasBuildEveryBaseAndEmojiCharacter(benchmark::State& state) { atlas_build(state, true); }
BENCHMARK(BM_AtlasBuildEveryBaseAndEmojiCharacter)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
