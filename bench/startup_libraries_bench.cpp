// The dynamic loader's share of the start: a program that only loads a list of libraries
// (bench/library_load_probe.cpp), given the program's own list (its DT_NEEDED entries),
// that list with the libraries the program opens when first used (WebDAV, SFTP, PDF and
// RAW previews, digests, 7z and zip methods other than deflate, TIFF and WebP pictures:
// the program's list before they were opened so), and the list of the bare
// window of the first-frame benchmark (its anchor), each run as a whole process in the
// same run. Counters: the libraries listed, and the objects mapped (dependencies included).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/elf_needed.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "zembops_bench_util.h"

namespace {

std::vector<std::string> needed_of(const char* program) { return tf::test::elf_needed_libraries(program); }

std::vector<std::string> with_later(std::vector<std::string> list) {
    std::istringstream later(TF_LIBRARIES_OPENED_LATER);
    for (std::string name; later >> name;) list.push_back(name);
    return list;
}

// The objects mapped once the probe loaded `argv`'s list, as it prints them.
int objects_mapped(const std::vector<std::string>& argv) {
    tf::test::TempDir dir;
    tf::test::ChildOptions o;
    o.argv = argv;
    o.stdout_file = (dir / "mapped.txt").string();
    tf::test::Child child(o);
    if (child.wait_for(std::chrono::seconds(60)) != 0) return -1;
    return std::atoi(tf::test::read_file(dir / "mapped.txt").c_str());
}

void run_probe(benchmark::State& state, const std::vector<std::string>& list) {
    std::vector<std::string> argv = {TF_LOAD_PROBE};
    argv.insert(argv.end(), list.begin(), list.end());
    for (auto _ : state) {
        if (!zb::run_tool(argv)) {
            state.SkipWithError("a library of the list cannot be loaded");
            return;
        }
    }
    state.counters["listed"] = static_cast<double>(list.size());
    state.counters["mapped"] = objects_mapped(argv);
}

void BM_StartLibrariesProgram(benchmark::State& state) {
    run_probe(state, needed_of((tf::test::binary_dir() / "tarnwickfiler").c_str()));
}
BENCHMARK(BM_StartLibrariesProgram)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_StartLibrariesProgramWithThoseOpenedLater(benchmark::State& state) {
    run_probe(state, with_later(needed_of((tf::test::binary_dir() / "tarnwickfiler").c_str())));
}
BENCHMARK(BM_StartLibrariesProgramWithThoseOpenedLater)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_StartLibrariesAnchorBareWindow(benchmark::State& state) { run_probe(state, needed_of(TF_FIRST_FRAME_ANCHOR)); }
BENCHMARK(BM_StartLibrariesAnchorBareWindow)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace
