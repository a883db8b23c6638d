#pragma once
// The plan of a two-step rename (a batch rename, or the undo of one), kept on disk while it
// runs: each item's name before, its temporary name between the two steps, its name after.
// The plan is written (atomically) before the first step, marked when the second starts,
// and removed when the batch ends; a plan a killed run left is carried out at the next
// start, so that every item ends under its name before or its name after.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "util/error.h"

namespace tf {

struct RenamePlanItem {
    std::filesystem::path before;
    std::filesystem::path temp;
    std::filesystem::path after;
    bool operator==(const RenamePlanItem&) const = default;
};

// The plan of the batch running now, in the folder given ("rename-plan-<pid>-<n>"); an
// empty folder, or a batch without items, keeps no plan.
class RenamePlan {
public:
    // Writes the plan before the first step. A plan that cannot be written is an error:
    // the batch must not start without it.
    static Result<RenamePlan> start(const std::filesystem::path& folder, std::vector<RenamePlanItem> items);
    RenamePlan(RenamePlan&& o) noexcept;
    RenamePlan& operator=(RenamePlan&&) = delete;
    // Removes the plan: the batch has ended.
    ~RenamePlan();
    // Every item has left its name before (or failed to): from now on the batch is finished
    // rather than taken back. A failure to mark it is returned; the batch may go on.
    Result<void> enter_step_two();
    // After each rename of the batch (a test's kill point; nothing otherwise).
    static void step_done();

private:
    RenamePlan() = default;
    std::filesystem::path file_;
    std::vector<RenamePlanItem> items_;
};

// Carries out every plan in `folder` that a run no longer running left: an item still under
// its temporary name goes to its name before when the batch was still in its first step,
// to its name after when it was in its second, and to the other name when that one is
// taken. A plan is removed once none of its items is left under a temporary name. Returns
// the items that had to stay under their temporary names.
std::vector<RenamePlanItem> recover_rename_plans(const std::filesystem::path& folder);

// The test's kill point of step_done (empty: none); set before any batch runs.
void set_rename_step_hook_for_tests(std::function<void()> hook);

}  // namespace tf
