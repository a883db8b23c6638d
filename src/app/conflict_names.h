#pragma once
// The new name of a copy or move's name conflict: the name offered when the question comes
// (the next free one beside the item in the way) and the check of the name the user
// answers with, made before the answer goes to the job.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "zembops/job.h"

namespace tf {

// The first name "stem (2).ext", "stem (3).ext", ... (the whole name is the stem of a
// name without an extension or of a folder-like name such as ".profile") that nothing in
// the destination's folder holds, as text.
std::string next_free_name(const std::filesystem::path& destination);

// The conflicts of each job, taken before its messages are read.
struct ConflictsSeen {
    std::vector<std::pair<std::uint64_t, std::filesystem::path>> pending;
};
ConflictsSeen conflicts_seen(const std::vector<zembops::Job>& jobs);

// After the messages: each question that came since `before` offers the next free name in
// its field, in place of the clashing one (not for an upload, whose folder is the server's).
void offer_free_names(std::vector<zembops::Job>& jobs, const ConflictsSeen& before);

// Why the job's field cannot answer its conflict as a rename: the destination's folder
// already holds that name, so the job would meet the same conflict again. Nullopt when it
// can, when the text cannot be a name at all (the job refuses that and asks again), or for
// an upload (the server's folder is the job's to check).
std::optional<std::string> conflict_rename_refusal(const zembops::Job& job);

// The same, for a drawn frame: the folder is looked at once per question and name typed
// (the job keeps what was found), not in every frame. `fresh` looks again whatever was
// kept (the answer itself goes by what the folder holds now).
std::optional<std::string> conflict_rename_refusal(zembops::Job& job, bool fresh);

}  // namespace tf
