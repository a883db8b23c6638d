// The recursive walk over a tree of small files, for names only and with sizes, beside
// `find <root>` and `find <root> -printf '%s\n'` (output thrown away), all on a warm cache.
// Size: TF_BENCH_WALK_FILES files (default 20000; 200000 for the full run), 100 per folder
// in folders two levels deep.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <fstream>

#include "platform/dir_walk.h"
#include "zembops_bench_util.h"

namespace {

// Builds a tree of small text files once per process, then times two ways of listing it: the
// in-process walk, which reports each entry to a visitor that counts files and adds up their
// sizes, and `find` started anew in every iteration. Both runners fetch the tree before their
// timing loop, so creating the files isn't measured. The same file count sizes the tree, checks
// the walk's result and gives the items per second.
std::uint64_t walk_file_count() { return zb::env_number("TF_BENCH_WALK_FILES", 20000); }

const std::filesystem::path& walk_tree() {
    static const std::filesystem::path root = [] {
        const auto r = zb::bench_root() / "walk";
        const std::uint64_t n = walk_file_count();
        // File 12345 lands in g1/f123 and holds 12345 % 300 = 45 bytes. Each hundredth index
        // starts a new folder, which must exist before a stream can open a file in it.
        for (std::uint64_t i = 0; i < n; ++i) {
            const auto dir = r / ("g" + std::to_string(i / 10000)) / ("f" + std::to_string(i / 100));
            if (i % 100 == 0) std::filesystem::create_directories(dir);
            std::ofstream(dir / ("file" + std::to_string(i) + ".txt")) << std::string(i % 300, 'w');
        }
        return r;
    }();
    return root;
}

void run_walk(benchmark::State& state, bool with_status) {
    const auto& root = walk_tree();
    std::uint64_t files = 0, bytes = 0;
    tf::platform::WalkVisitor v;
    v.entry = [&](const tf::platform::WalkEntry& e) {
        if (e.kind != tf::platform::WalkKind::File) return;
        ++files;
        bytes += e.size;
    };
    for (auto _ : state) {
        // Reset on every pass, so that after the loop `files` holds one walk's count; it is
        // compared with the tree's size and multiplied by the iterations below.
        files = bytes = 0;
        tf::platform::walk_dir(root, {.with_status = with_status}, v);
        benchmark::DoNotOptimize(bytes);
    }
    if (files != walk_file_count()) state.SkipWithError("the walk missed files");
    state.counters["files"] = static_cast<double>(files);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * files));
}

void run_find(benchmark::State& state, bool with_sizes) {
    const auto root = walk_tree().string();
    for (auto _ : state) {
        const bool ok = with_sizes ? zb::run_tool({"find", root, "-printf", "%s\n"}) : zb::run_tool({"find", root});
        if (!ok) state.SkipWithError("find failed");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * walk_file_count()));
}

void BM_DirWalk_Names(benchmark::State& s) { run_walk(s, false); }
void BM_DirWalk_WithSizes(benchmark::State& s) { run_walk(s, true); }
void BM_DirWalk_Find(benchmark::State& s) { run_find(s, false); }
void BM_DirWalk_FindPrintfSize(benchmark::State& s) { run_find(s, true); }

}  // namespace

// Wall time is used because the work of `find` happens in a child process, outside this process's
// own CPU time.
BENCHMARK(BM_DirWalk_Find)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirWalk_Names)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirWalk_FindPrintfSize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirWalk_WithSizes)->Unit(benchmark::kMillisecond)->UseRealTime();
