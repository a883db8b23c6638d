// A verified copy of one file (64 MiB by default, 1 GiB with TF_BENCH_VERIFY_1G=1): the copy
// job with verification beside what a user would type for the same guarantee, each step a
// whole process: `cp`, `sync`, the copy's cached pages dropped (`dd oflag=nocache
// conv=notrunc,fdatasync count=0`), then `sha256sum` of the source and of the copy, both
// at once. Counter `side_by_side`: whether the job hashed the two files at once here.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "zembops/checksum/pair_hash.h"
#include "zembops_bench_util.h"

namespace {

std::uint64_t verify_bytes() {
    const char* big = std::getenv("TF_BENCH_VERIFY_1G");
    return (big != nullptr && std::string(big) == "1" ? 1024ull : 64ull) << 20;
}

const zb::fs::path& verify_source() {
    static const zb::fs::path p = [] {
        auto f = zb::bench_root() / "verify-source.bin";
        zb::write_random_file(f, verify_bytes(), 11);
        ::sync();
        return f;
    }();
    return p;
}

pid_t spawn_to_file(const std::vector<std::string>& argv, const zb::fs::path& out) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

bool wait_ok(pid_t pid) {
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string first_word(const zb::fs::path& p) {
    std::ifstream in(p);
    std::string w;
    in >> w;
    return w;
}

void BM_VerifiedCopy_CpSyncDropSha256sum(benchmark::State& state) {
    const auto& src = verify_source();
    const auto dst = zb::bench_root() / "verify-out-anchor.bin";
    const auto sum_src = zb::bench_root() / "sum-src", sum_dst = zb::bench_root() / "sum-dst";
    for (auto _ : state) {
        state.PauseTiming();
        zb::clean_output(dst);
        state.ResumeTiming();
        bool ok = zb::run_tool({"cp", src.string(), dst.string()}) && zb::run_tool({"sync", dst.string()}) &&
                  zb::run_tool({"dd", "of=" + dst.string(), "oflag=nocache", "conv=notrunc,fdatasync", "count=0",
                                "status=none"});
        const pid_t a = spawn_to_file({"sha256sum", src.string()}, sum_src);
        const pid_t b = spawn_to_file({"sha256sum", dst.string()}, sum_dst);
        ok = wait_ok(a) && wait_ok(b) && ok;
        state.PauseTiming();
        if (!ok || first_word(sum_src).size() != 64 || first_word(sum_src) != first_word(sum_dst))
            state.SkipWithError("the anchor's copy or hashes failed");
        state.ResumeTiming();
    }
    zb::clean_output(dst);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * verify_bytes()));
}

void BM_VerifiedCopy_Zembops(benchmark::State& state) {
    const auto& src = verify_source();
    const auto out = zb::bench_root() / "verify-out-zembops";
    zembops::TransferRequest req{false, {{src, out / "copy.bin"}}, true};
    for (auto _ : state) {
        state.PauseTiming();
        zb::clean_output(out);
        zb::fs::create_directories(out);
        state.ResumeTiming();
        if (zb::run_transfer(req) != 0) state.SkipWithError("the verified copy failed");
    }
    zembops::PairHasher hasher;
    state.counters["side_by_side"] = hasher.side_by_side(src, out / "copy.bin") ? 1 : 0;
    zb::clean_output(out);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * verify_bytes()));
}

}  // namespace

BENCHMARK(BM_VerifiedCopy_CpSyncDropSha256sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_VerifiedCopy_Zembops)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
