// The search beside the tools a user would reach for, process against process on the same
// tree with the same results written to a pipe: the search runs as tf_search_probe (the
// worker as a command, writing "path:line:text" per result as grep and rg do). Each
// benchmark first checks that both sides report the same results, then starts them in
// turn, the order swapped every round, so that both meet the same machine load; the
// counters are the medians of both (milliseconds), their ratio (the program's over the
// anchor's) and the load average when it started.
//
// Warm cache. Size: TF_BENCH_SEARCH_FILES files (default 20000; 200000 for the full run,
// about 790 MB), 100 per folder, each about 4 KB of 80 lines; one file in 50 holds the
// needle, one in 25 a line beyond ASCII. Rounds: TF_BENCH_SEARCH_ROUNDS (default 7). The
// probe: TF_BENCH_SEARCH_PROBE, else this build's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/process.h"
#include "zembops_bench_util.h"

namespace {

std::uint64_t search_file_count() { return zb::env_number("TF_BENCH_SEARCH_FILES", 20000); }
int search_rounds() { return static_cast<int>(zb::env_number("TF_BENCH_SEARCH_ROUNDS", 7)); }

const std::filesystem::path& search_tree() {
    static const std::filesystem::path root = [] {
        const auto r = zb::bench_root() / "search";
        const std::uint64_t n = search_file_count();
        for (std::uint64_t i = 0; i < n; ++i) {
            const auto dir = r / ("g" + std::to_string(i / 10000)) / ("f" + std::to_string(i / 100));
            if (i % 100 == 0) std::filesystem::create_directories(dir);
            std::ofstream out(dir / ("file" + std::to_string(i) + ".txt"));
            for (int line = 0; line < 80; ++line) {
                if (line == 60 && i % 50 == 0) out << "here is the NeedLe42 we look for\n";
                if (line == 40 && i % 25 == 3)
                    out << "une ligne d\xC3\xA9j\xC3\xA0 \xC3\xA9"
                           "crite en fran\xC3\xA7"
                           "ais, num\xC3\xA9ro "
                        << i << "\n";
                else out << "line " << line << " of file " << i << ": some ordinary words of text\n";
            }
        }
        return r;
    }();
    return root;
}
std::string root() { return search_tree().string(); }

// The results a run wrote, each as "path:line" (or the path of a name-only result).
std::set<std::string> results_of(const std::vector<std::string>& argv) {
    const std::string file = (zb::bench_root() / "results.txt").string();
    std::set<std::string> out;
    if (!zb::run_timed(argv, file)) return out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const auto a = line.find(':');
        const auto b = a == std::string::npos ? a : line.find(':', a + 1);
        out.insert(b == std::string::npos ? line : line.substr(0, b));
    }
    return out;
}

// TF_BENCH_SEARCH_PROBE names another build of the command (to compare two versions).
std::vector<std::string> probe(std::vector<std::string> args) {
    const char* other = std::getenv("TF_BENCH_SEARCH_PROBE");
    args.insert(args.begin(), other != nullptr && *other != '\0' ? other : TF_SEARCH_PROBE);
    return args;
}

// The program beside its anchor once both report the same results.
void beside(benchmark::State& state, const std::vector<std::string>& program, const std::vector<std::string>& anchor,
            std::uint64_t expect_results) {
    if (!tf::platform::find_on_path(anchor[0])) {
        state.SkipWithError((anchor[0] + " is not installed").c_str());
        return;
    }
    search_tree();
    const auto ours = results_of(program);
    if (ours.size() != expect_results || ours != results_of(anchor)) {
        state.SkipWithError("the program and the anchor report different results");
        return;
    }
    zb::alternate(state, program, anchor);
    state.counters["results"] = static_cast<double>(ours.size());
}

std::uint64_t needles() { return (search_file_count() + 49) / 50; }
std::uint64_t names_ending_7() { return search_file_count() / 10; }

// Name search (one thread on both sides): the program beside `find -iname`.
void BM_Search_Name_BesideFindIname(benchmark::State& s) {
    beside(s, probe({"--mask", "*7.TXT", root()}), {"find", root(), "-iname", "*7.TXT"}, names_ending_7());
}
// Caseless literal, the files read on the search's own thread, beside `grep -rFin`.
void BM_Search_ContentOneThread_BesideGrep(benchmark::State& s) {
    beside(s, probe({"-i", "-j", "1", root(), "needle42"}), {"grep", "-rFin", "needle42", root()}, needles());
}
// Caseless literal, the files read on the search's own thread, beside `rg -uuu -j1 -Fin`.
void BM_Search_ContentOneThread_BesideRgOneThread(benchmark::State& s) {
    beside(s, probe({"-i", "-j", "1", root(), "needle42"}), {"rg", "-uuu", "-j1", "-Fin", "needle42", root()},
           needles());
}
// Caseless literal, the files read on every core, beside `rg -uuu -Fin` on every core.
void BM_Search_ContentEveryCore_BesideRg(benchmark::State& s) {
    beside(s, probe({"-i", root(), "needle42"}), {"rg", "-uuu", "-Fin", "needle42", root()}, needles());
}
// Caseless pattern, one thread on both sides, beside `rg -uuu -j1 -in`.
void BM_Search_RegexOneThread_BesideRgOneThread(benchmark::State& s) {
    beside(s, probe({"-i", "-e", "-j", "1", root(), "need\\w+\\d{2}"}),
           {"rg", "-uuu", "-j1", "-in", "need\\w+\\d{2}", root()}, needles());
}
// Caseless pattern, every core on both sides, beside `rg -uuu -in`.
void BM_Search_RegexEveryCore_BesideRg(benchmark::State& s) {
    beside(s, probe({"-i", "-e", root(), "need\\w+\\d{2}"}), {"rg", "-uuu", "-in", "need\\w+\\d{2}", root()},
           needles());
}

// Every benchmark here: manual time (the program's run), fixed rounds.
void paired(benchmark::internal::Benchmark* b) {
    b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(search_rounds());
}

}  // namespace

BENCHMARK(BM_Search_Name_BesideFindIname)->Apply(paired);
BENCHMARK(BM_Search_ContentOneThread_BesideGrep)->Apply(paired);
BENCHMARK(BM_Search_ContentOneThread_BesideRgOneThread)->Apply(paired);
BENCHMARK(BM_Search_ContentEveryCore_BesideRg)->Apply(paired);
BENCHMARK(BM_Search_RegexOneThread_BesideRgOneThread)->Apply(paired);
BENCHMARK(BM_Search_RegexEveryCore_BesideRg)->Apply(paired);
