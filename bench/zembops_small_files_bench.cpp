// Compares the copy job as a whole process (tf_copy_probe) with `cp -r`, and with
// `cp -r --preserve=timestamps`, on the same tree copied into an empty folder: wall and CPU.
// The runs alternate, A B then B A, with the output removed and the disk synced (untimed)
// before each; the counters are the medians of both (wall and CPU time of the whole
// process), their ratios and the load at the start and the end. The job does more than
// `cp -r`: each file is written unnamed and linked in once complete, its source checked
// unchanged, its times kept; the second anchor keeps the same times.
//
// Size: TF_BENCH_SMALL_FILES files (default 20000) of 40 B to 3 KB in 45 folders. Rounds:
// TF_BENCH_SMALL_ROUNDS (default 15: on a virtual disk one run of either side can take a
// third longer than the next). The probe: TF_BENCH_COPY_PROBE, else this build's.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "zembops_bench_util.h"

namespace {

std::string copy_probe() {
    const char* other = std::getenv("TF_BENCH_COPY_PROBE");
    return other != nullptr && *other != '\0' ? other : TF_COPY_PROBE;
}

int rounds() { return static_cast<int>(zb::env_number("TF_BENCH_SMALL_ROUNDS", 15)); }

void small_files_beside(benchmark::State& state, std::vector<std::string> anchor) {
    const auto src = zb::small_tree();
    const auto dst = zb::bench_root() / "out-small";
    auto fresh = [&] {
        zb::clean_output(dst);
        std::filesystem::create_directories(dst);
    };
    // Both sides make the same tree.
    fresh();
    const bool program_ok = zb::run_timed({copy_probe(), src.string(), dst.string()}).has_value();
    const std::uint64_t program_bytes = program_ok ? zb::tree_bytes(dst / src.filename()) : 0;
    fresh();
    anchor.push_back(src.string());
    anchor.push_back(dst.string());
    const bool anchor_ok = zb::run_timed(anchor).has_value();
    if (!program_ok || !anchor_ok || program_bytes != zb::tree_bytes(src) ||
        zb::tree_bytes(dst / src.filename()) != program_bytes) {
        state.SkipWithError("the copy job and the anchor did not make the same tree");
        return;
    }
    zb::alternate(state, {copy_probe(), src.string(), dst.string()}, anchor, fresh);
    zb::clean_output(dst);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * zb::small_file_count()));
}

void BM_SmallFiles_BesideCpR(benchmark::State& state) { small_files_beside(state, {"cp", "-r"}); }
void BM_SmallFiles_BesideCpRKeepingTimes(benchmark::State& state) {
    small_files_beside(state, {"cp", "-r", "--preserve=timestamps"});
}

}  // namespace

BENCHMARK(BM_SmallFiles_BesideCpR)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(rounds());
BENCHMARK(BM_SmallFiles_BesideCpRKeepingTimes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(rounds());
