/*
 * Makes a batch rename recoverable when the program stops midway, by storing each item's old,
 * temporary and new name on disk. RenamePlan::start writes the plan marked step 1, enter_step_two
 * rewrites it as step 2, and the destructor deletes it, so a run that is cut short leaves its file
 * behind. recover_rename_plans reads such files and takes items still under their temporary name
 * back to the old name after step 1, or on to the new one after step 2. It must run before this
 * process starts a batch, because it also carries out plans bearing its own process id.
 */
#include "journal/rename_plan.h"

#include <charconv>
#include <string_view>
#include <utility>

#include "platform/atomic_write.h"
#include "platform/file_ops.h"
#include "platform/file_read.h"
#include "platform/process.h"
#include "util/path_utf8.h"

namespace tf {
namespace {

constexpr std::string_view kPrefix = "rename-plan-";
constexpr std::string_view kHeader = "tarnwickfiler rename plan\n";
// Both step lines must keep the same length: parse_plan strips either one with kStepOne.size().
constexpr std::string_view kStepOne = "step 1\n";
constexpr std::string_view kStepTwo = "step 2\n";
// Far more than the plan of any batch the dialog makes.
constexpr std::size_t kMaxPlanBytes = std::size_t{256} << 20;

std::function<void()>& step_hook() {
    static std::function<void()> hook;
    return hook;
}

// The header, the step, then each item's three names, each ended by a NUL (no name holds
// one).
std::string plan_text(const std::vector<RenamePlanItem>& items, bool step_two) {
    std::string out(kHeader);
    out += step_two ? kStepTwo : kStepOne;
    for (const RenamePlanItem& item : items)
        for (const std::filesystem::path* p : {&item.before, &item.temp, &item.after}) {
            out += path_utf8(*p);
            out += '\0';
        }
    return out;
}

struct ParsedPlan {
    bool step_two = false;
    std::vector<RenamePlanItem> items;
};

std::optional<ParsedPlan> parse_plan(std::string_view text) {
    if (!text.starts_with(kHeader)) return std::nullopt;
    text.remove_prefix(kHeader.size());
    ParsedPlan plan;
    if (text.starts_with(kStepTwo)) plan.step_two = true;
    else if (!text.starts_with(kStepOne)) return std::nullopt;
    text.remove_prefix(kStepOne.size());
    std::vector<std::filesystem::path> names;
    while (!text.empty()) {
        const std::size_t end = text.find('\0');
        // Each name ends in a NUL, so a text cut off inside a name is refused, as is an empty
        // name.
        if (end == std::string_view::npos || end == 0) return std::nullopt;
        names.push_back(path_from_utf8(text.substr(0, end)));
        text.remove_prefix(end + 1);
    }
    // Seven names leave a remainder of 1 and are refused; six make two items.
    if (names.size() % 3 != 0) return std::nullopt;
    for (std::size_t i = 0; i < names.size(); i += 3)
        plan.items.push_back(RenamePlanItem{names[i], names[i + 1], names[i + 2]});
    return plan;
}

Result<void> write_plan(const std::filesystem::path& file, const std::vector<RenamePlanItem>& items, bool step_two) {
    platform::AtomicWriteOptions options;
    options.mode = 0600;
    // Flushing a file alone doesn't make its folder entry durable, so the folder is to be flushed
    // as well.
    options.sync_folder = true;
    auto written = platform::atomic_write_file(file, plan_text(items, step_two), options);
    if (!written) return std::unexpected(std::move(written.error().error));
    return {};
}

// The process id in "rename-plan-<pid>-<n>"; nullopt for any other name.
std::optional<int> plan_process(std::string_view name) {
    if (!name.starts_with(kPrefix)) return std::nullopt;
    name.remove_prefix(kPrefix.size());
    int pid = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // A number running to the end of the name lacks the "-<n>" part, and testing for that first
    // keeps *end inside the text. "rename-plan-123-4" gives 123.
    if (ec != std::errc() || end == name.data() + name.size() || *end != '-' || pid <= 0) return std::nullopt;
    return pid;
}

// Moves an item left under its temporary name to `first`, else to `second`; false when
// it stays.
bool give_back(const RenamePlanItem& item, const std::filesystem::path& first, const std::filesystem::path& second) {
    if (!platform::lstat_info(item.temp)) return true;  // not under its temporary name
    // Neither target is overwritten: when the first name can't be had the second is tried, and
    // when both fail the item keeps its temporary name.
    return platform::rename_noreplace(item.temp, first) || platform::rename_noreplace(item.temp, second);
}

}  // namespace

Result<RenamePlan> RenamePlan::start(const std::filesystem::path& folder, std::vector<RenamePlanItem> items) {
    RenamePlan plan;
    plan.items_ = std::move(items);
    // Without a folder or items file_ stays empty, which turns enter_step_two and the destructor
    // into no-ops.
    if (folder.empty() || plan.items_.empty()) return plan;
    static std::atomic<std::uint64_t> counter{0};
    const std::filesystem::path file =
        folder / path_from_utf8(std::string(kPrefix) + std::to_string(platform::current_process_id()) + "-" +
                                std::to_string(counter.fetch_add(1, std::memory_order_relaxed)));
    if (auto made = platform::make_dirs(folder); !made) return std::unexpected(made.error());
    if (auto written = write_plan(file, plan.items_, false); !written) return std::unexpected(written.error());
    // Set only once the plan is written, so after a failed write the destructor has nothing to
    // remove.
    plan.file_ = file;
    step_done();
    return plan;
}

// A moved-from path has an unspecified value; without the clear, the source's destructor could
// delete the plan the new object still needs.
RenamePlan::RenamePlan(RenamePlan&& o) noexcept : file_(std::move(o.file_)), items_(std::move(o.items_)) {
    o.file_.clear();
}

RenamePlan::~RenamePlan() {
    if (file_.empty()) return;
    (void)platform::remove_file(file_);                // one left is carried out, harmlessly, at the next start
    (void)platform::sync_folder(file_.parent_path());  // hastens the removal only
}

Result<void> RenamePlan::enter_step_two() {
    if (file_.empty()) return {};
    // While the file says step 1, recovery tries the old names first, so this belongs before the
    // first move to a final name.
    auto written = write_plan(file_, items_, true);
    step_done();
    return written;
}

void RenamePlan::step_done() {
    if (step_hook()) step_hook()();
}

std::vector<RenamePlanItem> recover_rename_plans(const std::filesystem::path& folder) {
    std::vector<RenamePlanItem> left;
    auto entries = platform::list_dir(folder);
    if (!entries) return left;
    const int self = platform::current_process_id();
    for (const auto& e : *entries) {
        if (e.type != platform::FileType::Regular) continue;
        const std::optional<int> pid = plan_process(e.name);
        // A batch of another run still going keeps its plan.
        if (!pid || (*pid != self && platform::process_exists(*pid))) continue;
        const std::filesystem::path file = folder / path_from_utf8(e.name);
        // A link, a file above 256 MiB or one that doesn't parse is left in place, and its items
        // are not reported.
        auto read = platform::read_whole_file(file, kMaxPlanBytes, /*follow_link=*/false);
        if (!read || read->too_large) continue;
        const std::optional<ParsedPlan> plan = parse_plan(read->bytes);
        if (!plan) continue;
        bool all_placed = true;
        for (const RenamePlanItem& item : plan->items) {
            const bool placed =
                plan->step_two ? give_back(item, item.after, item.before) : give_back(item, item.before, item.after);
            if (placed) continue;
            all_placed = false;
            // The plan stays on disk for another try at the next recovery, where give_back passes
            // over the items already placed.
            left.push_back(item);
        }
        if (all_placed) (void)platform::remove_file(file);  // one left is carried out again, harmlessly
    }
    return left;
}

void set_rename_step_hook_for_tests(std::function<void()> hook) { step_hook() = std::move(hook); }

}  // namespace tf
