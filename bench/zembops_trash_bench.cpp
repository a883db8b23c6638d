// Trash of many selected files (TF_BENCH_TRASH_FILES, default 10,000 empty files in one
// folder): the delete job to the trash beside `gio trash` given the same paths, run as a
// whole process. Each side gets freshly made files and an empty home trash; XDG_DATA_HOME
// points into the benchmark's temporary folder, on the same file system as the files, so
// that both sides rename into the home trash.
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "zembops/delete_job.h"
#include "zembops_bench_util.h"

namespace {

std::uint64_t trash_file_count() { return zb::env_number("TF_BENCH_TRASH_FILES", 10000); }

// A fresh folder of trash_file_count() empty files, an empty trash, and XDG_DATA_HOME
// pointed at it. Returns the paths, in listing order.
std::vector<zb::fs::path> make_trash_selection(const std::string& side) {
    const auto root = zb::bench_root() / ("trash-" + side);
    const auto data = zb::bench_root() / ("trash-data-" + side);
    zb::clean_output(root);
    zb::clean_output(data);
    zb::fs::create_directories(root);
    zb::fs::create_directories(data);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    std::vector<zb::fs::path> paths;
    const std::uint64_t n = trash_file_count();
    paths.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        auto p = root / ("selected file " + std::to_string(i) + ".txt");
        int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) ::close(fd);
        paths.push_back(std::move(p));
    }
    ::sync();
    return paths;
}

// True when every path left its folder and the trash holds one entry per path.
bool all_in_trash(const std::vector<zb::fs::path>& paths, const std::string& side) {
    for (const auto& p : paths)
        if (zb::fs::exists(zb::fs::symlink_status(p))) return false;
    const auto files = zb::bench_root() / ("trash-data-" + side) / "Trash/files";
    std::uint64_t n = 0;
    std::error_code ec;
    for (auto it = zb::fs::directory_iterator(files, ec); !ec && it != zb::fs::directory_iterator(); it.increment(ec))
        ++n;
    return n == paths.size();
}

void BM_Trash10kFiles_Zembops(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const auto paths = make_trash_selection("zembops");
        state.ResumeTiming();
        auto [mtx, mrx] = tf::make_channel<zembops::JobMessage>();
        auto [ctx, crx] = tf::make_channel<zembops::JobControl>();
        zembops::JobReporter r(std::move(mtx));
        zembops::delete_job(paths, /*permanent=*/false, r, crx);
        state.PauseTiming();
        if (r.errors_sent() != 0 || !all_in_trash(paths, "zembops")) state.SkipWithError("the trash job failed");
        state.ResumeTiming();
    }
    ::unsetenv("XDG_DATA_HOME");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * trash_file_count()));
}

void BM_Trash10kFiles_GioTrash(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const auto paths = make_trash_selection("gio");
        std::vector<std::string> argv{"gio", "trash"};
        for (const auto& p : paths) argv.push_back(p.string());
        state.ResumeTiming();
        const bool ok = zb::run_tool(argv);
        state.PauseTiming();
        if (!ok || !all_in_trash(paths, "gio")) state.SkipWithError("gio trash failed");
        state.ResumeTiming();
    }
    ::unsetenv("XDG_DATA_HOME");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * trash_file_count()));
}

}  // namespace

BENCHMARK(BM_Trash10kFiles_GioTrash)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Trash10kFiles_Zembops)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
