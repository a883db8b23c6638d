// A batch rename and its undo killed (SIGKILL) at each of their steps, in the kill child
// (tests/kill_child.cpp, a Linux program), then the start's recovery of the plan they left:
// every file ends under its old or its new name, no temporary name and no plan is left.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/config_write.h"
#include "journal/rename_plan.h"
#include "support/files.h"
#include "support/kill_points.h"
#include "support/temp_dir.h"
#include "support/user_env.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

constexpr int kCount = 4;

std::string name_of(int i) { return "f" + std::to_string(i); }
std::string content_of(int i) { return "content of item " + std::to_string(i); }

// Makes f0 .. f<kCount-1>, item i holding content_of(i).
void make_items(const fs::path& folder) {
    fs::create_directories(folder);
    for (int i = 0; i < kCount; ++i) test::write_file(folder / name_of(i), content_of(i));
}

// Every item once, under its name before the batch or after it; nothing else in the folder.
void expect_old_or_new_names(const fs::path& folder, const std::string& what) {
    std::map<std::string, int> seen;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        const std::string bytes = test::read_file(e.path());
        int item = -1;
        for (int i = 0; i < kCount; ++i)
            if (bytes == content_of(i)) item = i;
        ASSERT_GE(item, 0) << name << " holds " << bytes << ", " << what;
        EXPECT_TRUE(name == name_of(item) || name == name_of((item + 1) % kCount))
            << "item " << item << " under " << name << ", " << what;
        ++seen[bytes];
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kCount)) << what;
}

TEST(RenameKillPoints, AKilledBatchOrUndoEndsUnderOldOrNewNamesAfterTheNextStart) {
    test::TempDir t;
    for (const bool undo : {false, true}) {
        SCOPED_TRACE(undo ? "undo" : "batch");
        // A whole run first: its points, and the names it ends with.
        const fs::path whole = t / (undo ? "whole-undo" : "whole");
        make_items(whole);
        const test::KillRun run = test::run_kill_child(
            "rename", -1, -1, {(t / "plans").string(), whole.string(), std::to_string(kCount), undo ? "1" : "0"});
        ASSERT_TRUE(run.done);
        // The plan written, each of the items' two steps, the second step marked.
        ASSERT_EQ(run.points_seen, 2 + 2 * kCount);
        for (int i = 0; i < kCount; ++i)
            EXPECT_EQ(test::read_file(whole / name_of((i + (undo ? 0 : 1)) % kCount)), content_of(i));
        EXPECT_TRUE(fs::is_empty(t / "plans"));

        std::vector<test::KillPlan> kills;
        for (int p = 0; p < run.points_seen; ++p) kills.push_back({p, -1});
        for (const test::KillPlan& k : test::kill_plans(run.points_seen, undo ? 17u : 5u, 6))
            if (k.race_at >= 0) kills.push_back(k);
        int round = 0;
        for (const test::KillPlan& k : kills) {
            const std::string what = test::describe(k);
            const fs::path folder = t / ((undo ? "undo" : "batch") + std::to_string(round));
            // The plans go to the configuration folder of a user of the round's own.
            const test::UserEnv user(t / ("user" + std::string(undo ? "-undo" : "-batch") + std::to_string(round++)));
            const fs::path plans = user.config_dir();
            make_items(folder);
            test::run_kill_child("rename", k.stop, k.race_at,
                                 {plans.string(), folder.string(), std::to_string(kCount), undo ? "1" : "0"});
            // The next start carries out what the killed run left (and removes the
            // temporary of a plan's write it cut short), as the program's start does.
            remove_stale_config_temporaries();
            const std::vector<RenamePlanItem> left = recover_rename_plans(plans);
            EXPECT_TRUE(left.empty()) << what;
            expect_old_or_new_names(folder, what);
            if (fs::exists(plans))
                for (const auto& e : fs::directory_iterator(plans)) ADD_FAILURE() << e.path() << ", " << what;
        }
    }
}

}  // namespace
}  // namespace tf
