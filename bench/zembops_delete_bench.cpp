// Deletion of a folder of 100,000 files (TF_BENCH_DELETE_FILES, spread over 100 folders):
// permanently by the delete job beside `rm -rf`, and to the trash, where the whole folder
// is one rename whatever it holds (the folder keeps its inode: counter `same_inode`).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/trash.h"
#include "zembops/delete_job.h"
#include "zembops_bench_util.h"

namespace {

std::uint64_t delete_file_count() { return zb::env_number("TF_BENCH_DELETE_FILES", 100000); }

// `root` with delete_file_count() empty files in 100 folders, written back to disk.
void make_delete_tree(const zb::fs::path& root) {
    const std::uint64_t n = delete_file_count();
    for (std::uint64_t i = 0; i < 100; ++i) zb::fs::create_directories(root / ("folder" + std::to_string(i)));
    for (std::uint64_t i = 0; i < n; ++i) {
        const auto p = root / ("folder" + std::to_string(i % 100)) / ("file" + std::to_string(i));
        int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) ::close(fd);
    }
    ::sync();
}

// Runs the delete worker on this thread; returns the number of item errors.
std::uint64_t run_delete(const zb::fs::path& path, bool permanent) {
    auto [mtx, mrx] = tf::make_channel<zembops::JobMessage>();
    auto [ctx, crx] = tf::make_channel<zembops::JobControl>();
    zembops::JobReporter r(std::move(mtx));
    zembops::delete_job({path}, permanent, r, crx);
    return r.errors_sent();
}

void BM_Delete100k_RmRf(benchmark::State& state) {
    const auto root = zb::bench_root() / "delete-rm";
    for (auto _ : state) {
        state.PauseTiming();
        zb::clean_output(root);
        make_delete_tree(root);
        state.ResumeTiming();
        if (!zb::run_tool({"rm", "-rf", root.string()})) state.SkipWithError("rm -rf failed");
    }
    zb::clean_output(root);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * delete_file_count()));
}

void BM_Delete100k_Zembops(benchmark::State& state) {
    const auto root = zb::bench_root() / "delete-zembops";
    for (auto _ : state) {
        state.PauseTiming();
        zb::clean_output(root);
        make_delete_tree(root);
        state.ResumeTiming();
        if (run_delete(root, true) != 0 || zb::fs::exists(root)) state.SkipWithError("the delete job failed");
    }
    zb::clean_output(root);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * delete_file_count()));
}

void BM_Trash100kFolder(benchmark::State& state) {
    // The home trash on the benchmark's own file system, so that the move is a rename.
    const auto data = zb::bench_root() / "data";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    const auto root = zb::bench_root() / "trash-me";
    make_delete_tree(root);
    struct stat before {};
    ::lstat(root.c_str(), &before);
    bool same_inode = true;
    for (auto _ : state) {
        auto moved = tf::platform::move_to_trash(root);
        state.PauseTiming();
        if (!moved) {
            state.SkipWithError(moved.error().text.c_str());
            break;
        }
        struct stat after {};
        ::lstat(moved->parsing_name.c_str(), &after);
        same_inode = same_inode && after.st_ino == before.st_ino && after.st_dev == before.st_dev;
        if (!tf::platform::restore_from_trash(*moved)) {
            state.SkipWithError("the restore failed");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["same_inode"] = same_inode ? 1 : 0;
    zb::clean_output(root);
    zb::clean_output(data);
    ::unsetenv("XDG_DATA_HOME");
}

}  // namespace

BENCHMARK(BM_Delete100k_RmRf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Delete100k_Zembops)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Trash100kFolder)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(20);
