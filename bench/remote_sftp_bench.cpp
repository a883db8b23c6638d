// Connecting and listing a folder over SFTP on loopback, against the tests' sshd started
// by the benchmark, beside OpenSSH's own sftp client (`sftp -b` with `ls -l`) on the same
// server and folder. Folder size: TF_BENCH_SFTP_FILES (default 2000).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "remote/known_hosts.h"
#include "remote/sftp_backend.h"
#include "support/sshd_server.h"
#include "zembops_bench_util.h"

namespace {

namespace fs = std::filesystem;

// Sets both how many files are created and how many rows a listing must return, so it has to stay
// the same during a run.
std::uint64_t sftp_files() { return zb::env_number("TF_BENCH_SFTP_FILES", 2000); }

// The members are initialised in the order they are declared, and the later ones use `server`, so
// it must stay first.
struct Bench {
    std::unique_ptr<tf::test::SshdServer> server = tf::test::SshdServer::start();
    fs::path folder = server->files / "many";
    fs::path known = server->work / "bench_known_hosts";
    tf::test::GeneratedKey client = tf::test::generate_ssh_key(server->work, "client_ed25519");
    fs::path batch = server->work / "batch";

    // The streams here are temporaries, closed at the end of their statements, so the files are
    // complete before a client reads them.
    Bench() {
        fs::create_directories(folder);
        for (std::uint64_t i = 0; i < sftp_files(); ++i)
            std::ofstream(folder / ("file-" + std::to_string(i) + ".txt")) << i;
        // Lets the OpenSSH client log in with this key; in batch mode it can't ask for a password.
        server->add_authorized_key(client.public_line());
        // One host key entry serves both sides: options() hands this file to sftp_connect, and the
        // sftp command gets it as UserKnownHostsFile.
        std::ofstream(known) << tf::known_hosts_pattern("127.0.0.1", server->port) << " "
                             << server->host_key.public_line() << "\n";
        // sftp ends by itself after the last line of the batch file, so no quit command is needed.
        std::ofstream(batch) << "ls -l " << folder.string() << "\n";
    }
    tf::SftpConnectOptions options() const { return tf::SftpConnectOptions{known, std::chrono::milliseconds{15'000}}; }
};

Bench& bench() {
    static Bench b;
    return b;
}

void finish(benchmark::State& state) {
    // An item is one listed file: 5 iterations over 2000 files count as 10,000.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * sftp_files()));
}

void BM_SftpConnectAndList_Tarnwick(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) {
        auto fs_ = tf::sftp_connect(b.server->location, {}, b.options());
        if (!fs_) {
            state.SkipWithError(fs_.error().text.c_str());
            return;
        }
        auto rows = (*fs_)->list_dir(b.folder.string());
        // The count must match exactly, so a partial listing is reported as an error and not as a
        // fast result.
        if (!rows || rows->size() != sftp_files()) state.SkipWithError("listing failed");
    }
    finish(state);
}

void BM_SftpConnectAndList_OpenSsh(benchmark::State& state) {
    Bench& b = bench();
    // Strict checking refuses a host key that isn't in the file, and BatchMode turns off prompts,
    // so a wrong setup fails and doesn't wait for input.
    for (auto _ : state)
        if (!zb::run_tool({"sftp", "-q", "-i", b.client.private_key.string(), "-o", "BatchMode=yes", "-o",
                           "UserKnownHostsFile=" + b.known.string(), "-o", "StrictHostKeyChecking=yes", "-P",
                           std::to_string(b.server->port), "-b", b.batch.string(),
                           std::string(tf::test::kSftpTestUser) + "@127.0.0.1"}))
            state.SkipWithError("sftp failed");
    finish(state);
}

// The listing alone on an open connection.
void BM_SftpList_Tarnwick(benchmark::State& state) {
    Bench& b = bench();
    // Opened before the loop, so connecting and logging in stay out of the measured time; all
    // iterations share this connection.
    auto fs_ = tf::sftp_connect(b.server->location, {}, b.options());
    if (!fs_) {
        state.SkipWithError(fs_.error().text.c_str());
        return;
    }
    for (auto _ : state) {
        auto rows = (*fs_)->list_dir(b.folder.string());
        if (!rows || rows->size() != sftp_files()) state.SkipWithError("listing failed");
    }
    finish(state);
}

}  // namespace

BENCHMARK(BM_SftpConnectAndList_OpenSsh)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SftpConnectAndList_Tarnwick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SftpList_Tarnwick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
