// The search worker over a tree of small text files, beside the tools a user would reach
// for: a name search beside `find -iname`, a case-insensitive literal content search beside
// `grep -rFin` and single-threaded `rg -uuu -j1 -Fi`, with parallel `rg -uuu -Fi` as the
// ceiling, and a regular-expression search beside `rg -uuu -j1 -i`. Output thrown away,
// warm cache. Size: TF_BENCH_SEARCH_FILES files (default 20000; 200000 for the full run),
// 100 per folder, one file in 50 holding the needle.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "platform/process.h"
#include "search/search_worker.h"
#include "zembops_bench_util.h"

namespace {

std::uint64_t search_file_count() { return zb::env_number("TF_BENCH_SEARCH_FILES", 20000); }

const std::filesystem::path& search_tree() {
    static const std::filesystem::path root = [] {
        const auto r = zb::bench_root() / "search";
        const std::uint64_t n = search_file_count();
        for (std::uint64_t i = 0; i < n; ++i) {
            const auto dir = r / ("g" + std::to_string(i / 10000)) / ("f" + std::to_string(i / 100));
            if (i % 100 == 0) std::filesystem::create_directories(dir);
            std::ofstream out(dir / ("file" + std::to_string(i) + ".txt"));
            for (int line = 0; line < 40; ++line)
                out << "line " << line << " of file " << i << ": some ordinary words of text\n";
            if (i % 50 == 0) out << "here is the NeedLe42 we look for\n";
        }
        return r;
    }();
    return root;
}

struct Counts {
    std::uint64_t scanned = 0, found = 0;
};

Counts run_search(const std::optional<std::string>& mask, const std::optional<std::string>& content, bool regex) {
    auto [tx, rx] = tf::make_channel<tf::SearchMessage>();
    tf::search_thread(
        tf::SearchRequest{std::move(tx), search_tree(), mask, content, regex, false, zembops::make_cancel_flag()});
    Counts c;
    tf::SearchMessage m;
    while (rx.try_recv(m) == tf::RecvStatus::Value)
        if (auto* d = std::get_if<tf::search_msg::Done>(&m)) c = {d->scanned, d->found};
    return c;
}

void ours(benchmark::State& state, const std::optional<std::string>& mask, const std::optional<std::string>& content,
          bool regex, std::uint64_t expect_found) {
    Counts c;
    for (auto _ : state) c = run_search(mask, content, regex);
    if (c.found != expect_found) state.SkipWithError("unexpected result count");
    state.counters["scanned"] = static_cast<double>(c.scanned);
    state.counters["found"] = static_cast<double>(c.found);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * search_file_count()));
}

void tool(benchmark::State& state, std::vector<std::string> argv) {
    if (!tf::platform::find_on_path(argv[0])) {
        state.SkipWithError((argv[0] + " is not installed").c_str());
        return;
    }
    search_tree();
    for (auto _ : state)
        if (!zb::run_tool(argv)) state.SkipWithError("the tool failed");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * search_file_count()));
}

std::uint64_t needles() { return (search_file_count() + 49) / 50; }
std::uint64_t names_ending_7() { return search_file_count() / 10; }
std::string root() { return search_tree().string(); }

void BM_Search_Name(benchmark::State& s) { ours(s, "*7.TXT", std::nullopt, false, names_ending_7()); }
void BM_Search_NameFindIname(benchmark::State& s) { tool(s, {"find", root(), "-iname", "*7.TXT"}); }
void BM_Search_Content(benchmark::State& s) { ours(s, std::nullopt, "needle42", false, needles()); }
void BM_Search_ContentGrep(benchmark::State& s) { tool(s, {"grep", "-rFin", "needle42", root()}); }
void BM_Search_ContentRgOneThread(benchmark::State& s) { tool(s, {"rg", "-uuu", "-j1", "-Fi", "needle42", root()}); }
void BM_Search_ContentRgParallel(benchmark::State& s) { tool(s, {"rg", "-uuu", "-Fi", "needle42", root()}); }
void BM_Search_Regex(benchmark::State& s) { ours(s, std::nullopt, "need\\w+\\d{2}", true, needles()); }
void BM_Search_RegexRgOneThread(benchmark::State& s) { tool(s, {"rg", "-uuu", "-j1", "-i", "need\\w+\\d{2}", root()}); }

}  // namespace

BENCHMARK(BM_Search_NameFindIname)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Search_Name)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Search_ContentGrep)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Search_ContentRgOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Search_ContentRgParallel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Search_Content)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Search_RegexRgOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Search_Regex)->Unit(benchmark::kMillisecond)->UseRealTime();
