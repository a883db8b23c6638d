// Find-all in the editor over an 8 MiB text (TF_BENCH_EDITOR_MIB sets the size): the match
// list the find bar builds on every change of the query, for a literal (with and without
// case) and for a regular expression, beside `grep -o -F … | wc -l` and
// `grep -o -P … | wc -l` run on the same file as whole processes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "editor/find.h"
#include "zembops_bench_util.h"

namespace {

// Times the editor's search against `grep` on identical bytes: one generated text is searched in
// memory by find_all and written once to a temporary file for grep_count. Text and file are
// function-local statics, built on first use and shared by the benchmarks after that. Both runners
// fetch them ahead of their loops, so neither generation nor writing is timed. Each reports
// throughput over the same text size.
std::size_t bench_bytes() {
    const char* env = std::getenv("TF_BENCH_EDITOR_MIB");
    const long mib = env ? std::atol(env) : 8;
    // atol gives 0 for text that isn't a number, so such a value falls back to 8 MiB just as zero
    // or a negative one does.
    return static_cast<std::size_t>(mib > 0 ? mib : 8) * 1024 * 1024;
}

const std::string& bench_text() {
    static const std::string text = [] {
        const std::string lines[] = {
            "    let total = compute_invoice(items, rate) + 42; // caf\xC3\xA9 r\xC3\xA9sum\xC3\xA9\n",
            "fn parse_header(line: &str) -> Option<Header> { line.split(':').next() }\n",
            "INVOICE 2024-117 paid in full, see ledger entry 88213 for details\n",
        };
        std::string out;
        const std::size_t n = bench_bytes();
        out.reserve(n);
        // Each of the three lines is shorter than 100 bytes, so the text stops just short of n and
        // never outgrows the reserved buffer.
        for (std::size_t i = 0; out.size() + 100 <= n; ++i) out += lines[i % 3];
        return out;
    }();
    return text;
}

const std::filesystem::path& bench_file() {
    static const std::filesystem::path path = [] {
        const auto p = std::filesystem::temp_directory_path() / "tf_bench_editor_find.txt";
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before its path is handed out.
        std::ofstream(p, std::ios::binary) << bench_text();
        return p;
    }();
    return path;
}

// In each group of three lines this matches once with case (compute_invoice) and twice without
// (also INVOICE); the regular expression below matches once, at 2024-117.
constexpr const char* kLiteral = "invoice";
constexpr const char* kRegex = "[0-9]{4}-[0-9]+";

void find_all(benchmark::State& state, const char* query, bool case_sensitive, bool regex) {
    const std::string& text = bench_text();
    std::size_t found = 0;
    for (auto _ : state) {
        const auto matches = tf::find_text_matches(text, query, case_sensitive, regex);
        found = matches.size();
        benchmark::DoNotOptimize(matches.data());
    }
    state.counters["matches"] = static_cast<double>(found);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void grep_count(benchmark::State& state, const char* flag, const char* query, bool ignore_case) {
    // The single quotes keep the shell from interpreting the brackets and braces of the pattern.
    // The literal search without case becomes grep -o -i -F 'invoice' on the file, with wc
    // counting one output line per match.
    const std::string cmd = std::string("grep -o ") + (ignore_case ? "-i " : "") + flag + " '" + query + "' '" +
                            bench_file().string() + "' | wc -l > /dev/null";
    for (auto _ : state)
        if (!zb::run_tool({"sh", "-c", cmd})) state.SkipWithError("grep failed");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bench_text().size()));
}

void BM_EditorFind_Literal(benchmark::State& s) { find_all(s, kLiteral, true, false); }
void BM_EditorFind_LiteralIgnoreCase(benchmark::State& s) { find_all(s, kLiteral, false, false); }
void BM_EditorFind_Regex(benchmark::State& s) { find_all(s, kRegex, true, true); }
void BM_GrepOF_Literal(benchmark::State& s) { grep_count(s, "-F", kLiteral, false); }
void BM_GrepOF_LiteralIgnoreCase(benchmark::State& s) { grep_count(s, "-F", kLiteral, true); }
void BM_GrepOP_Regex(benchmark::State& s) { grep_count(s, "-P", kRegex, false); }

}  // namespace

// Wall time again covers the child processes, and each grep run is registered just before the
// editor search it is compared with.
BENCHMARK(BM_GrepOF_Literal)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditorFind_Literal)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GrepOF_LiteralIgnoreCase)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditorFind_LiteralIgnoreCase)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GrepOP_Regex)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditorFind_Regex)->Unit(benchmark::kMillisecond)->UseRealTime();
