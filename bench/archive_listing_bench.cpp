// Listing a zip and a 7z archive of many members (20 000 by default so that the run stays
// short; TF_BENCH_ARCHIVE_MEMBERS=100000 gives the full-size figures): the archive's index
// read as the pane reads it, in a process of its own (`tf_archive_job list`), beside
// `unzip -l`, `7zz l` and `bsdtar -tf`, each pair started in turn (A B, B A), every program
// started directly (no shell between) with its output sent to /dev/null; the counters
// are alternate()'s. The archives are made once by python's zipfile and by 7zz in a
// temporary folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "zembops_bench_util.h"

namespace {

namespace fs = std::filesystem;

std::size_t member_count() {
    const char* v = std::getenv("TF_BENCH_ARCHIVE_MEMBERS");
    const long n = v ? std::atol(v) : 20'000;
    return n > 0 ? static_cast<std::size_t>(n) : 20'000;
}

class BigArchives {
public:
    static const BigArchives& get() {
        static BigArchives a;
        return a;
    }
    fs::path zip() const { return dir_ / "many.zip"; }
    fs::path seven() const { return dir_ / "many.7z"; }
    std::size_t members = member_count();
    ~BigArchives() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

private:
    BigArchives() {
        std::string tmpl = (fs::temp_directory_path() / "tf_bench_archive_XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        dir_ = tmpl;
        // Members in folders of 100, a tenth of them with a few bytes; the same tree on disk
        // for 7zz.
        const fs::path script = dir_ / "make.py";
        std::ofstream(script)
            << "import os, sys, zipfile\n"
               "out, n = sys.argv[1], int(sys.argv[2])\n"
               "tree = os.path.join(out, 'tree')\n"
               "with zipfile.ZipFile(os.path.join(out, 'many.zip'), 'w', zipfile.ZIP_DEFLATED) as z:\n"
               "    for i in range(n):\n"
               "        name = 'd%04d/member_%06d.txt' % (i // 100, i)\n"
               "        data = b'x' * 10 if i % 10 == 0 else b''\n"
               "        z.writestr(name, data)\n"
               "        p = os.path.join(tree, name)\n"
               "        if i % 100 == 0: os.makedirs(os.path.dirname(p), exist_ok=True)\n"
               "        with open(p, 'wb') as f: f.write(data)\n";
        // The tree is put into the 7z from inside it, so that its members have the zip's names.
        const bool made = zb::run_tool({"/usr/bin/python3", script.string(), dir_.string(), std::to_string(members)}) &&
                          zb::run_measured({"7zz", "a", "-bd", "-bso0", "-bsp0", "../many.7z", "."},
                                           {"/dev/null", (dir_ / "tree").string()});
        if (!made) std::abort();
        fs::remove_all(dir_ / "tree");
    }
    fs::path dir_;
};

// The index read by the program's process beside the tool's, in turn.
void beside(benchmark::State& state, const fs::path& archive, std::vector<std::string> anchor) {
    anchor.push_back(archive.string());
    zb::alternate(state, {TF_ARCHIVE_JOB, "list", archive.string()}, anchor);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BigArchives::get().members));
}

void BM_ZipIndexVsUnzipL(benchmark::State& state) { beside(state, BigArchives::get().zip(), {"unzip", "-l"}); }
void BM_ZipIndexVsBsdtarTf(benchmark::State& state) { beside(state, BigArchives::get().zip(), {"bsdtar", "-tf"}); }
void BM_ZipIndexVs7zzL(benchmark::State& state) { beside(state, BigArchives::get().zip(), {"7zz", "l"}); }
void BM_SevenZipIndexVs7zzL(benchmark::State& state) { beside(state, BigArchives::get().seven(), {"7zz", "l"}); }
void BM_SevenZipIndexVsBsdtarTf(benchmark::State& state) {
    beside(state, BigArchives::get().seven(), {"bsdtar", "-tf"});
}

BENCHMARK(BM_ZipIndexVsUnzipL)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ZipIndexVsBsdtarTf)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ZipIndexVs7zzL)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SevenZipIndexVs7zzL)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SevenZipIndexVsBsdtarTf)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
