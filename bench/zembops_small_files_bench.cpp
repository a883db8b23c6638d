// 10,000 small files in 100 folders copied by the copy job, beside `cp -r`.
// Goal: within 1.5 times the time of `cp -r`.
#include <benchmark/benchmark.h>

#include "zembops_bench_util.h"

namespace {

void BM_SmallFiles_Zembops(benchmark::State& state) {
    const auto src = zb::small_tree();
    const auto dst = zb::bench_root() / "out-small-zembops";
    for (auto _ : state) {
        state.PauseTiming();
        zb::clean_output(dst);
        state.ResumeTiming();
        auto errors = zb::run_transfer(zembops::transfer_request(false, {src}, dst, false));
        if (errors != 0) state.SkipWithError("the copy job reported errors");
    }
    zb::clean_output(dst);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * zb::small_file_count()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * zb::tree_bytes(src)));
}

void BM_SmallFiles_CpR(benchmark::State& state) {
    const auto src = zb::small_tree();
    const auto dst = zb::bench_root() / "out-small-cp";
    for (auto _ : state) {
        state.PauseTiming();
        zb::clean_output(dst);
        std::filesystem::create_directories(dst);
        state.ResumeTiming();
        if (!zb::run_tool({"cp", "-r", src.string(), dst.string()})) state.SkipWithError("cp -r failed");
    }
    zb::clean_output(dst);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * zb::small_file_count()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * zb::tree_bytes(src)));
}

}  // namespace

BENCHMARK(BM_SmallFiles_CpR)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SmallFiles_Zembops)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
