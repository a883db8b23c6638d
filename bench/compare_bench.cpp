// Comparing two folder trees, each run a whole process started in turn with its anchor
// (A B, B A) on a warm cache; the counters are alternate()'s.
// - The compare scan (tf_compare_probe sizes: both trees walked, files paired by path,
//   sizes and dates compared) beside `rsync -rn --delete` (a dry run: rsync lists both
//   trees and pairs the files by path with its quick check, size and modification time,
//   the same work) and beside `find -printf '%P %s %T@\n' | sort` on both sides.
// - The scan and then its SHA-256 phase over every file found on both sides
//   (tf_compare_probe sha256) beside `rsync -rcn --delete` (checksums of both sides; rsync
//   reads only the pairs of equal size, nine in ten here, where the program reads all),
//   beside `sha256sum` over every file of both trees, and beside `diff -rq`.
// Size: TF_BENCH_COMPARE_FILES files per tree (default 20000; 200000 for the full run),
// 100 per folder, a tenth of the right side's files differing in size.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "zembops_bench_util.h"

namespace {

namespace fs = std::filesystem;

std::uint64_t compare_file_count() { return zb::env_number("TF_BENCH_COMPARE_FILES", 20000); }

struct Trees {
    fs::path left, right;
};

const Trees& trees() {
    static const Trees t = [] {
        Trees out;
        const auto root = zb::bench_root() / "compare";
        out.left = root / "left";
        out.right = root / "right";
        const std::uint64_t n = compare_file_count();
        for (std::uint64_t i = 0; i < n; ++i) {
            const fs::path rel = fs::path("d" + std::to_string(i / 10000)) / ("e" + std::to_string(i / 100)) /
                                 ("file_" + std::to_string(i) + ".dat");
            const std::string body(i % 300, 'c');
            for (const fs::path& side : {out.left, out.right}) {
                if (i % 100 == 0) fs::create_directories((side / rel).parent_path());
                std::ofstream(side / rel, std::ios::binary) << body << (side == out.right && i % 10 == 0 ? "+" : "");
            }
        }
        return out;
    }();
    return t;
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// `mode`: the probe's phase, "sizes" or "sha256".
void beside(benchmark::State& state, const char* mode, const std::vector<std::string>& anchor) {
    const Trees& t = trees();
    zb::alternate(state, {TF_COMPARE_PROBE, mode, t.left.string(), t.right.string()}, anchor);
    state.counters["files"] = static_cast<double>(2 * compare_file_count());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 2 * compare_file_count()));
}

std::vector<std::string> rsync_dry_run(const char* flags) {
    return {"rsync", flags, "--delete", trees().left.string() + "/", trees().right.string() + "/"};
}

std::vector<std::string> shell(const std::string& command) { return {"sh", "-c", command}; }

void BM_Compare_ScanVsRsyncDryRun(benchmark::State& state) { beside(state, "sizes", rsync_dry_run("-rn")); }

void BM_Compare_ScanVsFindSort(benchmark::State& state) {
    const Trees& t = trees();
    auto side = [](const fs::path& p) {
        return "find " + quoted(p) + " -type f -printf '%P %s %T@\\n' | sort >/dev/null";
    };
    beside(state, "sizes", shell(side(t.left) + " && " + side(t.right)));
}

void BM_Compare_Sha256VsRsyncChecksumDryRun(benchmark::State& state) { beside(state, "sha256", rsync_dry_run("-rcn")); }

void BM_Compare_Sha256VsSha256sum(benchmark::State& state) {
    const Trees& t = trees();
    beside(
        state, "sha256",
        shell("find " + quoted(t.left) + " " + quoted(t.right) + " -type f -print0 | xargs -0 sha256sum >/dev/null"));
}

void BM_Compare_Sha256VsDiffRq(benchmark::State& state) {
    const Trees& t = trees();
    // diff exits 1 when the trees differ, which they do.
    beside(state, "sha256", shell("diff -rq " + quoted(t.left) + " " + quoted(t.right) + " >/dev/null; test $? -le 1"));
}

}  // namespace

BENCHMARK(BM_Compare_ScanVsRsyncDryRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Compare_ScanVsFindSort)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Compare_Sha256VsRsyncChecksumDryRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_Compare_Sha256VsSha256sum)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_Compare_Sha256VsDiffRq)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
