// One large file copied by the copy job, beside `cp` on the same data.
// Goal: at least 0.9 times the throughput of `cp`.
#include <benchmark/benchmark.h>

#include "zembops_bench_util.h"

namespace {

void BM_LargeFile_Zembops(benchmark::State& state) {
    const auto src = zb::large_file();
    const auto dst = zb::bench_root() / "out-large-zembops";
    for (auto _ : state) {
        state.PauseTiming();
        zb::clean_output(dst);
        state.ResumeTiming();
        auto errors = zb::run_transfer(zembops::transfer_request(false, {src}, dst, false));
        if (errors != 0) state.SkipWithError("the copy job reported errors");
    }
    zb::clean_output(dst);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * zb::large_file_bytes()));
}

void BM_LargeFile_Cp(benchmark::State& state) {
    const auto src = zb::large_file();
    const auto dst = zb::bench_root() / "out-large-cp";
    for (auto _ : state) {
        state.PauseTiming();
        zb::clean_output(dst);
        std::filesystem::create_directories(dst);
        state.ResumeTiming();
        if (!zb::run_tool({"cp", src.string(), (dst / src.filename()).string()})) state.SkipWithError("cp failed");
    }
    zb::clean_output(dst);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * zb::large_file_bytes()));
}

}  // namespace

BENCHMARK(BM_LargeFile_Cp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_LargeFile_Zembops)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
