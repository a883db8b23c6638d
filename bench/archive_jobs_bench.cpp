// Extracting and creating zip archives as the jobs do, each beside the tool a user would
// compare it with, in the same run: the job runs as a whole process (bench/
// archive_job_driver.cpp, the program's own job body) and the tool as its own process, in
// turn (the order swapped every round), each given the same input and writing the same
// output into an emptied folder; the time is the job's, the counters the medians of both,
// their ratio (the job's over the tool's), the same for the CPU time of each whole process
// (user and system, all threads) and the load average when the benchmark began and ended.
// - extraction of many small files and of one large file (beside `bsdtar -xf` and
//   `unzip -q`), and of the same from 7z (beside `7zz x`);
// - creation of a zip of the same tree and of the large file (beside `7zz a -tzip` and
//   `zip -r -6`).
// Short by default (5 000 files, one 64 MiB file); TF_BENCH_ARCHIVE_FILES=100000 and
// TF_BENCH_ARCHIVE_BIG_MIB=1024 give the full-size figures. TF_BENCH_ARCHIVE_JOB names
// another build of the job process to time instead (an older one).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zembops_bench_util.h"

namespace {

namespace fs = std::filesystem;

long env_long(const char* name, long fallback) {
    const char* v = std::getenv(name);
    const long n = v ? std::atol(v) : fallback;
    return n > 0 ? n : fallback;
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

class Inputs {
public:
    static const Inputs& get() {
        static Inputs in;
        return in;
    }
    fs::path dir;
    long files = env_long("TF_BENCH_ARCHIVE_FILES", 5'000);
    long big_mib = env_long("TF_BENCH_ARCHIVE_BIG_MIB", 64);
    fs::path small_tree() const { return dir / "tree/small"; }  // small/dNNN/fNNNNNN.txt
    fs::path big() const { return dir / "big/big.txt"; }
    fs::path out() const { return dir / "out"; }
    ~Inputs() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

private:
    Inputs() {
        std::string tmpl = (fs::temp_directory_path() / "tf_bench_archive_jobs_XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        const fs::path script = dir / "make.py";
        std::ofstream(script)
            << "import os, sys\n"
               "out, n, mib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])\n"
               "for i in range(n):\n"
               "    p = os.path.join(out, 'tree', 'small', 'd%03d' % (i // 500), 'f%06d.txt' % i)\n"
               "    if i % 500 == 0: os.makedirs(os.path.dirname(p), exist_ok=True)\n"
               "    with open(p, 'w') as f: f.write('line %d of a small text file\\n' % i * 4)\n"
               "os.makedirs(os.path.join(out, 'big'))\n"
               "block = ''.join('%08d the quick brown fox jumps over the lazy dog\\n' % i for i in range(20000))\n"
               "with open(os.path.join(out, 'big', 'big.txt'), 'w') as f:\n"
               "    left = mib << 20\n"
               "    while left > 0:\n"
               "        f.write(block[:left]); left -= len(block)\n";
        const std::string q = quoted(dir);
        const std::string make =
            "/usr/bin/python3 " + q + "/make.py " + q + " " + std::to_string(files) + " " + std::to_string(big_mib) +
            " && cd " + q + "/tree && zip -r -6 -q ../small.zip small" +
            " && 7zz a -bd -bso0 -bsp0 ../small.7z small >/dev/null && cd " + q +
            "/big && zip -6 -q ../big.zip big.txt && 7zz a -bd -bso0 -bsp0 ../big.7z big.txt >/dev/null";
        if (std::system(make.c_str()) != 0) std::abort();
    }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double load_average() {
    double one = 0;
    std::ifstream("/proc/loadavg") >> one;
    return one;
}

// Empties the output (a folder for extraction, nothing for an archive) and writes every
// dirty page back, so that no run pays for the one before.
void reset_output(const fs::path& out, bool folder) {
    zb::clean_output(out);
    if (folder) fs::create_directories(out);
}

// Seconds of one whole process, or a negative value when it failed; `cpu` receives the
// seconds of CPU it used (user and system, all its threads).
double timed(const std::vector<std::string>& argv, double& cpu) {
    const auto t0 = std::chrono::steady_clock::now();
    struct rusage usage {};
    const bool ok = zb::run_tool(argv, &usage);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return ok ? s : -1.0;
}

// The job's process and the tool's in turn, `out` emptied before each.
void paired(benchmark::State& state, const std::vector<std::string>& ours, const std::vector<std::string>& tool,
            const fs::path& out, bool folder) {
    const double load = load_average();
    std::vector<double> ours_s, tool_s, ours_cpu, tool_cpu;
    bool swap = false;
    for (auto _ : state) {
        double a = 0, b = 0, a_cpu = 0, b_cpu = 0;
        for (int turn = 0; turn < 2; ++turn) {
            reset_output(out, folder);
            if ((turn == 0) != swap) a = timed(ours, a_cpu);
            else b = timed(tool, b_cpu);
        }
        swap = !swap;
        if (a < 0 || b < 0) {
            state.SkipWithError(a < 0 ? "the job failed" : ("failed: " + tool.front()).c_str());
            break;
        }
        state.SetIterationTime(a);
        ours_s.push_back(a);
        tool_s.push_back(b);
        ours_cpu.push_back(a_cpu);
        tool_cpu.push_back(b_cpu);
    }
    zb::clean_output(out);
    const double om = median(ours_s) * 1000, tm = median(tool_s) * 1000;
    const double oc = median(ours_cpu) * 1000, tc = median(tool_cpu) * 1000;
    state.counters["ours_ms"] = om;
    state.counters["tool_ms"] = tm;
    state.counters["ratio"] = tm > 0 ? om / tm : 0.0;
    state.counters["ours_cpu_ms"] = oc;
    state.counters["tool_cpu_ms"] = tc;
    state.counters["cpu_ratio"] = tc > 0 ? oc / tc : 0.0;
    state.counters["load"] = load;
    state.counters["load_end"] = load_average();
}

std::vector<std::string> job(std::vector<std::string> args) {
    const char* other = std::getenv("TF_BENCH_ARCHIVE_JOB");
    args.insert(args.begin(), other && *other ? other : TF_ARCHIVE_JOB);
    return args;
}

std::string in_dir(const char* name) { return (Inputs::get().dir / name).string(); }

// Extraction: the whole archive into an empty folder, files under their member names.
void extract_beside(benchmark::State& s, const char* archive, std::vector<std::string> tool) {
    const fs::path out = Inputs::get().out();
    paired(s, job({"extract", in_dir(archive), out.string()}), tool, out, true);
}

void BM_ExtractSmallZipBesideBsdtar(benchmark::State& s) {
    extract_beside(s, "small.zip", {"bsdtar", "-xf", in_dir("small.zip"), "-C", Inputs::get().out().string()});
}
void BM_ExtractSmallZipBesideUnzip(benchmark::State& s) {
    extract_beside(s, "small.zip", {"unzip", "-q", in_dir("small.zip"), "-d", Inputs::get().out().string()});
}
void BM_ExtractBigZipBesideBsdtar(benchmark::State& s) {
    extract_beside(s, "big.zip", {"bsdtar", "-xf", in_dir("big.zip"), "-C", Inputs::get().out().string()});
}
void BM_ExtractBigZipBesideUnzip(benchmark::State& s) {
    extract_beside(s, "big.zip", {"unzip", "-q", in_dir("big.zip"), "-d", Inputs::get().out().string()});
}
void BM_ExtractSmall7zBeside7zz(benchmark::State& s) {
    extract_beside(
        s, "small.7z",
        {"7zz", "x", "-y", "-bd", "-bso0", "-bsp0", in_dir("small.7z"), "-o" + Inputs::get().out().string()});
}
void BM_ExtractBig7zBeside7zz(benchmark::State& s) {
    extract_beside(s, "big.7z",
                   {"7zz", "x", "-y", "-bd", "-bso0", "-bsp0", in_dir("big.7z"), "-o" + Inputs::get().out().string()});
}

// Creation: one archive of the source (a folder with its tree, or one file) stored under
// its final name, Deflate for the files.
void create_beside(benchmark::State& s, const fs::path& source, const char* tool) {
    const fs::path out = Inputs::get().dir / "created.zip";
    std::vector<std::string> anchor;
    if (std::string(tool) == "7zz") anchor = {"7zz", "a", "-tzip", "-bd", "-bso0", "-bsp0", out.string(), source};
    else
        anchor = {
            "sh", "-c",
            "cd " + quoted(source.parent_path()) + " && zip -r -6 -q " + quoted(out) + " " + quoted(source.filename())};
    paired(s, job({"create", out.string(), source.string()}), anchor, out, false);
}

void BM_CreateZipSmallBeside7zz(benchmark::State& s) { create_beside(s, Inputs::get().small_tree(), "7zz"); }
void BM_CreateZipSmallBesideZip(benchmark::State& s) { create_beside(s, Inputs::get().small_tree(), "zip"); }
void BM_CreateZipBigBeside7zz(benchmark::State& s) { create_beside(s, Inputs::get().big(), "7zz"); }
void BM_CreateZipBigBesideZip(benchmark::State& s) { create_beside(s, Inputs::get().big(), "zip"); }

#define TF_ARCHIVE_JOB_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7)
TF_ARCHIVE_JOB_BENCH(BM_ExtractSmallZipBesideBsdtar);
TF_ARCHIVE_JOB_BENCH(BM_ExtractSmallZipBesideUnzip);
TF_ARCHIVE_JOB_BENCH(BM_ExtractBigZipBesideBsdtar);
TF_ARCHIVE_JOB_BENCH(BM_ExtractBigZipBesideUnzip);
TF_ARCHIVE_JOB_BENCH(BM_ExtractSmall7zBeside7zz);
TF_ARCHIVE_JOB_BENCH(BM_ExtractBig7zBeside7zz);
TF_ARCHIVE_JOB_BENCH(BM_CreateZipSmallBeside7zz);
TF_ARCHIVE_JOB_BENCH(BM_CreateZipSmallBesideZip);
TF_ARCHIVE_JOB_BENCH(BM_CreateZipBigBeside7zz);
TF_ARCHIVE_JOB_BENCH(BM_CreateZipBigBesideZip);

}  // namespace
