// Extracting and creating archives as the jobs do, beside the tools a user would compare
// them with, each run as a whole process through std::system:
// - extraction of many small files and of one large file, from zip (beside `unzip -q`,
//   `bsdtar -xf` and `7zz x`) and from 7z (beside `7zz x` and `bsdtar -xf`);
// - creation of a zip of the same tree and of the large file (beside `zip -r -6`).
// Short by default (5 000 files, one 64 MiB file); TF_BENCH_ARCHIVE_FILES=100000 and
// TF_BENCH_ARCHIVE_BIG_MIB=1024 give the full-size figures.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "archive/extract_job.h"
#include "archive/zip_create_job.h"
#include "util/channel.h"

namespace {

namespace fs = std::filesystem;

long env_number(const char* name, long fallback) {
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
    long files = env_number("TF_BENCH_ARCHIVE_FILES", 5'000);
    long big_mib = env_number("TF_BENCH_ARCHIVE_BIG_MIB", 64);
    fs::path tree() const { return dir / "tree"; }  // tree/small/dNNN/fNNNNNN.txt
    fs::path big() const { return dir / "big/big.txt"; }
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

// Runs a job body on this thread, draining nothing until it ends (the channel is unbounded).
template <class Body>
bool run_job(Body body) {
    auto [mtx, mrx] = tf::make_channel<zembops::JobMessage>();
    auto [ctx, crx] = tf::make_channel<zembops::JobControl>();
    bool clean = true;
    {
        zembops::JobReporter out(std::move(mtx));
        body(out, crx);
    }
    zembops::JobMessage m;
    while (mrx.try_recv(m) == tf::RecvStatus::Value) {
        if (std::holds_alternative<zembops::msg::ItemError>(m)) clean = false;
        if (auto* f = std::get_if<zembops::msg::Finished>(&m); f && f->error_count != 0) clean = false;
    }
    return clean;
}

void clear(const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec);
}

void extract_ours(benchmark::State& state, const char* archive) {
    const Inputs& in = Inputs::get();
    const fs::path out = in.dir / "out";
    for (auto _ : state) {
        state.PauseTiming();
        clear(out);
        state.ResumeTiming();
        const bool ok = run_job([&](zembops::JobReporter& r, tf::Receiver<zembops::JobControl>& c) {
            tf::extract_archive_to_folder_thread(r, c, in.dir / archive, out);
        });
        if (!ok) state.SkipWithError("the extraction reported errors");
    }
    clear(out);
}

void anchor(benchmark::State& state, const std::string& command) {
    const Inputs& in = Inputs::get();
    const fs::path out = in.dir / "out";
    const std::string line =
        "mkdir -p " + quoted(out) + " && cd " + quoted(out) + " && " + command + " >/dev/null 2>&1";
    for (auto _ : state) {
        state.PauseTiming();
        clear(out);
        state.ResumeTiming();
        if (std::system(line.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
    }
    clear(out);
}

void create_ours(benchmark::State& state, const fs::path& source) {
    const Inputs& in = Inputs::get();
    const fs::path out = in.dir / "created.zip";
    for (auto _ : state) {
        state.PauseTiming();
        clear(out);
        state.ResumeTiming();
        const bool ok = run_job([&](zembops::JobReporter& r, tf::Receiver<zembops::JobControl>& c) {
            tf::zip_create_thread(r, c, {source}, out);
        });
        if (!ok) state.SkipWithError("the compression reported errors");
    }
    clear(out);
}

void create_anchor(benchmark::State& state, const fs::path& source) {
    const Inputs& in = Inputs::get();
    const fs::path out = in.dir / "created.zip";
    const std::string line = "cd " + quoted(source.parent_path()) + " && zip -r -6 -q " + quoted(out) + " " +
                             quoted(source.filename()) + " >/dev/null 2>&1";
    for (auto _ : state) {
        state.PauseTiming();
        clear(out);
        state.ResumeTiming();
        if (std::system(line.c_str()) != 0) state.SkipWithError("zip failed");
    }
    clear(out);
}

std::string arch(const char* name) { return quoted(Inputs::get().dir / name); }

void BM_ExtractSmallZip(benchmark::State& s) { extract_ours(s, "small.zip"); }
void BM_ExtractSmallZipAnchorUnzip(benchmark::State& s) { anchor(s, "unzip -q " + arch("small.zip")); }
void BM_ExtractSmallZipAnchorBsdtar(benchmark::State& s) { anchor(s, "bsdtar -xf " + arch("small.zip")); }
void BM_ExtractSmallZipAnchor7zz(benchmark::State& s) { anchor(s, "7zz x -y -bd " + arch("small.zip")); }
void BM_ExtractSmall7z(benchmark::State& s) { extract_ours(s, "small.7z"); }
void BM_ExtractSmall7zAnchor7zz(benchmark::State& s) { anchor(s, "7zz x -y -bd " + arch("small.7z")); }
void BM_ExtractSmall7zAnchorBsdtar(benchmark::State& s) { anchor(s, "bsdtar -xf " + arch("small.7z")); }
void BM_ExtractBigZip(benchmark::State& s) { extract_ours(s, "big.zip"); }
void BM_ExtractBigZipAnchorUnzip(benchmark::State& s) { anchor(s, "unzip -q " + arch("big.zip")); }
void BM_ExtractBigZipAnchorBsdtar(benchmark::State& s) { anchor(s, "bsdtar -xf " + arch("big.zip")); }
void BM_ExtractBigZipAnchor7zz(benchmark::State& s) { anchor(s, "7zz x -y -bd " + arch("big.zip")); }
void BM_ExtractBig7z(benchmark::State& s) { extract_ours(s, "big.7z"); }
void BM_ExtractBig7zAnchor7zz(benchmark::State& s) { anchor(s, "7zz x -y -bd " + arch("big.7z")); }
void BM_ExtractBig7zAnchorBsdtar(benchmark::State& s) { anchor(s, "bsdtar -xf " + arch("big.7z")); }
void BM_CreateZipSmall(benchmark::State& s) { create_ours(s, Inputs::get().tree() / "small"); }
void BM_CreateZipSmallAnchorZip(benchmark::State& s) { create_anchor(s, Inputs::get().tree() / "small"); }
void BM_CreateZipBig(benchmark::State& s) { create_ours(s, Inputs::get().big()); }
void BM_CreateZipBigAnchorZip(benchmark::State& s) { create_anchor(s, Inputs::get().big()); }

#define TF_ARCHIVE_JOB_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)
TF_ARCHIVE_JOB_BENCH(BM_ExtractSmallZip);
TF_ARCHIVE_JOB_BENCH(BM_ExtractSmallZipAnchorUnzip);
TF_ARCHIVE_JOB_BENCH(BM_ExtractSmallZipAnchorBsdtar);
TF_ARCHIVE_JOB_BENCH(BM_ExtractSmallZipAnchor7zz);
TF_ARCHIVE_JOB_BENCH(BM_ExtractSmall7z);
TF_ARCHIVE_JOB_BENCH(BM_ExtractSmall7zAnchor7zz);
TF_ARCHIVE_JOB_BENCH(BM_ExtractSmall7zAnchorBsdtar);
TF_ARCHIVE_JOB_BENCH(BM_ExtractBigZip);
TF_ARCHIVE_JOB_BENCH(BM_ExtractBigZipAnchorUnzip);
TF_ARCHIVE_JOB_BENCH(BM_ExtractBigZipAnchorBsdtar);
TF_ARCHIVE_JOB_BENCH(BM_ExtractBigZipAnchor7zz);
TF_ARCHIVE_JOB_BENCH(BM_ExtractBig7z);
TF_ARCHIVE_JOB_BENCH(BM_ExtractBig7zAnchor7zz);
TF_ARCHIVE_JOB_BENCH(BM_ExtractBig7zAnchorBsdtar);
TF_ARCHIVE_JOB_BENCH(BM_CreateZipSmall);
TF_ARCHIVE_JOB_BENCH(BM_CreateZipSmallAnchorZip);
TF_ARCHIVE_JOB_BENCH(BM_CreateZipBig);
TF_ARCHIVE_JOB_BENCH(BM_CreateZipBigAnchorZip);

}  // namespace
