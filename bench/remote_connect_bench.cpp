// Connect in the network connection window, then the first listing of the new tab, over
// FTP (pyftpdlib) and WebDAV (Apache with mod_dav) on loopback: the form's check, the
// connect worker and its event, and the listing of the server's folder; beside curl
// connecting and listing the same folder as one process. Each iteration is a new connection.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "remote/connect_form.h"
#include "support/ftp_servers.h"
#include "support/webdav_servers.h"
#include "zembops_bench_util.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Servers {
    tf::test::TempDir work;
    std::unique_ptr<tf::test::FtpServer> ftp;
    std::unique_ptr<tf::test::WebDavServer> dav;

    Servers() {
        tf::test::bypass_proxies_for_loopback();
        ftp = tf::test::start_pyftpdlib(work.path());
        dav = tf::test::start_apache_dav(work.path());
        for (int i = 0; i < 100; ++i) {
            std::ofstream(ftp->files / ("file-" + std::to_string(i) + ".txt")) << i;
            std::ofstream(dav->files / ("file-" + std::to_string(i) + ".txt")) << i;
        }
    }
};

Servers& servers() {
    static Servers s;
    return s;
}

// What Connect does with the typed fields, then the tab's first listing; the number of rows.
std::size_t connect_and_list(const tf::RemoteLocation& l, const std::string& root, benchmark::State& state) {
    std::optional<tf::ConnectForm> form = tf::new_connect_form(tf::PaneSide::Left);
    form->protocol = l.protocol;
    form->host = l.host;
    form->port = std::to_string(l.port);
    form->username = l.username;
    form->password = l.password;
    form->root_path = root;
    form->insecure_http = l.insecure_http;
    tf::validate_and_connect(form);
    tf::ConnectEvent event;
    if (!form->events || form->events->recv_for(event, 60s) != tf::RecvStatus::Value) {
        state.SkipWithError("no connect event");
        return 0;
    }
    auto* connected = std::get_if<tf::connect_event::Connected>(&event);
    if (connected == nullptr) {
        state.SkipWithError("the connect failed");
        return 0;
    }
    auto rows = connected->backend->list_dir(connected->location.root_path);
    if (!rows) {
        state.SkipWithError(rows.error().text.c_str());
        return 0;
    }
    return rows->size();
}

void BM_ConnectAndListFtp_Tarnwick(benchmark::State& state) {
    Servers& s = servers();
    for (auto _ : state) benchmark::DoNotOptimize(connect_and_list(s.ftp->location, s.ftp->remote_root, state));
}

void BM_ConnectAndListFtp_Curl(benchmark::State& state) {
    Servers& s = servers();
    const auto& l = s.ftp->location;
    const std::string url = "ftp://127.0.0.1:" + std::to_string(l.port) + s.ftp->remote_root + "/";
    for (auto _ : state)
        if (!zb::run_tool({"curl", "-s", "--user", l.username + ":" + l.password, url}))
            state.SkipWithError("curl failed");
}

void BM_ConnectAndListDav_Tarnwick(benchmark::State& state) {
    Servers& s = servers();
    for (auto _ : state) benchmark::DoNotOptimize(connect_and_list(s.dav->location, s.dav->remote_root, state));
}

void BM_ConnectAndListDav_Curl(benchmark::State& state) {
    Servers& s = servers();
    const auto& l = s.dav->location;
    const std::string url = "http://127.0.0.1:" + std::to_string(l.port) + s.dav->remote_root + "/";
    for (auto _ : state)
        if (!zb::run_tool(
                {"curl", "-s", "-X", "PROPFIND", "-H", "Depth: 1", "--user", l.username + ":" + l.password, url}))
            state.SkipWithError("curl failed");
}

}  // namespace

BENCHMARK(BM_ConnectAndListFtp_Curl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_ConnectAndListFtp_Tarnwick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_ConnectAndListDav_Curl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_ConnectAndListDav_Tarnwick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
