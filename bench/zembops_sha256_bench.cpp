// SHA-256 of one large file by the checksum module, beside `openssl dgst -sha256`.
// Goal: within 10% of openssl. Also: copy + verify of the same file by the
// copy job, beside `cp` followed by `openssl dgst -sha256` of both files.
#include <benchmark/benchmark.h>

#include "zembops/checksum/checksum.h"
#include "zembops_bench_util.h"

namespace {

// Hashes inside this process, so unlike the openssl run its time holds no process start.
void BM_Sha256_Zembops(benchmark::State& state) {
    const auto src = zb::large_file();
    for (auto _ : state) {
        auto d = zembops::sha256_file(src);
        if (!d) state.SkipWithError("sha256_file failed");
        // Nothing else uses the digest after the error test; this keeps the compiler from dropping
        // the work that makes it.
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * zb::large_file_bytes()));
}

void BM_Sha256_OpensslDgst(benchmark::State& state) {
    const auto src = zb::large_file();
    for (auto _ : state)
        if (!zb::run_tool({"openssl", "dgst", "-sha256", src.string()})) state.SkipWithError("openssl failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * zb::large_file_bytes()));
}

// Removing the previous copy is untimed, so each iteration times only the transfer into a cleared
// destination.
void BM_CopyVerify_Zembops(benchmark::State& state) {
    const auto src = zb::large_file();
    const auto dst = zb::bench_root() / "out-verify-zembops";
    for (auto _ : state) {
        state.PauseTiming();
        zb::clean_output(dst);
        state.ResumeTiming();
        auto errors = zb::run_transfer(zembops::transfer_request(false, {src}, dst, true));
        if (errors != 0) state.SkipWithError("the copy job reported errors");
    }
    // The loop cleans before each run, not after, so the last copy is still there.
    zb::clean_output(dst);
    // Counts the file once per iteration, though its copy is verified too; compare this rate with
    // the cp benchmark's, not with the plain hashes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * zb::large_file_bytes()));
}

void BM_CopyVerify_CpThenOpenssl(benchmark::State& state) {
    const auto src = zb::large_file();
    const auto dst = zb::bench_root() / "out-verify-cp";
    for (auto _ : state) {
        state.PauseTiming();
        zb::clean_output(dst);
        // cp does not make the parent folder of its target, so it must exist before the clock
        // starts.
        std::filesystem::create_directories(dst);
        state.ResumeTiming();
        const auto out = (dst / src.filename()).string();
        // openssl starts only if cp succeeded, and one call hashes the source and then the copy.
        if (!zb::run_tool({"cp", src.string(), out}) ||
            !zb::run_tool({"openssl", "dgst", "-sha256", src.string(), out}))
            state.SkipWithError("cp or openssl failed");
    }
    zb::clean_output(dst);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * zb::large_file_bytes()));
}

}  // namespace

// Wall time sets the rates, because the CPU time of a child process would not show in this
// process's own.
BENCHMARK(BM_Sha256_OpensslDgst)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Sha256_Zembops)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CopyVerify_CpThenOpenssl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CopyVerify_Zembops)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
