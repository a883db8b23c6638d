// Listing a zip and a 7z archive of many members (20 000 by default so that the run stays
// short; TF_BENCH_ARCHIVE_MEMBERS=100000 gives the full-size figures) with read_archive_index, beside `unzip -l`,
// `7zz l` and `bsdtar -tf`, each run through std::system with its output sent to /dev/null.
// The archives are made once by python's zipfile and by 7zz in a temporary folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "archive/archive_read.h"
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
        const std::string q = "'" + dir_.string() + "'";
        const std::string make = "/usr/bin/python3 " + q + "/make.py " + q + " " + std::to_string(members) + " && cd " +
                                 q + "/tree && 7zz a -bd -bso0 -bsp0 ../many.7z . >/dev/null && rm -rf " + q + "/tree";
        if (std::system(make.c_str()) != 0) std::abort();
    }
    fs::path dir_;
};

void read_index(benchmark::State& state, const fs::path& archive, tf::ArchiveKind kind) {
    const std::size_t want = BigArchives::get().members;
    for (auto _ : state) {
        auto index = tf::read_archive_index(archive, kind);
        if (!index || index->size() < want) state.SkipWithError("reading the index failed");
        benchmark::DoNotOptimize(index);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * want));
}

// The tool started directly (no shell between), its output thrown away.
void anchor(benchmark::State& state, const std::vector<std::string>& argv) {
    for (auto _ : state)
        if (!zb::run_tool(argv)) state.SkipWithError(("failed: " + argv.front()).c_str());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BigArchives::get().members));
}

void BM_ZipIndex(benchmark::State& state) { read_index(state, BigArchives::get().zip(), tf::ArchiveKind::Zip); }
void BM_ZipAnchorUnzipL(benchmark::State& state) { anchor(state, {"unzip", "-l", BigArchives::get().zip().string()}); }
void BM_ZipAnchorBsdtarTf(benchmark::State& state) {
    anchor(state, {"bsdtar", "-tf", BigArchives::get().zip().string()});
}
void BM_ZipAnchor7zzL(benchmark::State& state) { anchor(state, {"7zz", "l", BigArchives::get().zip().string()}); }
void BM_SevenZipIndex(benchmark::State& state) {
    read_index(state, BigArchives::get().seven(), tf::ArchiveKind::SevenZip);
}
void BM_SevenZipAnchor7zzL(benchmark::State& state) {
    anchor(state, {"7zz", "l", BigArchives::get().seven().string()});
}
void BM_SevenZipAnchorBsdtarTf(benchmark::State& state) {
    anchor(state, {"bsdtar", "-tf", BigArchives::get().seven().string()});
}

BENCHMARK(BM_ZipIndex)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.2);
BENCHMARK(BM_ZipAnchorUnzipL)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.2);
BENCHMARK(BM_ZipAnchorBsdtarTf)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.2);
BENCHMARK(BM_ZipAnchor7zzL)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.2);
BENCHMARK(BM_SevenZipIndex)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.2);
BENCHMARK(BM_SevenZipAnchor7zzL)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.2);
BENCHMARK(BM_SevenZipAnchorBsdtarTf)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.2);

}  // namespace
