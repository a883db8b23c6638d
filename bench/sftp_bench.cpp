// Files down and up over SFTP on loopback, against the test sshd started by the
// benchmark, beside OpenSSH's `sftp -b` and `scp` on the same server and the same file
// (both logging in with a key the fixture makes and allows, so no password prompt).
// Size: TF_BENCH_SFTP_MIB (default 64; 256 for the published figures).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "remote/known_hosts.h"
#include "remote/sftp_backend.h"
#include "remote/transfer_control.h"
#include "support/sshd_server.h"
#include "zembops_bench_util.h"

namespace {

namespace fs = std::filesystem;

std::uint64_t sftp_bytes() { return zb::env_number("TF_BENCH_SFTP_MIB", 64) << 20; }

struct Bench {
    std::unique_ptr<tf::test::SshdServer> server = tf::test::SshdServer::start();
    fs::path local = zb::bench_root() / "sftp-local";
    tf::test::GeneratedKey key;
    tf::SftpConnectOptions options;

    Bench() {
        fs::create_directories(local);
        key = tf::test::generate_ssh_key(local, "client_key");
        server->add_authorized_key(key.public_line());
        options.known_hosts = local / "known_hosts";
        std::ofstream(*options.known_hosts)
            << tf::known_hosts_pattern("127.0.0.1", server->port) << " " << server->host_key.public_line() << "\n";
        // One file of pseudo-random bytes on both sides.
        const fs::path src = local / "up.bin";
        {
            std::ofstream out(src, std::ios::binary);
            std::mt19937_64 rng(17);
            std::vector<std::uint64_t> block(1 << 17);
            for (std::uint64_t done = 0; done < sftp_bytes(); done += 1 << 20) {
                for (auto& w : block) w = rng();
                out.write(reinterpret_cast<const char*>(block.data()),
                          static_cast<std::streamsize>(std::min<std::uint64_t>(1 << 20, sftp_bytes() - done)));
            }
        }
        fs::copy_file(src, down(), fs::copy_options::overwrite_existing);
        server->give_to_account(down());
    }
    fs::path down() const { return server->files / "down.bin"; }
    std::string put(const std::string& name) const { return (server->files / name).string(); }
    // The options every OpenSSH tool gets: the key, no configuration, no host-key question.
    std::vector<std::string> ssh_options() const {
        return {"-F", "/dev/null",
                "-i", key.private_key.string(),
                "-o", "BatchMode=yes",
                "-o", "StrictHostKeyChecking=no",
                "-o", "UserKnownHostsFile=/dev/null",
                "-o", "LogLevel=ERROR",
                "-P", std::to_string(server->port)};
    }
    std::string remote(const std::string& path) const {
        return std::string(tf::test::kSftpTestUser) + "@127.0.0.1:" + path;
    }
    std::vector<std::string> sftp_batch(const std::string& command) const {
        const fs::path batch = local / "batch";
        std::ofstream(batch) << command << "\n";
        std::vector<std::string> argv = {"sftp", "-q", "-b", batch.string()};
        for (auto& o : ssh_options()) argv.push_back(o);
        argv.push_back(std::string(tf::test::kSftpTestUser) + "@127.0.0.1");
        return argv;
    }
    std::vector<std::string> scp(const std::string& from, const std::string& to) const {
        std::vector<std::string> argv = {"scp", "-q"};
        for (auto& o : ssh_options()) argv.push_back(o);
        argv.push_back(from);
        argv.push_back(to);
        return argv;
    }
};

Bench& bench() {
    static Bench b;
    return b;
}

void finish(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sftp_bytes()));
}

void run_ours(benchmark::State& state, bool upload) {
    Bench& b = bench();
    for (auto _ : state) {
        auto fs = tf::sftp_connect(b.server->location, {}, b.options);
        if (!fs) {
            state.SkipWithError(fs.error().text.c_str());
            return;
        }
        auto control = tf::open_transfer_control();
        auto counter = std::make_shared<tf::ProgressCounter>(0);
        const auto out =
            upload ? (*fs)->upload(b.local / "up.bin", b.put("put-tarnwick.bin"), counter, control.control)
                   : (*fs)->download(b.down().string(), b.local / "got-tarnwick.bin", counter, control.control);
        if (out.kind != tf::TransferOutcome::Kind::Completed) state.SkipWithError(out.error.c_str());
    }
    finish(state);
}

void BM_SftpDownload_Tarnwick(benchmark::State& state) { run_ours(state, false); }
void BM_SftpUpload_Tarnwick(benchmark::State& state) { run_ours(state, true); }

void BM_SftpDownload_OpenSshSftp(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state)
        if (!zb::run_tool(b.sftp_batch("get " + b.down().string() + " " + (b.local / "got-sftp.bin").string())))
            state.SkipWithError("sftp -b failed");
    finish(state);
}

void BM_SftpUpload_OpenSshSftp(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state)
        if (!zb::run_tool(b.sftp_batch("put " + (b.local / "up.bin").string() + " " + b.put("put-sftp.bin"))))
            state.SkipWithError("sftp -b failed");
    finish(state);
}

void BM_SftpDownload_Scp(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state)
        if (!zb::run_tool(b.scp(b.remote(b.down().string()), (b.local / "got-scp.bin").string())))
            state.SkipWithError("scp failed");
    finish(state);
}

void BM_SftpUpload_Scp(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state)
        if (!zb::run_tool(b.scp((b.local / "up.bin").string(), b.remote(b.put("put-scp.bin")))))
            state.SkipWithError("scp failed");
    finish(state);
}

}  // namespace

BENCHMARK(BM_SftpDownload_OpenSshSftp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SftpDownload_Scp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SftpDownload_Tarnwick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SftpUpload_OpenSshSftp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SftpUpload_Scp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SftpUpload_Tarnwick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
