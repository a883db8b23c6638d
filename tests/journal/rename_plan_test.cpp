// The plan of a two-step rename and the start's recovery of it, on both systems: items
// left where a killed batch would leave them (the plan still on disk, as a kill leaves
// it) go to their old names in the first step, to their new ones in the second, and to
// the other name when the one they would take is taken.
#include "journal/rename_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/temp_dir.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

TEST(RenamePlanRecovery, ItemsGoBackInStepOneForwardInStepTwoAndElsewhereWhenTaken) {
    struct Case {
        const char* what;
        bool step_two;
        // Renames done before the "kill": (from, to) within the folder.
        std::vector<std::pair<std::string, std::string>> done;
        const char* stranger;  // a file someone else made meanwhile ("" none)
        // The folder's names and contents after the recovery.
        std::vector<std::pair<std::string, std::string>> expected;
    };
    // The batch: a -> b, b -> a (an exchange), c -> d; temporaries t0, t1, t2.
    const Case cases[] = {
        {"killed in step one", false, {{"a", "t0"}, {"b", "t1"}}, "", {{"a", "A"}, {"b", "B"}, {"c", "C"}}},
        {"killed in step two",
         true,
         {{"a", "t0"}, {"b", "t1"}, {"c", "t2"}, {"t0", "b"}},
         "",
         {{"a", "B"}, {"b", "A"}, {"d", "C"}}},
        {"the new name taken meanwhile",
         true,
         {{"a", "t0"}, {"b", "t1"}, {"c", "t2"}, {"t0", "b"}, {"t1", "a"}},
         "d",
         {{"a", "B"}, {"b", "A"}, {"c", "C"}, {"d", "someone else's"}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        test::TempDir t;
        const fs::path dir = t / "items";
        test::write_file(dir / "a", "A");
        test::write_file(dir / "b", "B");
        test::write_file(dir / "c", "C");
        std::optional<RenamePlan> plan;
        {
            auto started = RenamePlan::start(t / "plans", {{dir / "a", dir / "t0", dir / "b"},
                                                           {dir / "b", dir / "t1", dir / "a"},
                                                           {dir / "c", dir / "t2", dir / "d"}});
            ASSERT_TRUE(started.has_value()) << started.error().text;
            plan.emplace(std::move(*started));
        }
        for (const auto& [from, to] : k.done) fs::rename(dir / from, dir / to);
        if (k.step_two) ASSERT_TRUE(plan->enter_step_two().has_value());
        if (*k.stranger != '\0') test::write_file(dir / k.stranger, "someone else's");
        // The plan is still on disk, as a kill leaves it; at a start this process's own
        // plans are an earlier run's.
        EXPECT_TRUE(recover_rename_plans(t / "plans").empty());
        std::vector<std::pair<std::string, std::string>> got;
        for (const auto& e : fs::directory_iterator(dir))
            got.emplace_back(e.path().filename().string(), test::read_file(e.path()));
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, k.expected);
        EXPECT_TRUE(fs::is_empty(t / "plans"));  // carried out, the plan is gone
        plan.reset();
    }
}

}  // namespace
}  // namespace tf
