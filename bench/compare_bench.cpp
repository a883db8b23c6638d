// Comparing two folder trees: the compare scan (sizes and dates from the listings) beside
// `find -printf '%P %s %T@\n' | sort` on both sides, and the SHA-256 phase over every file
// of both trees beside `sha256sum` over the same files; `diff -rq` as a further anchor for
// a content comparison. Warm cache. Size: TF_BENCH_COMPARE_FILES files per tree (default
// 20000; 200000 for the full run), 100 per folder, a tenth of the right side's files
// differing in size.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "compare/compare_scan.h"
#include "zembops/checksum/checksum_worker.h"
#include "zembops_bench_util.h"

namespace {

namespace fs = std::filesystem;

std::uint64_t compare_file_count() { return zb::env_number("TF_BENCH_COMPARE_FILES", 20000); }

struct Trees {
    fs::path left, right;
    std::vector<fs::path> both;  // every file of both trees, left then right per name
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
            out.both.push_back(out.left / rel);
            out.both.push_back(out.right / rel);
        }
        return out;
    }();
    return t;
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

void run_shell(benchmark::State& state, const std::string& command, std::uint64_t items) {
    for (auto _ : state)
        if (!zb::run_tool({"sh", "-c", command})) {
            state.SkipWithError(("failed: " + command).c_str());
            break;
        }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * items));
}

void BM_Compare_Scan(benchmark::State& state) {
    const Trees& t = trees();
    std::size_t rows = 0;
    for (auto _ : state) {
        auto [tx, rx] = tf::make_channel<tf::CompareMessage>();
        tf::compare_scan_thread(tx, t.left, t.right, zembops::make_cancel_flag());
        tf::CompareMessage m;
        while (rx.try_recv(m) == tf::RecvStatus::Value)
            if (auto* d = std::get_if<tf::compare_msg::Done>(&m)) rows = d->rows.size();
    }
    if (rows != compare_file_count()) state.SkipWithError("the scan missed files");
    state.counters["files"] = static_cast<double>(2 * compare_file_count());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 2 * compare_file_count()));
}

void BM_Compare_FindSort(benchmark::State& state) {
    const Trees& t = trees();
    auto side = [](const fs::path& p) {
        return "find " + quoted(p) + " -type f -printf '%P %s %T@\\n' | sort >/dev/null";
    };
    run_shell(state, side(t.left) + " && " + side(t.right), 2 * compare_file_count());
}

void BM_Compare_Sha256(benchmark::State& state) {
    const Trees& t = trees();
    std::size_t digests = 0;
    for (auto _ : state) {
        auto [tx, rx] = tf::make_channel<zembops::ChecksumProgress>();
        zembops::checksum_job(tx, t.both, zembops::make_cancel_flag());
        zembops::ChecksumProgress m;
        while (rx.try_recv(m) == tf::RecvStatus::Value)
            if (auto* d = std::get_if<zembops::checksum_msg::Done>(&m)) digests = d->results.size();
    }
    if (digests != t.both.size()) state.SkipWithError("the phase missed files");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * t.both.size()));
}

void BM_Compare_Sha256sum(benchmark::State& state) {
    const Trees& t = trees();
    run_shell(state,
              "find " + quoted(t.left) + " " + quoted(t.right) + " -type f -print0 | xargs -0 sha256sum >/dev/null",
              2 * compare_file_count());
}

void BM_Compare_DiffRq(benchmark::State& state) {
    const Trees& t = trees();
    // diff exits 1 when the trees differ, which they do.
    run_shell(state, "diff -rq " + quoted(t.left) + " " + quoted(t.right) + " >/dev/null; test $? -le 1",
              2 * compare_file_count());
}

}  // namespace

BENCHMARK(BM_Compare_FindSort)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Compare_Scan)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Compare_Sha256sum)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Compare_Sha256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Compare_DiffRq)->Unit(benchmark::kMillisecond)->UseRealTime();
