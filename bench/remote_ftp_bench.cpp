// Files down and up over FTP on loopback, against pyftpdlib started by the benchmark,
// beside `curl -o` / `curl -T` and lftp get / put on the same server and the same file.
// Size: TF_BENCH_FTP_MIB (default 64; 256 for the published figures).
#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/tcp.h"
#include "remote/ftp_backend.h"
#include "remote/transfer_control.h"
#include "zembops_bench_util.h"

// Each benchmark takes the one Server from server(), whose first call starts the FTP process,
// waits until a login works and puts the data file on both sides, all before the timed loop
// begins. The in-process cases then log in and move the file in every iteration, while the tool
// cases run a whole process for the same work. Outputs have a name per client, so the cases don't
// overwrite each other's results. finish() assumes that every iteration moved exactly ftp_bytes()
// bytes.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The shift turns MiB into bytes: 64 << 20 is 67,108,864. The setting is looked up on each call,
// so it must stay the same for the whole run, or the file's size and the reported rate would
// disagree.
std::uint64_t ftp_bytes() { return zb::env_number("TF_BENCH_FTP_MIB", 64) << 20; }

// pyftpdlib on a free loopback port over its own folder, stopped at exit.
struct Server {
    // Stays -1 until posix_spawn fills it in; the destructor signals only a pid above 0.
    pid_t pid = -1;
    std::uint16_t port = 0;
    fs::path files;
    fs::path local;
    tf::RemoteLocation location;

    Server() {
        ::setenv("NO_PROXY", "127.0.0.1", 1);
        ::setenv("no_proxy", "127.0.0.1", 1);
        files = zb::bench_root() / "ftp-server";
        local = zb::bench_root() / "ftp-local";
        fs::create_directories(files);
        fs::create_directories(local);
        // Port 0 lets the system choose a free port. The listener is a temporary that ends with
        // this statement, before pyftpdlib is told to bind the same number.
        port = tf::platform::TcpListener::listen_loopback(0).value().port();
        // posix_spawn does no PATH search, hence the full path of the interpreter. -w gives the
        // user write access, which the uploads need, and -d makes `files` the root that remote
        // paths such as /down.bin start from.
        std::vector<std::string> argv = {
            "/usr/bin/python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", std::to_string(port), "-w", "-d",
            files.string(),     "-u", "bench",     "-P", "bench"};
        std::vector<char*> args;
        // These pointers lead into the strings of argv, so argv must not change or go away before
        // posix_spawn has returned.
        for (auto& a : argv) args.push_back(a.data());
        // The argument list has to end with a null pointer.
        args.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // Standard output and error go to /dev/null, so the server's log lines don't mix with the
        // benchmark's results.
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) throw std::runtime_error("cannot start pyftpdlib");
        location.host = "127.0.0.1";
        location.port = port;
        location.username = "bench";
        location.password = "bench";
        location.protocol = tf::RemoteProtocol::Ftp;
        const auto limit = std::chrono::steady_clock::now() + 30s;
        // A real login is the test of readiness, tried about every 20 ms for up to 30 s. If the
        // child has already exited, waitpid with WNOHANG returns its pid and the loop ends early,
        // without using up the time limit.
        while (std::chrono::steady_clock::now() < limit) {
            if (auto c = tf::ftp_connect(location)) return;
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) break;
            ::usleep(20'000);  // the server is starting
        }
        throw std::runtime_error("pyftpdlib did not start");
    }
    // Runs at program exit, as the object is a function static. The blocking waitpid after SIGTERM
    // reaps the child, so no zombie is left.
    ~Server() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
    }
    // The slash is added here, so names come without a leading one: "folder/down.bin", not
    // "/folder/down.bin".
    std::string url(const std::string& name) const { return "ftp://127.0.0.1:" + std::to_string(port) + "/" + name; }
};

Server& server() {
    static Server s;
    // Initialised once, after `s`, because the lambda copies into the folders that the Server
    // constructor made.
    static bool made = [] {
        // One file of pseudo-random bytes on both sides.
        const auto src = zb::bench_root() / "ftp-data.bin";
        {
            // The inner block closes the stream, so everything is flushed before the file is
            // copied below.
            std::ofstream out(src, std::ios::binary);
            // The fixed seed gives the same bytes in every run.
            std::mt19937_64 rng(11);
            // 1 << 17 words of 8 bytes are 1 MiB, the step of the loop below; 64 MiB take 64
            // writes.
            std::vector<std::uint64_t> block(1 << 17);
            for (std::uint64_t done = 0; done < ftp_bytes(); done += 1 << 20) {
                for (auto& w : block) w = rng();
                out.write(reinterpret_cast<const char*>(block.data()),
                          static_cast<std::streamsize>(std::min<std::uint64_t>(1 << 20, ftp_bytes() - done)));
            }
        }
        // A file kept from an earlier run is replaced; without this option copy_file would fail on
        // it.
        fs::copy_file(src, s.files / "down.bin", fs::copy_options::overwrite_existing);
        // The job benchmark downloads a whole folder, so this one holds just the single file and
        // its byte count can be compared with ftp_bytes().
        fs::create_directories(s.files / "folder");
        fs::copy_file(src, s.files / "folder" / "down.bin", fs::copy_options::overwrite_existing);
        fs::copy_file(src, s.local / "up.bin", fs::copy_options::overwrite_existing);
        return true;
    }();
    (void)made;
    return s;
}

void finish(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ftp_bytes()));
}

void BM_FtpDownload_Tarnwick(benchmark::State& state) {
    Server& s = server();
    for (auto _ : state) {
        // Connecting is inside the timed loop because curl and lftp also log in anew for each
        // file.
        auto fs = tf::ftp_connect(s.location);
        if (!fs) {
            state.SkipWithError(fs.error().text.c_str());
            return;
        }
        auto control = tf::open_transfer_control();
        auto out = (*fs)->download("/down.bin", s.local / "got-tarnwick.bin", std::make_shared<tf::ProgressCounter>(0),
                                   control.control);
        if (out.kind != tf::TransferOutcome::Kind::Completed) state.SkipWithError(out.error.c_str());
    }
    finish(state);
}

void BM_FtpDownload_Curl(benchmark::State& state) {
    Server& s = server();
    for (auto _ : state)
        if (!zb::run_tool(
                {"curl", "-s", "--user", "bench:bench", "-o", (s.local / "got-curl.bin").string(), s.url("down.bin")}))
            state.SkipWithError("curl failed");
    finish(state);
}

// The download job in a process of its own (tf_remote_job, the folder holding the file)
// beside curl's process, in turn; the counters are alternate()'s.
void BM_FtpDownload_TarnwickJobVsCurl(benchmark::State& state) {
    Server& s = server();
    ::setenv("TF_REMOTE_PASSWORD", "bench", 1);
    const fs::path got = s.local / "got-job";
    // The order is the one tf_remote_job expects: mode, protocol, host, port, user, remote folder,
    // local folder. The password isn't among them; it goes through the environment variable set
    // above.
    const std::vector<std::string> program = {TF_REMOTE_JOB,          "download", "ftp",     "127.0.0.1",
                                              std::to_string(s.port), "bench",    "/folder", got.string()};
    const std::vector<std::string> anchor = {
        "curl", "-s", "--user", "bench:bench", "-o", (s.local / "got-curl.bin").string(), s.url("folder/down.bin")};
    // The lambda empties and recreates the job's target folder, so that an older copy can't count
    // towards the size check below.
    zb::alternate(state, program, anchor, [&] {
        zb::clean_output(got);
        fs::create_directories(got);
    });
    // Looks at the copy left by the last run: the total under `got` must equal the source's size.
    if (zb::tree_bytes(got) != ftp_bytes()) state.SkipWithError("the job's copy is incomplete");
    finish(state);
}

// The closing "bye" makes lftp exit when the transfer is done, and xfer:clobber lets `get` replace
// the file of the previous iteration. The command is inserted unquoted, so paths in it must not
// contain spaces or semicolons.
std::vector<std::string> lftp(const Server& s, const std::string& command) {
    return {"lftp",
            "-u",
            "bench,bench",
            "-p",
            std::to_string(s.port),
            "-e",
            "set ftp:ssl-allow no; set ftp:passive-mode on; set xfer:clobber on; " + command + "; bye",
            "127.0.0.1"};
}

void BM_FtpDownload_Lftp(benchmark::State& state) {
    Server& s = server();
    for (auto _ : state)
        if (!zb::run_tool(lftp(s, "get down.bin -o " + (s.local / "got-lftp.bin").string())))
            state.SkipWithError("lftp failed");
    finish(state);
}

void BM_FtpUpload_Tarnwick(benchmark::State& state) {
    Server& s = server();
    for (auto _ : state) {
        auto fs = tf::ftp_connect(s.location);
        if (!fs) {
            state.SkipWithError(fs.error().text.c_str());
            return;
        }
        auto control = tf::open_transfer_control();
        auto out = (*fs)->upload(s.local / "up.bin", "/put-tarnwick.bin", std::make_shared<tf::ProgressCounter>(0),
                                 control.control);
        if (out.kind != tf::TransferOutcome::Kind::Completed) state.SkipWithError(out.error.c_str());
    }
    finish(state);
}

void BM_FtpUpload_Curl(benchmark::State& state) {
    Server& s = server();
    for (auto _ : state)
        if (!zb::run_tool(
                {"curl", "-s", "--user", "bench:bench", "-T", (s.local / "up.bin").string(), s.url("put-curl.bin")}))
            state.SkipWithError("curl failed");
    finish(state);
}

void BM_FtpUpload_Lftp(benchmark::State& state) {
    Server& s = server();
    for (auto _ : state)
        if (!zb::run_tool(lftp(s, "put " + (s.local / "up.bin").string() + " -o put-lftp.bin")))
            state.SkipWithError("lftp failed");
    finish(state);
}

}  // namespace

// Real time is used because the work happens in other processes, whose CPU time this one's clock
// wouldn't show.
BENCHMARK(BM_FtpDownload_Curl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FtpDownload_Lftp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Manual time, since one loop runs both the job and curl and its wall clock would mix the two.
BENCHMARK(BM_FtpDownload_TarnwickJobVsCurl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_FtpDownload_Tarnwick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FtpUpload_Curl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FtpUpload_Lftp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FtpUpload_Tarnwick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
