// One file down and up over SFTP, process beside process: the program's download and
// upload jobs run by tf_remote_job beside OpenSSH's `sftp -b` (`get` / `put`) and `scp` on
// the same server and the same file, started in turn (A B, B A), directly (Arg 0) and
// through the relay that adds 10 ms each way (Arg 20). The world (server, key, relay,
// data) is sftp_world.h's: the file is down/large/large.bin, TF_BENCH_SFTP_MIB MiB
// (default 64; 256 for the published figures). TF_BENCH_PAIRS pairs (default 4). The counters are alternate()'s.
#include <benchmark/benchmark.h>

#include "sftp_world.h"

namespace {

using zb::sftp::World;
using zb::sftp::world;
namespace fs = std::filesystem;

const char* const kFile = "large/large.bin";

std::vector<std::string> program_download(const benchmark::State& state) {
    World& w = world();
    auto argv =
        w.program(state, "download-file", w.remote(std::string("down/") + kFile), (w.local / "got-program").string());
    argv.push_back(std::to_string(zb::sftp::large_bytes()));
    return argv;
}

std::vector<std::string> program_upload(const benchmark::State& state) {
    World& w = world();
    return w.program(state, "upload", (w.local / "up" / kFile).string(), w.remote("put-program"));
}

// The pairs, with the program's copy `got` checked after each of its runs.
void beside(benchmark::State& state, const std::vector<std::string>& program, const std::vector<std::string>& anchor,
            const fs::path& got, const char* what) {
    World& w = world();
    zb::alternate(
        state, program, anchor, [&] { w.clean(); }, [&] { return zb::tree_bytes(got) == zb::sftp::large_bytes(); });
    zb::sftp::label(state, what);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * zb::sftp::large_bytes()));
}

void BM_SftpDownload_TarnwickVsSftp(benchmark::State& state) {
    World& w = world();
    const auto anchor =
        w.sftp(state, "get " + w.remote(std::string("down/") + kFile) + " " + (w.local / "got-anchor").string() + "/",
               "batch-get");
    beside(state, program_download(state), anchor, w.local / "got-program", "one file, sftp get");
}

void BM_SftpDownload_TarnwickVsScp(benchmark::State& state) {
    World& w = world();
    const auto anchor =
        w.scp(state, w.remote_scp(std::string("down/") + kFile), (w.local / "got-anchor").string() + "/");
    beside(state, program_download(state), anchor, w.local / "got-program", "one file, scp");
}

void BM_SftpUpload_TarnwickVsSftp(benchmark::State& state) {
    World& w = world();
    const auto anchor =
        w.sftp(state, "put " + (w.local / "up" / kFile).string() + " " + w.remote("put-anchor") + "/", "batch-put");
    beside(state, program_upload(state), anchor, w.server->files / "put-program", "one file, sftp put");
}

void BM_SftpUpload_TarnwickVsScp(benchmark::State& state) {
    World& w = world();
    const auto anchor = w.scp(state, (w.local / "up" / kFile).string(), w.remote_scp("put-anchor/"));
    beside(state, program_upload(state), anchor, w.server->files / "put-program", "one file, scp");
}

}  // namespace

BENCHMARK(BM_SftpDownload_TarnwickVsSftp)
    ->Arg(0)
    ->Arg(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(zb::pair_count(4));
BENCHMARK(BM_SftpDownload_TarnwickVsScp)
    ->Arg(0)
    ->Arg(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(zb::pair_count(4));
BENCHMARK(BM_SftpUpload_TarnwickVsSftp)
    ->Arg(0)
    ->Arg(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(zb::pair_count(4));
BENCHMARK(BM_SftpUpload_TarnwickVsScp)
    ->Arg(0)
    ->Arg(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(zb::pair_count(4));
