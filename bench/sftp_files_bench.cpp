// Folders over SFTP, process beside process: the program's download and upload jobs run by
// tf_remote_job (the jobs as the program runs them, in a process of their own) beside
// OpenSSH's `sftp -b` with `get -r` and `put -r`, started in turn (A B, B A) against the
// test sshd, directly (Arg 0) and through a relay that adds 10 ms each way (Arg 20: a
// 20 ms round trip). The data: TF_BENCH_SFTP_FILES files of 20 KB (default 250; 2000 and
// 10000 for the published figures) and one file of TF_BENCH_SFTP_MIB MiB (default 64;
// 256 for the published figures). TF_BENCH_PAIRS pairs (default 4). The counters are alternate()'s: program_ms, anchor_ms,
// their ratio and the median of the pairs' own ratios (pair_ratio).
#include <benchmark/benchmark.h>

#include "sftp_world.h"

namespace {

using zb::sftp::World;
using zb::sftp::world;
namespace fs = std::filesystem;

// `folder` is "many" or "large".
void download(benchmark::State& state, const std::string& folder) {
    World& w = world();
    const auto program = w.program(state, "download", w.remote("down/" + folder), (w.local / "got-program").string());
    const auto anchor = w.sftp(state, "get -r " + w.remote("down/" + folder) + " " + (w.local / "got-anchor").string());
    zb::alternate(
        state, program, anchor, [&] { w.clean(); },
        [&] { return zb::tree_bytes(w.local / "got-program") == zb::tree_bytes(w.local / "up" / folder); });
}

void upload(benchmark::State& state, const std::string& folder) {
    World& w = world();
    const auto program = w.program(state, "upload", (w.local / "up" / folder).string(), w.remote("put-program"));
    const auto anchor = w.sftp(state, "put -r " + (w.local / "up" / folder).string() + " " + w.remote("put-anchor"));
    zb::alternate(
        state, program, anchor, [&] { w.clean(); },
        [&] { return zb::tree_bytes(w.server->files / "put-program") == zb::tree_bytes(w.local / "up" / folder); });
}

void BM_SftpManyFilesDownload_TarnwickVsSftp(benchmark::State& state) {
    download(state, "many");
    zb::sftp::label(state, "20 KB files");
}
void BM_SftpManyFilesUpload_TarnwickVsSftp(benchmark::State& state) {
    upload(state, "many");
    zb::sftp::label(state, "20 KB files");
}
void BM_SftpLargeFileDownload_TarnwickVsSftp(benchmark::State& state) {
    download(state, "large");
    zb::sftp::label(state, "one file");
}
void BM_SftpLargeFileUpload_TarnwickVsSftp(benchmark::State& state) {
    upload(state, "large");
    zb::sftp::label(state, "one file");
}

}  // namespace

BENCHMARK(BM_SftpManyFilesDownload_TarnwickVsSftp)
    ->Arg(0)
    ->Arg(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(zb::pair_count(4));
BENCHMARK(BM_SftpManyFilesUpload_TarnwickVsSftp)
    ->Arg(0)
    ->Arg(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(zb::pair_count(4));
BENCHMARK(BM_SftpLargeFileDownload_TarnwickVsSftp)
    ->Arg(0)
    ->Arg(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(zb::pair_count(4));
BENCHMARK(BM_SftpLargeFileUpload_TarnwickVsSftp)
    ->Arg(0)
    ->Arg(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(zb::pair_count(4));
