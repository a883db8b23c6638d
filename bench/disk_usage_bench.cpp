// The disk-usage scan over a tree of small files, beside `du -sb -x`, `gdu -n -p -x` and
// `ncdu -0 -x -o /dev/null`, all on a warm cache, with the resident memory the finished tree
// takes per file. Size: TF_BENCH_DU_FILES files (default 20000; 1000000 for the full run),
// 100 per folder, folders three levels deep. A missing tool skips its line.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "disk_usage/disk_usage_scan.h"
#include "zembops_bench_util.h"

namespace {

std::uint64_t du_file_count() { return zb::env_number("TF_BENCH_DU_FILES", 20000); }

const std::filesystem::path& du_tree() {
    static const std::filesystem::path root = [] {
        const auto r = zb::bench_root() / "du";
        const std::uint64_t n = du_file_count();
        for (std::uint64_t i = 0; i < n; ++i) {
            const auto dir = r / ("a" + std::to_string(i / 100000)) / ("b" + std::to_string(i / 10000)) /
                             ("c" + std::to_string(i / 100));
            if (i % 100 == 0) std::filesystem::create_directories(dir);
            std::ofstream(dir / ("file_" + std::to_string(i) + ".dat")) << std::string(i % 500, 'd');
        }
        return r;
    }();
    return root;
}

// The resident set of this process in bytes (from /proc/self/statm).
std::uint64_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

void BM_DiskUsage_Scan(benchmark::State& state) {
    const auto& root = du_tree();
    auto [tx, rx] = tf::make_channel<tf::DiskUsageMessage>();
    std::atomic<bool> cancel{false};
    std::uint64_t files = 0;
    double per_file = 0;
    for (auto _ : state) {
        std::uint64_t bytes = 0;
        files = 0;
        const std::uint64_t before = resident_bytes();
        tf::DiskTree tree = tf::disk_usage_scan(root, tx, files, bytes, cancel);
        const std::uint64_t after = resident_bytes();
        per_file = files ? static_cast<double>(after > before ? after - before : 0) / static_cast<double>(files) : 0;
        benchmark::DoNotOptimize(tree.nodes.data());
        tf::DiskUsageMessage m;
        while (rx.try_recv(m) == tf::RecvStatus::Value) {}
    }
    if (files != du_file_count()) state.SkipWithError("the scan missed files");
    state.counters["files"] = static_cast<double>(files);
    state.counters["resident_bytes_per_file"] = per_file;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * files));
}

void run_tool(benchmark::State& state, std::vector<std::string> argv) {
    argv.push_back(du_tree().string());
    for (auto _ : state)
        if (!zb::run_tool(argv)) {
            state.SkipWithError((argv[0] + " failed or is missing").c_str());
            break;
        }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * du_file_count()));
}

void BM_DiskUsage_Du(benchmark::State& s) { run_tool(s, {"du", "-sb", "-x"}); }
void BM_DiskUsage_Gdu(benchmark::State& s) { run_tool(s, {"gdu", "-n", "-p", "-x"}); }
void BM_DiskUsage_Ncdu(benchmark::State& s) { run_tool(s, {"ncdu", "-0", "-x", "-o", "/dev/null"}); }

}  // namespace

BENCHMARK(BM_DiskUsage_Du)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DiskUsage_Gdu)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DiskUsage_Ncdu)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DiskUsage_Scan)->Unit(benchmark::kMillisecond)->UseRealTime();
