// Extraction and zip creation killed at seeded points (SIGKILL on Linux, the end of its job
// object on Windows), in a child process the test starts: either at a point the child stops
// at, or while it runs on past a point the test has read. Afterwards every extracted file
// under its name is whole, and the archive being created is either absent or whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "archive/zip_reader.h"
#include "archive_jobs_support.h"
#include "support/files.h"
#include "support/kill_points.h"
#include "support/temp_dir.h"
#include "util/path_utf8.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::describe;
using test::KillPlan;
using test::KillRun;
using test::read_file;
using test::write_file;

using Tree = std::map<std::string, std::string>;  // relative path -> content

std::string noise(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(random());
    return s;
}

Tree make_tree(const fs::path& root) {
    Tree t;
    const std::size_t sizes[] = {0, 1, 4096, 100'000, 1 << 20, 3 << 20};
    unsigned seed = 1;
    for (std::size_t size : sizes) t["f" + std::to_string(size)] = noise(size, seed++);
    for (int i = 0; i < 40; ++i) t["many/m" + std::to_string(i)] = noise(200 + i * 37, seed++);
    t["sub/deeper/c"] = noise(70'000, seed++);
    for (const auto& [rel, data] : t) write_file(root / rel, data);
    return t;
}

// The arguments are paths, given to the child as UTF-8 text.
KillRun run_child(const std::string& mode, int stop, int race_at, const std::vector<fs::path>& paths) {
    std::vector<std::string> args;
    for (const fs::path& p : paths) args.push_back(path_utf8(p));
    return test::run_kill_child(mode, stop, race_at, args);
}

// The relative path of `p` under `root` with '/' between its names, as the trees name them.
std::string relative_name(const fs::path& p, const fs::path& root) {
    std::string rel = path_utf8(p.lexically_relative(root));
    for (char& c : rel)
        if (c == '\\') c = '/';
    return rel;
}

TEST(ArchiveKillPoints, AnExtractionKilledAnywhereLeavesOnlyWholeFilesUnderTheirNames) {
    test::TempDir t;
    const Tree tree = make_tree(t / "src");
    // The archive to extract is the program's own zip of the tree, made by a child not killed.
    ASSERT_TRUE(run_child("create", -1, -1, {t / "a.zip", t / "src"}).done);
    const KillRun whole = run_child("extract", -1, -1, {t / "a.zip", t / "full"});
    ASSERT_TRUE(whole.done);
    for (const auto& [rel, data] : tree) ASSERT_TRUE(read_file(t / "full" / "src" / rel) == data) << rel;
    int round = 0;
    for (const KillPlan& p : test::kill_plans(whole.points_seen, 51u)) {
        const fs::path dest = t / ("out" + std::to_string(round++));
        run_child("extract", p.stop, p.race_at, {t / "a.zip", dest});
        if (!fs::exists(dest)) continue;
        for (auto& e : fs::recursive_directory_iterator(dest)) {
            if (!e.is_regular_file()) continue;
            const std::string rel = relative_name(e.path(), dest / "src");
            ASSERT_TRUE(tree.contains(rel)) << rel << ", " << describe(p);
            EXPECT_TRUE(read_file(e.path()) == tree.at(rel)) << rel << " is not whole, " << describe(p);
        }
        EXPECT_TRUE(test::no_temporaries(dest)) << describe(p);
    }
}

TEST(ArchiveKillPoints, AZipCreationKilledAnywhereLeavesNoArchiveOrAWholeOne) {
    test::TempDir t;
    const Tree tree = make_tree(t / "src/tree");
    const KillRun whole = run_child("create", -1, -1, {t / "full.zip", t / "src" / "tree"});
    ASSERT_TRUE(whole.done);
    int round = 0;
    for (const KillPlan& p : test::kill_plans(whole.points_seen, 52u)) {
        const fs::path dest = t / ("out" + std::to_string(round++) + ".zip");
        run_child("create", p.stop, p.race_at, {dest, t / "src" / "tree"});
        for (auto& e : fs::directory_iterator(t.path()))
            EXPECT_FALSE(path_utf8(e.path().filename()).starts_with(".tarnwickfiler-tmp-")) << describe(p);
        if (!fs::exists(dest)) continue;
        auto file = platform::PositionalFile::open(dest);
        ASSERT_TRUE(file);
        auto zip = ZipArchive::open(std::move(*file));
        ASSERT_TRUE(zip) << describe(p) << ": " << zip.error().text;
        std::size_t files = 0;
        for (std::size_t i = 0; i < zip->count(); ++i) {
            const std::string name = zip->member(i).name;
            if (name.ends_with("/")) continue;
            ++files;
            const std::string rel = relative_name(fs::path(name), "tree");
            ASSERT_TRUE(tree.contains(rel)) << name;
            auto reader = zip->open_member(i);
            ASSERT_TRUE(reader) << name;
            std::string data;
            char buf[65536];
            for (;;) {
                auto n = reader->read(buf, sizeof buf);
                ASSERT_TRUE(n) << name << ": " << n.error().text;
                if (*n == 0) break;
                data.append(buf, *n);
            }
            EXPECT_TRUE(data == tree.at(rel)) << name << ", " << describe(p);
        }
        EXPECT_EQ(files, tree.size()) << "an archive under its name holds every file, " << describe(p);
    }
}

}  // namespace
}  // namespace tf
