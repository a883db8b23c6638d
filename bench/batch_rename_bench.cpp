// Batch rename computation over 10k names, as it runs after every keystroke
// in the dialog: with a regular expression and a template, plain case-insensitive find,
// and title case; with a stand-in probe (the computation alone) and with the disk (the
// names do not exist, so one attribute and one existence query per name).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "dialogs/batch_rename.h"

namespace {

std::vector<std::filesystem::path> bench_paths() {
    static const char* words[] = {"Holiday", "été", "Report", "IMG", "scan", "Straße", "final", "ΟΔΟΣ"};
    std::vector<std::filesystem::path> out;
    out.reserve(10'000);
    for (int i = 0; i < 10'000; ++i) {
        std::string name = std::string(words[i % 8]) + "_" + std::to_string(2000 + i % 25) + "-" +
                           std::to_string(i) + " " + words[(i / 8) % 8] + (i % 5 ? ".jpg" : ".tar.gz");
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

}  // namespace
