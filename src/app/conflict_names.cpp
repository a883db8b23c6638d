#include "app/conflict_names.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/file_ops.h"
#include "util/lang.h"
#include "util/path_utf8.h"
#include "zembops/copy_move.h"

namespace tf {
namespace {

bool taken(const std::filesystem::path& p) { return platform::lstat_info(p).has_value(); }

// An upload's destination is a path on the server: this machine's files say nothing of
// which names it holds, so its question keeps the clashing name and the job checks.
bool local_destination(const zembops::Job& job) { return job.kind != zembops::JobKind::Upload; }

}  // namespace

std::string next_free_name(const std::filesystem::path& destination) {
    const std::filesystem::path name = destination.filename();
    const std::string stem = path_utf8(name.stem()), extension = path_utf8(name.extension());
    const std::filesystem::path folder = destination.parent_path();
    for (std::uint64_t n = 2;; ++n) {
        std::string candidate = fmt::format("{} ({}){}", stem, n, extension);
        if (!taken(folder / path_from_utf8(candidate))) return candidate;
    }
}

ConflictsSeen conflicts_seen(const std::vector<zembops::Job>& jobs) {
    ConflictsSeen seen;
    for (const zembops::Job& job : jobs)
        if (job.pending_conflict) seen.pending.emplace_back(job.id, *job.pending_conflict);
    return seen;
}

void offer_free_names(std::vector<zembops::Job>& jobs, const ConflictsSeen& before) {
    for (zembops::Job& job : jobs) {
        if (!job.pending_conflict || !job.pending_conflict->has_filename() || !local_destination(job)) continue;
        const auto same = [&](const auto& p) { return p.first == job.id && p.second == *job.pending_conflict; };
        if (std::any_of(before.pending.begin(), before.pending.end(), same)) continue;
        job.conflict_name = next_free_name(*job.pending_conflict);
    }
}

namespace {

// The name can be checked against this machine's folder: a local question with a name.
bool checkable(const zembops::Job& job) {
    return job.pending_conflict && local_destination(job) && zembops::is_valid_new_name(job.conflict_name);
}

std::filesystem::path renamed(const zembops::Job& job) {
    return job.pending_conflict->parent_path() / path_from_utf8(job.conflict_name);
}

std::string refusal_text(const std::string& name) {
    return fmt::format(fmt::runtime(tr("\u00ab {} \u00bb existe deja : choisissez un autre nom",
                                       "\"{}\" already exists: choose another name")),
                       name);
}

}  // namespace

std::optional<std::string> conflict_rename_refusal(const zembops::Job& job) {
    // What cannot be a name goes to the job, which asks again.
    if (!checkable(job)) return std::nullopt;
    if (taken(renamed(job))) return refusal_text(job.conflict_name);
    return std::nullopt;
}

std::optional<std::string> conflict_rename_refusal(zembops::Job& job, bool fresh) {
    if (!checkable(job)) return std::nullopt;
    auto& seen = job.conflict_name_check;
    if (fresh || !seen || seen->name != job.conflict_name || seen->destination != *job.pending_conflict)
        seen = zembops::ConflictNameCheck{*job.pending_conflict, job.conflict_name, taken(renamed(job))};
    if (seen->taken) return refusal_text(job.conflict_name);
    return std::nullopt;
}

}  // namespace tf
