#pragma once
// The SFTP benchmarks' world, one for the whole benchmark program: the test sshd, a key it
// allows for OpenSSH's tools, the configuration folder whose known-hosts file the
// program's job reads (for the server's own port and the relay's), a relay that adds 10 ms
// each way (Arg 20: a 20 ms round trip; Arg 0: the server directly), and the data on both
// sides: down/many (TF_BENCH_SFTP_FILES files of 20 KB, default 250) and down/large (one
// file of TF_BENCH_SFTP_MIB MiB, default 64) on the server, the same under local/up.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "delay_relay.h"
#include "remote/known_hosts.h"
#include "support/sshd_server.h"
#include "zembops_bench_util.h"

namespace zb::sftp {

namespace fs = std::filesystem;

inline std::uint64_t file_count() { return zb::env_number("TF_BENCH_SFTP_FILES", 250); }
inline std::uint64_t large_bytes() { return zb::env_number("TF_BENCH_SFTP_MIB", 64) << 20; }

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
    // The options every OpenSSH tool gets: the key, no configuration, no host-key question.
    std::vector<std::string> ssh_options(const benchmark::State& state) const {
        return {"-F", "/dev/null",
                "-i", key.private_key.string(),
                "-o", "BatchMode=yes",
                "-o", "StrictHostKeyChecking=no",
                "-o", "UserKnownHostsFile=/dev/null",
                "-o", "LogLevel=ERROR",
                "-P", std::to_string(port(state))};
    }
    // `sftp -b` with the one command `command`, its batch file named after `name`.
    std::vector<std::string> sftp(const benchmark::State& state, const std::string& command,
                                  const std::string& name = "batch") const {
        const fs::path batch = local / name;
        std::ofstream(batch) << command << "\n";
        std::vector<std::string> argv = {"sftp", "-q", "-b", batch.string()};
        for (auto& o : ssh_options(state)) argv.push_back(o);
        argv.push_back(std::string(tf::test::kSftpTestUser) + "@127.0.0.1");
        return argv;
    }
    // `scp` from `from` to `to`, where a remote path is written remote_scp(path).
    std::vector<std::string> scp(const benchmark::State& state, const std::string& from, const std::string& to) const {
        std::vector<std::string> argv = {"scp", "-q"};
        for (auto& o : ssh_options(state)) argv.push_back(o);
        argv.push_back(from);
        argv.push_back(to);
        return argv;
    }
    std::string remote_scp(const std::string& path) const {
        return std::string(tf::test::kSftpTestUser) + "@127.0.0.1:" + remote(path);
    }
    // Empties the folders the runs write into (untimed, before each run).
    void clean() const {
        for (const fs::path& p : {local / "got-program", local / "got-anchor"}) {
            zb::clean_output(p);
            fs::create_directories(p);
        }
        for (const char* name : {"put-program", "put-anchor"}) {
            zb::clean_output(server->files / name);
            fs::create_directories(server->files / name);
            server->give_to_account(server->files / name);
        }
    }
};

inline World& world() {
    static World w;
    return w;
}

inline void label(benchmark::State& state, const std::string& what) {
    state.SetLabel(what + (state.range(0) == 0 ? ", 0 ms" : ", 20 ms round trip"));
}

}  // namespace zb::sftp
