// The remote jobs over FTP on loopback, against pyftpdlib started by the benchmark (the
// test fixture's server): a tree of small files and one large file, downloaded with the
// download job and uploaded with the upload job, beside `lftp -e "mirror ..."` and
// `mirror -R` run as whole processes on the same server and the same data. Both move one
// file at a time over one connection. Sizes: TF_BENCH_REMOTE_FILES (default 200; 1000
// for the published figures) files of 1 to 8 KiB, TF_BENCH_REMOTE_MIB (default 16; 256)
// for the large file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "remote/remote_jobs.h"
#include "support/ftp_servers.h"
#include "util/channel.h"
#include "zembops/job_protocol.h"
#include "zembops_bench_util.h"

namespace {

namespace fs = std::filesystem;

std::uint64_t remote_files() { return zb::env_number("TF_BENCH_REMOTE_FILES", 200); }
std::uint64_t remote_bytes() { return zb::env_number("TF_BENCH_REMOTE_MIB", 16) << 20; }

// The server, with the data on both sides: files/down/{tree,big} on the server, the same
// under local/ for the uploads.
struct World {
    std::unique_ptr<tf::test::FtpServer> server;
    fs::path local = zb::bench_root() / "remote-local";
    std::uint64_t tree_bytes = 0;

    World() {
        tf::test::bypass_proxies_for_loopback();
        server = tf::test::start_pyftpdlib(zb::bench_root());
        const fs::path down = server->files / "down";
        std::mt19937 rng(23);
        std::string data(8192, 'x');
        for (auto& c : data) c = static_cast<char>(rng());
        for (std::uint64_t i = 0; i < remote_files(); ++i) {
            const fs::path dir = local / "tree" / ("folder" + std::to_string(i % 10));
            fs::create_directories(dir);
            std::ofstream out(dir / ("file" + std::to_string(i) + ".dat"), std::ios::binary);
            out.write(data.data(), 1024 + static_cast<std::streamsize>(rng() % 7168));
        }
        fs::create_directories(local / "big");
        zb::write_random_file(local / "big/large.bin", remote_bytes(), 29);
        fs::create_directories(down);
        fs::copy(local / "tree", down / "tree", fs::copy_options::recursive);
        fs::copy(local / "big", down / "big", fs::copy_options::recursive);
        tree_bytes = zb::tree_bytes(local / "tree");
    }
    std::string remote(const std::string& path) const {
        const std::string& root = server->remote_root;
        return (root.ends_with('/') ? root : root + "/") + path;
    }
    std::vector<std::string> lftp(const std::string& command) const {
        return {"lftp",
                "-u",
                server->location.username + "," + server->location.password,
                "-p",
                std::to_string(server->location.port),
                "-e",
                "set ftp:ssl-allow no; set ftp:passive-mode on; set cmd:fail-exit yes; " + command + "; bye",
                "127.0.0.1"};
    }
};

World& world() {
    static World w;
    return w;
}

// The data set of a run: 0 the small-file tree, 1 the large file (in its folder).
std::string set_name(const benchmark::State& state) { return state.range(0) == 0 ? "tree" : "big"; }

std::uint64_t set_bytes(const benchmark::State& state) {
    return state.range(0) == 0 ? world().tree_bytes : remote_bytes();
}

// The counters, once the last copy was checked to hold every byte.
void finish(benchmark::State& state, const fs::path& copy) {
    if (!fs::exists(copy) || zb::tree_bytes(copy) != set_bytes(state))
        return state.SkipWithError("the copy is incomplete");
    const std::uint64_t bytes = set_bytes(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    if (state.range(0) == 0)
        state.counters["files/s"] =
            benchmark::Counter(static_cast<double>(state.iterations() * remote_files()), benchmark::Counter::kIsRate);
    state.SetLabel(set_name(state));
}

// Runs a job body on this thread; the number of item errors it sent.
template <class Body>
std::uint64_t run_job(Body body) {
    auto [mtx, mrx] = tf::make_channel<zembops::JobMessage>();
    auto [ctx, crx] = tf::make_channel<zembops::JobControl>();
    zembops::JobReporter reporter(std::move(mtx));
    body(reporter, crx);
    std::uint64_t errors = reporter.errors_sent();
    zembops::JobMessage m;
    while (mrx.try_recv(m) == tf::RecvStatus::Value)
        if (std::holds_alternative<zembops::msg::Finished>(m) && std::get<zembops::msg::Finished>(m).error_count > 0)
            errors = std::max<std::uint64_t>(errors, std::get<zembops::msg::Finished>(m).error_count);
    return errors;
}

void BM_RemoteDownload_Tarnwick(benchmark::State& state) {
    World& w = world();
    const std::string name = set_name(state);
    const fs::path out = w.local / "got-tarnwick";
    for (auto _ : state) {
        state.PauseTiming();
        zb::clean_output(out);
        fs::create_directories(out);
        state.ResumeTiming();
        const std::vector<tf::RemoteSourceItem> items{{w.remote("down/" + name), name, 0, true}};
        const std::uint64_t errors = run_job([&](zembops::JobReporter& r, tf::Receiver<zembops::JobControl>& c) {
            tf::remote_download_job(w.server->location, items, out, false, r, c);
        });
        if (errors != 0) return state.SkipWithError("the download job reported errors");
    }
    finish(state, out / name);
}

void BM_RemoteDownload_LftpMirror(benchmark::State& state) {
    World& w = world();
    const std::string name = set_name(state);
    const fs::path out = w.local / "got-lftp";
    for (auto _ : state) {
        state.PauseTiming();
        zb::clean_output(out);
        fs::create_directories(out);
        state.ResumeTiming();
        if (!zb::run_tool(w.lftp("mirror " + w.remote("down/" + name) + " " + (out / name).string())))
            return state.SkipWithError("lftp mirror failed");
    }
    finish(state, out / name);
}

void BM_RemoteUpload_Tarnwick(benchmark::State& state) {
    World& w = world();
    const std::string name = set_name(state);
    const fs::path on_server = w.server->files / "up-tarnwick";
    for (auto _ : state) {
        state.PauseTiming();
        zb::clean_output(on_server);
        fs::create_directories(on_server);
        state.ResumeTiming();
        const std::uint64_t errors = run_job([&](zembops::JobReporter& r, tf::Receiver<zembops::JobControl>& c) {
            tf::remote_upload_job(w.server->location, {w.local / name}, w.remote("up-tarnwick"), r, c);
        });
        if (errors != 0) return state.SkipWithError("the upload job reported errors");
    }
    finish(state, on_server / name);
}

void BM_RemoteUpload_LftpMirrorR(benchmark::State& state) {
    World& w = world();
    const std::string name = set_name(state);
    const fs::path on_server = w.server->files / "up-lftp";
    for (auto _ : state) {
        state.PauseTiming();
        zb::clean_output(on_server);
        fs::create_directories(on_server);
        state.ResumeTiming();
        if (!zb::run_tool(w.lftp("mirror -R " + (w.local / name).string() + " " + w.remote("up-lftp/" + name))))
            return state.SkipWithError("lftp mirror -R failed");
    }
    finish(state, on_server / name);
}

}  // namespace

BENCHMARK(BM_RemoteDownload_LftpMirror)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_RemoteDownload_Tarnwick)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_RemoteUpload_LftpMirrorR)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_RemoteUpload_Tarnwick)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
