// The disk-usage scan as a whole process (tf_disk_usage_probe) beside `du`, `gdu` and
// `ncdu` on the same tree of small files, each pair started in turn (A B, B A) on a warm
// cache; the counters are alternate()'s, plus the resident memory the finished tree takes
// per file in the probe. Size: TF_BENCH_DU_FILES files (default 20000; 1000000 for the
// full run), 100 per folder, folders three levels deep.
//
// What is counted: the scan adds up the apparent sizes (st_size) of files, stays on one
// file system and does not follow links, so du runs as `du -s -b -x` (apparent sizes,
// each hard-linked file once, links not followed). du also adds the folders' own sizes,
// which the scan counts as 0; the tree has no hard links, so both count every file once.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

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

// One untimed run of the probe: the files it counted and the memory its tree took.
void probe_once(benchmark::State& state) {
    const auto report = zb::bench_root() / "du-probe-report";
    if (!zb::run_measured({TF_DISK_USAGE_PROBE, du_tree().string()}, report.string())) {
        state.SkipWithError("the scan failed");
        return;
    }
    std::ifstream in(report);
    std::string name;
    std::uint64_t value = 0, files = 0, growth = 0;
    while (in >> name >> value) {
        if (name == "files") files = value;
        if (name == "resident_growth") growth = value;
    }
    if (files != du_file_count()) state.SkipWithError("the scan missed files");
    state.counters["files"] = static_cast<double>(files);
    state.counters["resident_bytes_per_file"] = files ? static_cast<double>(growth) / static_cast<double>(files) : 0;
}

void beside(benchmark::State& state, std::vector<std::string> anchor) {
    anchor.push_back(du_tree().string());
    zb::alternate(state, {TF_DISK_USAGE_PROBE, du_tree().string()}, anchor);
    probe_once(state);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * du_file_count()));
}

void BM_DiskUsage_ScanVsDu(benchmark::State& s) { beside(s, {"du", "-s", "-b", "-x"}); }
void BM_DiskUsage_ScanVsGdu(benchmark::State& s) { beside(s, {"gdu", "-n", "-p", "-x"}); }
void BM_DiskUsage_ScanVsNcdu(benchmark::State& s) { beside(s, {"ncdu", "-0", "-x", "-o", "/dev/null"}); }

}  // namespace

BENCHMARK(BM_DiskUsage_ScanVsDu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_DiskUsage_ScanVsGdu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_DiskUsage_ScanVsNcdu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
