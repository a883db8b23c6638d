// Downloads killed (SIGKILL) at seeded points in a child process: whatever the moment,
// every file under its final name is the old local file or the whole download; where the
// file system has unnamed files, the only hidden temporary a kill can leave is the whole
// download replacing an old file (killed between its temporary name and its rename), and
// the next download into the folder removes whatever hidden temporary a kill left.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/files.h"
#include "support/kill_points.h"
#include "support/temp_dir.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

std::string bytes(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7919) >> 3);
    return s;
}

TEST(DownloadKillPoints, ADownloadKilledAnywhereLeavesOldOrWholeFilesAndNoHiddenOne) {
    test::TempDir t;
    const std::map<std::string, std::string> server = {
        {"a.bin", bytes(2 << 20, 1)}, {"b.bin", bytes(300'000, 2)}, {"empty", ""}, {"old.txt", bytes(700'000, 3)}};
    for (const auto& [name, data] : server) test::write_file(t / "server" / name, data);
    const std::string old_local = "the local file before the download";
    std::vector<std::string> names;
    for (const auto& [name, data] : server) names.push_back(name);

    for (const char* hidden : {"0", "1"}) {
        SCOPED_TRACE(hidden[0] == '1' ? "without unnamed files" : "unnamed files");
        auto args = [&](const fs::path& dest) {
            std::vector<std::string> a = {(t / "server").string(), dest.string(), hidden};
            a.insert(a.end(), names.begin(), names.end());
            return a;
        };
        const fs::path full = t / (std::string("full") + hidden);
        fs::create_directories(full);
        const test::KillRun whole = test::run_kill_child("download", -1, -1, args(full));
        ASSERT_TRUE(whole.done);
        ASSERT_GT(whole.points_seen, 0);
        for (const auto& [name, data] : server) ASSERT_TRUE(test::read_file(full / name) == data) << name;
        int round = 0;
        for (const test::KillPlan& p : test::kill_plans(whole.points_seen, hidden[0] == '0' ? 51u : 52u)) {
            const fs::path dest = t / ("dest" + std::string(hidden) + "-" + std::to_string(round++));
            test::write_file(dest / "old.txt", old_local);
            test::run_kill_child("download", p.stop, p.race_at, args(dest));
            for (const auto& e : fs::directory_iterator(dest)) {
                const std::string name = e.path().filename().string();
                if (name.starts_with(".tarnwickfiler-tmp-")) {
                    if (hidden[0] == '0')
                        EXPECT_TRUE(test::read_file(e.path()) == server.at("old.txt"))
                            << "a hidden temporary with unnamed files that is not the whole replacement, "
                            << test::describe(p);
                    continue;
                }
                ASSERT_TRUE(server.contains(name)) << name;
                const std::string got = test::read_file(e.path());
                const bool whole_file = got == server.at(name);
                const bool untouched = name == "old.txt" && got == old_local;
                EXPECT_TRUE(whole_file || untouched)
                    << name << " holds " << got.size() << " bytes, " << test::describe(p);
            }
            // The next download into the folder leaves every file whole and no hidden one.
            ASSERT_TRUE(test::run_kill_child("download", -1, -1, args(dest)).done) << test::describe(p);
            for (const auto& e : fs::directory_iterator(dest)) {
                const std::string name = e.path().filename().string();
                ASSERT_TRUE(server.contains(name)) << name << " after the next download, " << test::describe(p);
                EXPECT_TRUE(test::read_file(e.path()) == server.at(name)) << name << ", " << test::describe(p);
            }
        }
    }
}

}  // namespace
}  // namespace tf
