// Keystroke latency of the editor window, headless (bench/headless_ui.h): the whole editor
// body (toolbar, gutter, text field, status bar) drawn in a 900 x 640 window over a text of
// 8 MiB (TF_BENCH_EDITOR_MIB sets the size), the text field holding the keyboard.
//   type   one character typed per frame: the frame that takes it and shows it
//   arrow  the cursor moved one line down per frame
//   idle   a frame with no input, for comparison
// Each figure is a whole frame, from the input to the draw lists; p99_ms and max_ms are
// the slowest frames seen. No other program edits text headless, so there is no anchor
// here; the load of the same size beside iconv is in editor_load_bench.cpp.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "editor/editor_state.h"
#include "editor/editor_window.h"
#include "editor/text_decode.h"
#include "headless_ui.h"

namespace {

using tf::bench::Headless;

std::size_t bench_bytes() {
    const char* env = std::getenv("TF_BENCH_EDITOR_MIB");
    const long mib = env ? std::atol(env) : 8;
    return static_cast<std::size_t>(mib > 0 ? mib : 8) * 1024 * 1024;
}

tf::EditorState make_editor() {
    const std::string line = "    let total = compute_invoice(items, rate) + 42; // caf\xC3\xA9 r\xC3\xA9sum\xC3\xA9\n";
    std::string text;
    const std::size_t n = bench_bytes();
    text.reserve(n);
    while (text.size() + line.size() <= n) text += line;
    tf::EditorState ed;
    ed.title = "big.txt";
    ed.subtitle = "/home/user";
    ed.loaded = tf::convert_line_endings(text, tf::TextEncoding::Utf8);
    ed.text = std::move(text);
    ed.text_widget_id = 7;
    return ed;
}

void frame(Headless& h, tf::EditorState& ed) {
    h.frame([&] {
        ImGui::SetNextWindowPos(ImVec2(20, 20));
        ImGui::SetNextWindowSize(ImVec2(900, 640));
        ImGui::Begin("editor", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings);
        tf::EditorRequests rq;
        tf::editor_window(ed, rq);
        ImGui::End();
    });
}

enum class Input { Type, Arrow, Idle };

void run(benchmark::State& state, Input input) {
    Headless h;
    ImGuiIO& io = ImGui::GetIO();
    const int down = 264;  // the window library's code for the down arrow
    io.KeyMap[ImGuiKey_DownArrow] = down;
    tf::EditorState ed = make_editor();
    for (int i = 0; i < 5; ++i) frame(h, ed);  // fonts built, the field active
    h.reset_times();
    for (auto _ : state) {
        if (input == Input::Type) io.AddInputCharacter('x');
        if (input == Input::Arrow) io.KeysDown[down] = true;
        frame(h, ed);
        io.KeysDown[down] = false;
    }
    if (input == Input::Type && !ed.unsaved_changes) state.SkipWithError("nothing was typed");
    state.SetLabel(fmt::format("{:.1f} MiB", static_cast<double>(ed.text.size()) / (1024.0 * 1024.0)));
    h.report(state);
}

void BM_EditorKeystroke_Type(benchmark::State& state) { run(state, Input::Type); }
void BM_EditorKeystroke_Arrow(benchmark::State& state) { run(state, Input::Arrow); }
void BM_EditorKeystroke_Idle(benchmark::State& state) { run(state, Input::Idle); }

}  // namespace

BENCHMARK(BM_EditorKeystroke_Type)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_EditorKeystroke_Arrow)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_EditorKeystroke_Idle)->Unit(benchmark::kMillisecond)->Iterations(20);
