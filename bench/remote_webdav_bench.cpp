// Files down and up over WebDAV on loopback, against Apache with mod_dav started by the
// benchmark (plain HTTP, Basic login), beside `curl -o` / `curl -T` on the same server and
// the same file; and listing a folder of 10k entries beside curl's PROPFIND of it.
// Size: TF_BENCH_DAV_MIB (default 64; 256 for the published figures).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "remote/transfer_control.h"
#include "remote/webdav_backend.h"
#include "remote/webdav_listing.h"
#include "support/ftp_servers.h"
#include "support/webdav_servers.h"
#include "zembops_bench_util.h"

namespace {

namespace fs = std::filesystem;

// The variable counts MiB and the shift makes bytes of it: 64 << 20 is 67,108,864. The size of
// up.bin and the reported throughput both come from here.
std::uint64_t dav_bytes() { return zb::env_number("TF_BENCH_DAV_MIB", 64) << 20; }
// Both the number of files created and the count a listing must return.
constexpr int kListingEntries = 10'000;

// Members are destroyed in reverse order, so the server goes before the temporary folder it was
// started on. Keep work declared first.
struct Bench {
    tf::test::TempDir work;  // under the system temporary folder, which the server's user can pass
    std::unique_ptr<tf::test::WebDavServer> server;
    fs::path local;

    Bench() {
        tf::test::bypass_proxies_for_loopback();
        server = tf::test::start_apache_dav(work.path());
        local = work.path() / "local";
        fs::create_directories(local);
        const auto src = local / "up.bin";
        {
            std::ofstream out(src, std::ios::binary);
            // The fixed seed gives the same bytes on every run of the same size.
            std::mt19937_64 rng(13);
            std::vector<std::uint64_t> block(1 << 17);
            // A block is 1 << 17 words of 8 bytes, exactly 1 MiB, so the default size takes 64
            // rounds of fresh random data.
            for (std::uint64_t done = 0; done < dav_bytes(); done += 1 << 20) {
                for (auto& w : block) w = rng();
                out.write(reinterpret_cast<const char*>(block.data()),
                          static_cast<std::streamsize>(std::min<std::uint64_t>(1 << 20, dav_bytes() - done)));
            }
        }
        // The copy comes after the inner scope has closed the stream; before that, buffered bytes
        // could be missing from down.bin.
        fs::copy_file(src, server->files / "down.bin");
        fs::create_directories(server->files / "many");
        for (int i = 0; i < kListingEntries; ++i)
            std::ofstream(server->files / "many" / ("file-" + std::to_string(i) + ".txt")) << i;
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(server->location.port) + path;
    }
    std::string user() const { return server->location.username + ":" + server->location.password; }
};

// Built on the first call and shared from then on. Callers fetch it before their timing loop, so
// starting the server and writing the files is not measured.
Bench& bench() {
    static Bench b;
    return b;
}

void finish(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * dav_bytes()));
}

// Connects anew inside the timed loop, as each curl run also starts from nothing. The body returns
// an empty string for success, or the text that ends the benchmark.
template <class F>
void with_backend(benchmark::State& state, F&& body) {
    Bench& b = bench();
    for (auto _ : state) {
        auto fs = tf::webdav_connect(b.server->location);
        if (!fs) {
            // The library allows leaving its range loop early only once the state has been marked
            // as skipped.
            state.SkipWithError(fs.error().text.c_str());
            return;
        }
        if (auto err = body(**fs, b); !err.empty()) {
            state.SkipWithError(err.c_str());
            return;
        }
    }
}

void BM_DavDownload_Tarnwick(benchmark::State& state) {
    with_backend(state, [](tf::RemoteFs& fs, Bench& b) {
        auto control = tf::open_transfer_control();
        auto out = fs.download("/dav/down.bin", b.local / "got-tarnwick.bin", std::make_shared<tf::ProgressCounter>(0),
                               control.control);
        return out.kind == tf::TransferOutcome::Kind::Completed ? std::string() : out.error;
    });
    finish(state);
}

void BM_DavDownload_Curl(benchmark::State& state) {
    Bench& b = bench();
    // With -f curl exits with an error on an HTTP status of 400 or above, so an error page does
    // not pass for the file.
    for (auto _ : state)
        if (!zb::run_tool(
                {"curl", "-sf", "--user", b.user(), "-o", (b.local / "got-curl.bin").string(), b.url("/dav/down.bin")}))
            state.SkipWithError("curl failed");
    finish(state);
}

void BM_DavUpload_Tarnwick(benchmark::State& state) {
    // Each iteration writes the same remote name, so the first creates the file and later ones
    // replace it. The curl upload uses a name of its own.
    with_backend(state, [](tf::RemoteFs& fs, Bench& b) {
        auto control = tf::open_transfer_control();
        auto out = fs.upload(b.local / "up.bin", "/dav/put-tarnwick.bin", std::make_shared<tf::ProgressCounter>(0),
                             control.control);
        return out.kind == tf::TransferOutcome::Kind::Completed ? std::string() : out.error;
    });
    finish(state);
}

void BM_DavUpload_Curl(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state)
        if (!zb::run_tool(
                {"curl", "-sf", "--user", b.user(), "-T", (b.local / "up.bin").string(), b.url("/dav/put-curl.bin")}))
            state.SkipWithError("curl failed");
    finish(state);
}

// Request, whole reply and the entries read from it.
void BM_DavList10k_Tarnwick(benchmark::State& state) {
    with_backend(state, [](tf::RemoteFs& fs, Bench&) {
        auto listed = fs.list_dir("/dav/many");
        if (!listed) return listed.error().text;
        // A Depth: 1 reply also describes the folder itself, so 10,001 resources must come out as
        // 10,000 entries. Both branches are std::string because a lambda's returns must deduce to
        // one type.
        return listed->size() == kListingEntries ? std::string() : std::string("wrong entry count");
    });
    state.SetItemsProcessed(state.iterations() * kListingEntries);
}

// Request and whole reply only: curl does not read the XML.
void BM_DavList10k_Curl(benchmark::State& state) {
    Bench& b = bench();
    // Without -X, --data-binary would make curl send a POST. Depth: 1 asks for the folder and its
    // direct children.
    for (auto _ : state)
        if (!zb::run_tool({"curl", "-sf", "--user", b.user(), "-X", "PROPFIND", "-H", "Depth: 1", "-H",
                           "Content-Type: application/xml", "--data-binary", std::string(tf::kWebDavPropfindBody), "-o",
                           (b.local / "listing.xml").string(), b.url("/dav/many")}))
            state.SkipWithError("curl failed");
    state.SetItemsProcessed(state.iterations() * kListingEntries);
}

}  // namespace

// Real time is used because curl and the server work in other processes, whose processor time the
// benchmark's own thread would not show.
BENCHMARK(BM_DavDownload_Curl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DavDownload_Tarnwick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DavUpload_Curl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DavUpload_Tarnwick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DavList10k_Curl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DavList10k_Tarnwick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
