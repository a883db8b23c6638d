// Listing a 100k-entry folder (made by the benchmark in a temporary folder).
// BM_ListFolderProcess100k: tf_pane_probe ls --unsorted (the rows a listing worker builds,
//   written "name size time" a row) against `find <dir> -mindepth 1 -maxdepth 1 -printf
//   '%f %s %T@\n'`, both whole processes writing to /dev/null, started in turn A B B A.
// BM_ListLocalFolder100k (the rows built) against BM_ReadDirEntries100k (the platform pass
//   alone): call against call, what building the rows adds.
// BM_ReloadTab100k and BM_QuietReinstallUnchanged100k: a synchronous reload and a quiet
//   reinstall of the same rows; no anchor.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "pane/listing.h"
#include "pane/local_listing.h"
#include "platform/dir_listing.h"
#include "zembops_bench_util.h"

namespace {

class BigFolder {
public:
    static const BigFolder& get() {
        static BigFolder f;
        return f;
    }
    const std::filesystem::path& path() const { return path_; }
    ~BigFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }

private:
    BigFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tf_bench_100k_XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        path_ = tmpl;
        const int dfd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY);
        std::string name;
        for (int i = 0; i < 100'000; ++i) {
            name = (i % 10 == 0 ? "folder_" : "file_") + std::to_string(i) + (i % 3 ? ".txt" : ".JPG");
            if (i % 10 == 0) {
                ::mkdirat(dfd, name.c_str(), 0755);
            } else {
                const int fd = ::openat(dfd, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                if (i % 7 == 0) (void)!::write(fd, "0123456789", 10);  // a short file is as good a row
                ::close(fd);
            }
        }
        ::close(dfd);
    }
    std::filesystem::path path_;
};

void BM_ListLocalFolder100k(benchmark::State& state) {
    const auto& dir = BigFolder::get().path();
    for (auto _ : state) {
        auto rows = tf::list_local_folder(dir, true);
        if (!rows || rows->size() != 100'000) state.SkipWithError("listing failed");
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_ListLocalFolder100k)->Unit(benchmark::kMillisecond);

// The platform pass alone (readdir + fstatat, no rows built).
void BM_ReadDirEntries100k(benchmark::State& state) {
    const auto& dir = BigFolder::get().path();
    for (auto _ : state) {
        std::size_t n = 0;
        auto r = tf::platform::read_dir_entries(dir, [&](const tf::platform::DirEntryInfo&) { ++n; });
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_ReadDirEntries100k)->Unit(benchmark::kMillisecond);

// What a synchronous reload costs: listing, sorting by name, parent row, install.
void BM_ReloadTab100k(benchmark::State& state) {
    tf::Tab tab;
    tab.path = BigFolder::get().path();
    for (auto _ : state) {
        tab.entries.clear();
        tab_reload_listing(tab, true);
        benchmark::DoNotOptimize(&tab.entries);
    }
    state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_ReloadTab100k)->Unit(benchmark::kMillisecond);

void BM_QuietReinstallUnchanged100k(benchmark::State& state) {
    tf::Tab tab;
    tab.path = BigFolder::get().path();
    tab_reload_listing(tab, true);
    for (auto _ : state) tab_apply_listing(tab, tf::list_local_folder(tab.path, true), true);
    state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_QuietReinstallUnchanged100k)->Unit(benchmark::kMillisecond);

void BM_ListFolderProcess100k(benchmark::State& state) {
    const std::string dir = BigFolder::get().path().string();
    zb::alternate(state, {TF_PANE_PROBE, "ls", dir, "--unsorted"},
                  {"find", dir, "-mindepth", "1", "-maxdepth", "1", "-printf", "%f %s %T@\\n"});
    state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_ListFolderProcess100k)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
