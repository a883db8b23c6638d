// A copy, a move across file systems, trash moves and configuration saves killed
// (SIGKILL) at seeded points, in a child process the test starts: either at a point the
// child stops at, or while it runs on past a point the test has read. Afterwards no
// source byte is lost, no file under its final name differs from its source, the trash
// holds every item with its information file, and the configuration loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "app/config_paths.h"
#include "app/config_read.h"
#include "app/config_write.h"
#include "support/kill_points.h"
#include "zembops_test_util.h"

namespace fs = std::filesystem;
namespace fsx = tf::platform;
using tf::test::describe;
using zt::read_file;
using zt::write_file;
using Plan = tf::test::KillPlan;

namespace {

using Tree = std::map<std::string, std::string>;  // relative path -> content

// Builds ten files from fixed seeds, so each call writes the same bytes; the move test relies on
// this when it compares a rebuilt tree with the first one. Each file has its own seed, which makes
// swapped contents show.
Tree make_tree(const fs::path& root) {
    Tree t;
    const std::size_t sizes[] = {0, 1, 4096, 100'000, 1 << 20, 3 << 20, 6 << 20};
    unsigned seed = 1;
    for (std::size_t size : sizes) t["f" + std::to_string(size)] = zt::random_bytes(size, seed++);
    t["sub/a"] = zt::random_bytes(70'000, seed++);
    t["sub/b"] = zt::random_bytes(2 << 20, seed++);
    t["sub/deeper/c"] = zt::random_bytes(300, seed++);
    for (const auto& [rel, data] : t) write_file(root / rel, data);
    return t;
}

std::vector<std::string> regular_files(const fs::path& root) {
    std::vector<std::string> out;
    // A child killed early may not have created its destination yet; that counts as no files.
    if (!fs::exists(root)) return out;
    for (auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.push_back(e.path().lexically_relative(root).string());
    return out;
}

bool hidden_temporary(const std::string& rel) {
    return fs::path(rel).filename().string().starts_with(".tarnwickfiler-tmp-");
}

}  // namespace

TEST(KillPoints, ACopyKilledAnywhereLeavesOnlyCompleteFilesUnderTheirNames) {
    zt::TempDir t;
    const Tree tree = make_tree(t / "src/tree");
    for (const char* hidden : {"0", "1"}) {
        // With both numbers at -1 the child runs to its end. The points it prints give the range
        // from which the kills are drawn.
        const tf::test::KillRun whole = tf::test::run_kill_child(
            "copy", -1, -1, {(t / "src/tree").string(), (t / (std::string("full") + hidden)).string(), "1", hidden});
        ASSERT_TRUE(whole.done);
        int round = 0;
        for (const Plan& p : tf::test::kill_plans(whole.points_seen, hidden[0] == '0' ? 11u : 12u)) {
            const fs::path dst = t / ("dst" + std::string(hidden) + "-" + std::to_string(round++));
            tf::test::run_kill_child("copy", p.stop, p.race_at, {(t / "src/tree").string(), dst.string(), "1", hidden});
            for (const std::string& rel : regular_files(dst)) {
                // Hidden "1" makes the child do without unnamed files, so a copy cut short may
                // leave a hidden temporary. With "0" none may appear.
                if (hidden_temporary(rel)) {
                    EXPECT_EQ(hidden[0], '1') << "a hidden temporary without the fallback: " << rel;
                    continue;
                }
                // The copy puts the source folder itself into dst, so "tree/sub/a" has to become
                // "sub/a" to match a key of the map.
                const std::string key = fs::path(rel).lexically_relative("tree").string();
                ASSERT_TRUE(tree.contains(key)) << rel;
                // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of file
                // content.
                EXPECT_TRUE(read_file(dst / rel) == tree.at(key)) << rel << " differs, " << describe(p);
            }
            // All rounds copy from this one source, so a damaged byte would spoil the later ones
            // too; hence the ASSERT.
            for (const auto& [rel, data] : tree) ASSERT_TRUE(read_file(t / "src/tree" / rel) == data) << rel;
        }
    }
}

TEST(KillPoints, AMoveAcrossFileSystemsKilledAnywhereLosesNothing) {
    zt::TempDir local;
    // /dev/shm is a memory file system on Linux, so a move from the ordinary temporary folder
    // cannot be a plain rename: it has to copy, then remove the source.
    zt::TempDir shm{"/dev/shm"};
    Tree tree;
    {
        const tf::test::KillRun whole = [&] {
            // This complete move uses up its source, but the returned map stays in memory as the
            // reference for every round.
            tree = make_tree(local / "full/tree");
            return tf::test::run_kill_child("move", -1, -1, {(local / "full/tree").string(), (shm / "full").string()});
        }();
        ASSERT_TRUE(whole.done);
        ASSERT_FALSE(fs::exists(local / "full/tree"));
        int round = 0;
        for (const Plan& p : tf::test::kill_plans(whole.points_seen, 21u)) {
            const fs::path src = local / ("src" + std::to_string(round));
            const fs::path dst = shm / ("dst" + std::to_string(round++));
            make_tree(src / "tree");
            tf::test::run_kill_child("move", p.stop, p.race_at, {(src / "tree").string(), dst.string()});
            for (const auto& [rel, data] : tree) {
                const fs::path at_src = src / "tree" / rel, at_dst = dst / "tree" / rel;
                const bool s = fs::exists(at_src), d = fs::exists(at_dst);
                // Both may exist, when the kill falls between the finished copy and the removal of
                // the source. Only the absence of both is a loss.
                EXPECT_TRUE(s || d) << rel << " lost, " << describe(p);
                if (s) EXPECT_TRUE(read_file(at_src) == data) << rel;
                if (d) EXPECT_TRUE(read_file(at_dst) == data) << rel << " differs, " << describe(p);
            }
            for (const std::string& rel : regular_files(dst)) EXPECT_FALSE(hidden_temporary(rel)) << rel;
        }
    }
}

TEST(KillPoints, TrashMovesKilledAnywhereKeepEveryItemWithItsInformation) {
    zt::TempDir t;
    const int items = 12;
    std::mt19937 rng(31);
    for (int round = 0; round < 12; ++round) {
        // A fresh data home for each round keeps its item0 from meeting the item0 of an earlier
        // round in the trash.
        const fs::path home = t / ("data" + std::to_string(round));
        const fs::path folder = t / ("items" + std::to_string(round));
        std::vector<std::string> args = {home.string()};
        for (int i = 0; i < items; ++i) {
            write_file(folder / ("item" + std::to_string(i)), "content " + std::to_string(i));
            args.push_back((folder / ("item" + std::to_string(i))).string());
        }
        // The child prints a point before each item, so 12 items give points 0 to 11. A stop at 5
        // leaves item0 to item4 in the trash and item5 to item11 in place.
        const int at = static_cast<int>(rng() % items);
        // Even rounds kill a child that waits at the point, odd rounds one that runs on after
        // printing it.
        const Plan p = round % 2 == 0 ? Plan{at, -1} : Plan{-1, at};
        tf::test::run_kill_child("trash", p.stop, p.race_at, args);
        const fs::path files = home / "Trash/files", info = home / "Trash/info";
        int orphan_infos = 0;
        for (int i = 0; i < items; ++i) {
            const std::string name = "item" + std::to_string(i);
            const bool in_place = fs::exists(folder / name);
            const bool trashed = fs::exists(files / name);
            const bool has_info = fs::exists(info / (name + ".trashinfo"));
            // Unequal flags mean exactly one place: the item is neither lost nor present twice.
            EXPECT_NE(in_place, trashed) << name << ", " << describe(p);
            if (trashed) {
                EXPECT_TRUE(has_info) << name << " is in the trash without its information, " << describe(p);
                EXPECT_EQ(read_file(files / name), "content " + std::to_string(i));
            }
            // An information file without its item: only the one item being moved at the
            // kill, which is still in its place.
            if (has_info && !trashed) {
                ++orphan_infos;
                EXPECT_TRUE(in_place) << name;
            }
        }
        EXPECT_LE(orphan_infos, 1) << describe(p);
    }
}

TEST(KillPoints, AConfigurationSaveKilledAnywhereLeavesAFileThatLoads) {
    zt::TempDir t;
    const char* names[] = {"HOME", "XDG_CONFIG_HOME"};
    // load_config runs in this process, so the test must change its own environment. An empty
    // optional marks a variable that was not set, which the end of the test unsets again instead
    // of giving it an empty value.
    std::vector<std::optional<std::string>> saved;
    for (const char* n : names)
        saved.push_back(std::getenv(n) ? std::optional<std::string>(std::getenv(n)) : std::nullopt);
    ::setenv("HOME", t.path().c_str(), 1);
    std::mt19937 rng(41);
    for (int round = 0; round < 12; ++round) {
        const fs::path cfg = t / ("cfg" + std::to_string(round));
        ::setenv("XDG_CONFIG_HOME", cfg.c_str(), 1);
        // The child prints a point after each of its 8 saves, so at least one save is complete
        // before the kill, and at least two are still to come. A stop at 5 follows the save of
        // "/saved/5".
        const int at = static_cast<int>(rng() % 6);
        const Plan p = round % 2 == 0 ? Plan{at, -1} : Plan{-1, at};
        tf::test::run_kill_child("config", p.stop, p.race_at, {cfg.string(), "8"});
        const tf::ConfigLoad load = tf::load_config();
        EXPECT_FALSE(load.rejected) << describe(p);
        if (fs::exists(tf::config_file_path()))
            EXPECT_TRUE(load.config.left_path.starts_with("/saved/")) << describe(p);
        // A killed save may leave its temporary beside the configuration; after this call
        // config.json must be the only entry in the folder.
        tf::remove_stale_config_temporaries();
        for (auto& e : fs::directory_iterator(tf::config_file_path().parent_path()))
            EXPECT_EQ(e.path().filename(), "config.json") << "left behind: " << e.path();
    }
    for (std::size_t i = 0; i < saved.size(); ++i) {
        if (saved[i]) ::setenv(names[i], saved[i]->c_str(), 1);
        else ::unsetenv(names[i]);
    }
}
