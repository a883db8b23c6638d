// A move onto another file system, the move job as a whole process (tf_copy_probe --move)
// beside `mv` followed by `sync -f` of the destination, which then holds what the job
// holds when it ends: every file on the disk before its source is removed. The source
// lies on /dev/shm (tmpfs), the destination in the benchmark's folder on the disk; the
// source is made again (untimed) before each run. The runs alternate, A B then B A; the
// counters are alternate()'s.
//
// Data: TF_BENCH_SMALL_FILES small files in 45 folders (default 20000), or one file of
// TF_BENCH_MIB MiB (default 1024).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "zembops_bench_util.h"

namespace {

namespace fs = std::filesystem;

std::string copy_probe() {
    const char* other = std::getenv("TF_BENCH_COPY_PROBE");
    return other != nullptr && *other != '\0' ? other : TF_COPY_PROBE;
}

// `what`: the tree or the large file, copied to tmpfs before each run.
void move_beside_mv(benchmark::State& state, const fs::path& what) {
    const fs::path shm = fs::path("/dev/shm") / ("tf-move-bench-" + std::to_string(::getpid()));
    const fs::path src = shm / what.filename();
    const fs::path dst = zb::bench_root() / "out-move";
    auto fresh = [&] {
        zb::clean_output(dst);
        fs::create_directories(dst);
        fs::remove_all(shm);
        fs::create_directories(shm);
        fs::copy(what, src, fs::copy_options::recursive);
    };
    const std::string script = "mv \"$1\" \"$2\" && sync -f \"$2\"";
    zb::alternate(state, {copy_probe(), "--move", src.string(), dst.string()},
                  {"sh", "-c", script, "sh", src.string(), dst.string()}, fresh,
                  [&, bytes = zb::tree_bytes(what)] { return zb::tree_bytes(dst) == bytes; });
    zb::clean_output(dst);
    fs::remove_all(shm);
}

void BM_CrossDeviceMove_SmallFiles_BesideMvSync(benchmark::State& state) { move_beside_mv(state, zb::small_tree()); }
void BM_CrossDeviceMove_LargeFile_BesideMvSync(benchmark::State& state) { move_beside_mv(state, zb::large_file()); }

}  // namespace

BENCHMARK(BM_CrossDeviceMove_SmallFiles_BesideMvSync)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_CrossDeviceMove_LargeFile_BesideMvSync)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
