// Batch rename computation over 10k names, as it runs after every keystroke
// in the dialog: with a regular expression and a template, plain case-insensitive find,
// and title case; with a stand-in probe (the computation alone) and with the disk (the
// names do not exist, so one attribute and one existence query per name). Beside it,
// `sed -E` making the same substitution over the same names, as a whole process. Then the
// dialog itself, drawn headless while each pattern is typed a character a frame: the
// slowest frame is the longest the GUI thread is held (the preview past its frame budget
// goes on a worker).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/batch_rename.h"
#include "dialogs/batch_rename_dialog.h"
#include "dialogs/modal_dialog.h"
#include "headless_ui.h"
#include "zembops_bench_util.h"

namespace {

std::vector<std::filesystem::path> bench_paths() {
    static const char* words[] = {"Holiday", "été", "Report", "IMG", "scan", "Straße", "final", "ΟΔΟΣ"};
    std::vector<std::filesystem::path> out;
    out.reserve(10'000);
    for (int i = 0; i < 10'000; ++i) {
        std::string name = std::string(words[i % 8]) + "_" + std::to_string(2000 + i % 25) + "-" + std::to_string(i) +
                           " " + words[(i / 8) % 8] + (i % 5 ? ".jpg" : ".tar.gz");
        out.push_back(std::filesystem::path("/nonexistent/tf_bench") / name);
    }
    return out;
}

const tf::BatchRenameProbe& fake_probe() {
    static const tf::BatchRenameProbe p{[](const std::filesystem::path&) { return false; },
                                        [](const std::filesystem::path&) { return false; }};
    return p;
}

void run(benchmark::State& state, tf::BatchRenameState s, bool disk) {
    s.paths = bench_paths();
    for (auto _ : state) {
        if (disk) tf::batch_rename_compute(s);
        else tf::batch_rename_compute(s, fake_probe());
        benchmark::DoNotOptimize(s.rows.data());
    }
    std::size_t changed = 0;
    for (const auto& r : s.rows) changed += r.new_name != r.path.filename().string();
    state.counters["changed"] = static_cast<double>(changed);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(s.paths.size()));
}

tf::BatchRenameState regex_options() {
    tf::BatchRenameState s;
    s.regular_expression = true;
    s.find = "(\\d+)-(\\d+)";
    s.replace = "${2}_$1";
    s.numbering = true;
    return s;
}

tf::BatchRenameState plain_options() {
    tf::BatchRenameState s;
    s.find = "ÉTÉ";
    s.replace = "summer";
    return s;
}

tf::BatchRenameState title_options() {
    tf::BatchRenameState s;
    s.case_mode = tf::CaseMode::Title;
    return s;
}

tf::BatchRenameState runaway_options() {
    tf::BatchRenameState s;
    s.regular_expression = true;
    s.find = "(\\w+\\s?)+\\W$";  // backtracks until the match limit on every name
    s.replace = "-";
    return s;
}

void BM_BatchRename10k_Regex(benchmark::State& st) { run(st, regex_options(), false); }
void BM_BatchRename10k_RegexDisk(benchmark::State& st) { run(st, regex_options(), true); }
void BM_BatchRename10k_PlainCaseless(benchmark::State& st) { run(st, plain_options(), false); }
void BM_BatchRename10k_Title(benchmark::State& st) { run(st, title_options(), false); }
void BM_BatchRename10k_RunawayRegex(benchmark::State& st) { run(st, runaway_options(), false); }
BENCHMARK(BM_BatchRename10k_Regex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchRename10k_RegexDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchRename10k_PlainCaseless)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchRename10k_Title)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchRename10k_RunawayRegex)->Unit(benchmark::kMillisecond)->Iterations(1);

// The anchor: the regular-expression case's substitution over the same names.
void BM_BatchRename10k_AnchorSedE(benchmark::State& state) {
    const std::filesystem::path names = zb::bench_root() / "batch_rename_names.txt";
    {
        std::string text;
        for (const auto& p : bench_paths()) text += p.filename().string() + "\n";
        std::FILE* f = std::fopen(names.c_str(), "wb");
        if (f == nullptr) {
            state.SkipWithError("cannot write the names");
            return;
        }
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    for (auto _ : state)
        if (!zb::run_tool({"sed", "-E", "s/([0-9]+)-([0-9]+)/\\2_\\1/", names.string()}))
            state.SkipWithError("sed failed");
    state.SetItemsProcessed(state.iterations() * 10'000);
}
BENCHMARK(BM_BatchRename10k_AnchorSedE)->Unit(benchmark::kMillisecond)->UseRealTime();

// The dialog over 10k names while `typed` goes into one of its fields a character a frame,
// then until the preview is current: the slowest frame of all.
void typed_in_dialog(benchmark::State& state, tf::BatchRenameState options, std::string tf::BatchRenameState::*field,
                     std::string typed) {
    tf::bench::Headless h;
    double slowest = 0;
    for (auto _ : state) {
        tf::dialog::BatchRename value;
        value.state = options;
        (value.state.*field).clear();
        value.state.paths = bench_paths();
        tf::batch_rename_compute(value.state);  // as the dialog opens
        bool close = false;
        std::optional<tf::DialogAction> result;
        const auto dialog_frame = [&] {
            ImGui::SetNextWindowPos(ImVec2(100, 60));
            ImGui::SetNextWindowSize(ImVec2(900, 700));
            ImGui::Begin("Batch rename", nullptr, ImGuiWindowFlags_NoSavedSettings);
            tf::batch_rename_dialog(close, value, result);
            ImGui::End();
        };
        h.frame(dialog_frame);  // the dialog as it opens (the first frames build fonts)
        h.frame(dialog_frame);
        h.reset_times();
        std::size_t at = 0;
        do {  // one code point per keystroke, as the field gives them
            std::size_t next = at + 1;
            while (next < typed.size() && (static_cast<unsigned char>(typed[next]) & 0xC0) == 0x80) ++next;
            h.frame([&] {
                value.state.*field = typed.substr(0, next);
                tf::batch_rename_options_changed(value.state);
                dialog_frame();
            });
            at = next;
        } while (at < typed.size());
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!tf::batch_rename_preview_current(value.state) && std::chrono::steady_clock::now() < end)
            h.frame(dialog_frame);
        if (!tf::batch_rename_preview_current(value.state)) state.SkipWithError("the preview never came");
        slowest = std::max(slowest, h.max_ms);
    }
    state.counters["longest_gui_step_ms"] = slowest;
}

void BM_BatchRenamePreviewTyped_Regex(benchmark::State& st) {
    typed_in_dialog(st, regex_options(), &tf::BatchRenameState::find, "(\\d+)-(\\d+)");
}
void BM_BatchRenamePreviewTyped_PlainCaseless(benchmark::State& st) {
    typed_in_dialog(st, plain_options(), &tf::BatchRenameState::find, "ÉTÉ");
}
void BM_BatchRenamePreviewTyped_Title(benchmark::State& st) {
    typed_in_dialog(st, title_options(), &tf::BatchRenameState::prefix, "new_");
}
void BM_BatchRenamePreviewTyped_RunawayRegex(benchmark::State& st) {
    typed_in_dialog(st, runaway_options(), &tf::BatchRenameState::find, "(\\w+\\s?)+\\W$");
}
BENCHMARK(BM_BatchRenamePreviewTyped_Regex)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BatchRenamePreviewTyped_PlainCaseless)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BatchRenamePreviewTyped_Title)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BatchRenamePreviewTyped_RunawayRegex)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
