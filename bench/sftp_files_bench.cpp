// Folders over SFTP, process beside process: the program's download and upload jobs run by
// tf_remote_job (the jobs as the program runs them, in a process of their own) beside
// OpenSSH's `sftp -b` with `get -r` and `put -r`, started in turn (A B, B A) against the
// test sshd, directly (Arg 0) and through a relay that adds 10 ms each way (Arg 20: a
// 20 ms round trip). The data: TF_BENCH_SFTP_FILES files of 20 KB (default 250; 2000 and
// 10000 for the published figures) and one file of TF_BENCH_SFTP_MIB MiB (default 64;
// 256 for the published figures). The counters are alternate()'s: program_ms, anchor_ms,
// their ratio and the median of the pairs' own ratios (pair_ratio).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "delay_relay.h"
#include "remote/known_hosts.h"
#include "support/sshd_server.h"
#include "zembops_bench_util.h"

namespace {

namespace fs = std::filesystem;

std::uint64_t file_count() { return zb::env_number("TF_BENCH_SFTP_FILES", 250); }
std::uint64_t large_bytes() { return zb::env_number("TF_BENCH_SFTP_MIB", 64) << 20; }

struct World {
    std::unique_ptr<tf::test::SshdServer> server = tf::test::SshdServer::start();
    fs::path local = zb::bench_root() / "sftp-files";
    fs::path config = local / "config";
    tf::test::GeneratedKey key;
    zb::DelayRelay far{server->port, std::chrono::milliseconds(10)};

    World() {
        fs::create_directories(local / "up");
        key = tf::test::generate_ssh_key(local, "client_key");
        server->add_authorized_key(key.public_line());
        // The job reads the server's key from the configuration folder's known-hosts file,
        // for the server's own port and the relay's.
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("TF_REMOTE_PASSWORD", server->location.password.c_str(), 1);
        const fs::path known = tf::known_hosts_file_path();
        fs::create_directories(known.parent_path());
        std::ofstream hosts(known);
        for (std::uint16_t p : {server->port, far.port})
            hosts << tf::known_hosts_pattern("127.0.0.1", p) << " " << server->host_key.public_line() << "\n";
        hosts.close();
        std::mt19937_64 rng(41);
        std::string data(20000, '\0');
        const fs::path many = local / "up" / "many";
        fs::create_directories(many);
        for (std::uint64_t i = 0; i < file_count(); ++i) {
            for (auto& c : data) c = static_cast<char>(rng());
            std::ofstream(many / ("f" + std::to_string(i) + ".bin"), std::ios::binary) << data;
        }
        fs::create_directories(local / "up" / "large");
        zb::write_random_file(local / "up" / "large" / "large.bin", large_bytes(), 43);
        fs::copy(local / "up", server->files / "down", fs::copy_options::recursive);
        server->give_to_account(server->files / "down");
    }
    std::uint16_t port(const benchmark::State& state) const { return state.range(0) == 0 ? server->port : far.port; }
    std::string remote(const std::string& path) const { return server->remote_files + "/" + path; }

    std::vector<std::string> program(const benchmark::State& state, const std::string& mode, const std::string& from,
                                     const std::string& to) const {
        return {TF_REMOTE_JOB, mode, "sftp", "127.0.0.1", std::to_string(port(state)), server->location.username,
                from,          to};
    }
    std::vector<std::string> sftp(const benchmark::State& state, const std::string& command) const {
        const fs::path batch = local / "batch";
        std::ofstream(batch) << command << "\n";
        return {"sftp",
                "-q",
                "-b",
                batch.string(),
                "-F",
                "/dev/null",
                "-i",
                key.private_key.string(),
                "-o",
                "BatchMode=yes",
                "-o",
                "StrictHostKeyChecking=no",
                "-o",
                "UserKnownHostsFile=/dev/null",
                "-o",
                "LogLevel=ERROR",
                "-P",
                std::to_string(port(state)),
                std::string(tf::test::kSftpTestUser) + "@127.0.0.1"};
    }
    // Empties the folders the runs write into (untimed, before each run).
    void clean() const {
        for (const fs::path& p : {local / "got-program", local / "got-sftp"}) {
            zb::clean_output(p);
            fs::create_directories(p);
        }
        for (const char* name : {"put-program", "put-sftp"}) {
            zb::clean_output(server->files / name);
            fs::create_directories(server->files / name);
            server->give_to_account(server->files / name);
        }
    }
};

World& world() {
    static World w;
    return w;
}

void label(benchmark::State& state, const char* what) {
    state.SetLabel(std::string(what) + (state.range(0) == 0 ? ", 0 ms" : ", 20 ms round trip"));
}

// `folder` is "many" or "large".
void download(benchmark::State& state, const std::string& folder) {
    World& w = world();
    const auto program = w.program(state, "download", w.remote("down/" + folder), (w.local / "got-program").string());
    const auto anchor = w.sftp(state, "get -r " + w.remote("down/" + folder) + " " + (w.local / "got-sftp").string());
    zb::alternate(state, program, anchor, [&] { w.clean(); });
    if (zb::tree_bytes(w.local / "got-program") != zb::tree_bytes(w.local / "up" / folder))
        state.SkipWithError("the program's copy is incomplete");
}

void upload(benchmark::State& state, const std::string& folder) {
    World& w = world();
    const auto program = w.program(state, "upload", (w.local / "up" / folder).string(), w.remote("put-program"));
    const auto anchor = w.sftp(state, "put -r " + (w.local / "up" / folder).string() + " " + w.remote("put-sftp"));
    zb::alternate(state, program, anchor, [&] { w.clean(); });
    if (zb::tree_bytes(w.server->files / "put-program") != zb::tree_bytes(w.local / "up" / folder))
        state.SkipWithError("the program's copy is incomplete");
}

void BM_SftpManyFilesDownload_TarnwickVsSftp(benchmark::State& state) {
    download(state, "many");
    label(state, "20 KB files");
}
void BM_SftpManyFilesUpload_TarnwickVsSftp(benchmark::State& state) {
    upload(state, "many");
    label(state, "20 KB files");
}
void BM_SftpLargeFileDownload_TarnwickVsSftp(benchmark::State& state) {
    download(state, "large");
    label(state, "one file");
}
void BM_SftpLargeFileUpload_TarnwickVsSftp(benchmark::State& state) {
    upload(state, "large");
    label(state, "one file");
}

}  // namespace

BENCHMARK(BM_SftpManyFilesDownload_TarnwickVsSftp)
    ->Arg(0)
    ->Arg(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);
BENCHMARK(BM_SftpManyFilesUpload_TarnwickVsSftp)
    ->Arg(0)
    ->Arg(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);
BENCHMARK(BM_SftpLargeFileDownload_TarnwickVsSftp)
    ->Arg(0)
    ->Arg(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);
BENCHMARK(BM_SftpLargeFileUpload_TarnwickVsSftp)
    ->Arg(0)
    ->Arg(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);
