// One large file copied by the copy job as a whole process (tf_copy_probe) beside `cp` on
// the same file into the same empty folder, started in turn (A B, B A) with the output
// removed and its file system written back (untimed) before each run. Neither flushes the
// copy to the disk: the copy job does that for a move only. The counters are alternate()'s.
// Goal: at least 0.9 times the throughput of `cp`.
#include <benchmark/benchmark.h>

#include "zembops_bench_util.h"

namespace {

void BM_LargeFile_ZembopsVsCp(benchmark::State& state) {
    const auto src = zb::large_file();
    const auto dst = zb::bench_root() / "out-large";
    zb::alternate(
        state, {TF_COPY_PROBE, src.string(), dst.string()}, {"cp", src.string(), (dst / src.filename()).string()},
        [&] {
            zb::clean_output(dst);
            std::filesystem::create_directories(dst);
        },
        [&] { return zb::tree_bytes(dst) == zb::large_file_bytes(); });
    zb::clean_output(dst);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * zb::large_file_bytes()));
}

}  // namespace

BENCHMARK(BM_LargeFile_ZembopsVsCp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
