#pragma once
// The records and vocabularies of a background job: what a worker tells the
// GUI (`JobMessage`), what the GUI tells a worker (`JobControl`), the handle of a started
// job, the queue entry `Job`, and what a finished job leaves for the journal.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/trash.h"
#include "util/channel.h"
#include "util/clock.h"

namespace zembops {

using Path = std::filesystem::path;

enum class JobKind : std::uint8_t {
    Copy = 0,
    Move = 1,
    Delete = 2,
    Restore = 3,
    Extract = 4,
    Compress = 5,
    Upload = 6,
    Download = 7,
};

struct ItemError {
    Path path;
    std::string error;
    bool operator==(const ItemError&) const = default;
};

// One item a deletion moved to the trash, exactly as the move made it: `deleted_path`,
// `parsing_name` (the path of `files/N`), `display_name`, `origin_folder` and `deleted_at`,
// then what lets a restore check that `files/N` is still that item: `info_file`, `id`
// (device and inode) and `born_ns` (see platform/trash.h). A plain value with nothing
// kept elsewhere: any copy of it (in the job record, the journal, an undo) restores the
// item as well as the first.
using TrashedItem = tf::platform::TrashedItem;

enum class TrashChoice : std::uint8_t {
    DeletePermanently = 0,
    DeletePermanentlyAll = 1,
    Skip = 2,
    SkipAll = 3,
    CancelAll = 4,
};

// One item a move job actually moved: where it was, where it is now. The undo of the
// move takes these pairs back (destination -> source).
struct MovedPair {
    Path source;
    Path destination;
    bool operator==(const MovedPair&) const = default;
};

// --- worker -> GUI ---
namespace msg {
struct Started {
    std::uint64_t files_total = 0;
    std::uint64_t bytes_total = 0;
};
struct Progress {
    Path current;
    std::uint64_t files_done = 0;
    std::uint64_t files_total = 0;
    std::uint64_t bytes_done = 0;
    std::uint64_t bytes_total = 0;
};
struct Conflict {
    Path destination;
};
struct ItemError {
    Path path;
    std::string error;
};
struct Finished {
    std::uint64_t files_done = 0;
    std::uint64_t error_count = 0;
};
struct Cancelled {};
struct TrashedItems {
    std::vector<TrashedItem> items;
};
struct TrashFailed {
    Path path;
    std::string error;
};
// Sent by a move job just before `Finished`: the pairs it actually moved, for the
// journal (an addition to the table, see copy_move.h).
struct MovedItems {
    std::vector<MovedPair> pairs;
};
}  // namespace msg

using JobMessage = std::variant<msg::Started, msg::Progress, msg::Conflict, msg::ItemError, msg::Finished,
                                msg::Cancelled, msg::TrashedItems, msg::TrashFailed, msg::MovedItems>;

// --- GUI -> worker ---
namespace ctl {
struct Replace {};
struct ReplaceAll {};
struct Skip {};
struct SkipAll {};
struct Rename {
    std::string new_name;
};
struct CancelAll {};
struct TrashAnswer {
    TrashChoice choice = TrashChoice::Skip;
};
struct Cancel {};
struct Pause {};
struct Resume {};
}  // namespace ctl

using JobControl = std::variant<ctl::Replace, ctl::ReplaceAll, ctl::Skip, ctl::SkipAll, ctl::Rename, ctl::CancelAll,
                                ctl::TrashAnswer, ctl::Cancel, ctl::Pause, ctl::Resume>;

// --- journal information ---
namespace journal_info {
struct None {};
struct Move {
    std::vector<Path> sources;
    Path destination;
    // Filled from the worker's `MovedItems`: the top-level items it moved, and each item
    // it moved into a folder that already existed (a merge).
    std::vector<MovedPair> moved;
};
struct Copy {
    std::vector<Path> sources;
    Path destination;
};
struct Delete {
    bool permanent = false;
    std::vector<Path> paths;
};
}  // namespace journal_info

using JobJournalInfo = std::variant<journal_info::None, journal_info::Move, journal_info::Copy, journal_info::Delete>;

inline bool has_journal_info(const JobJournalInfo& info) { return !std::holds_alternative<journal_info::None>(info); }

struct FinishedJobRecord {
    JobJournalInfo journal_info;
    std::uint64_t files_done = 0;
    std::vector<TrashedItem> trashed_items;
    bool no_errors = true;
};

// What a start closure returns once its worker runs.
struct JobHandle {
    tf::Receiver<JobMessage> messages;
    tf::Sender<JobControl> control;
    std::string title;
    // The state of the worker thread launch_job started: expired once its body has ended
    // (and its channels closed), and for a handle that no such thread serves.
    std::weak_ptr<const void> worker;
};

// The code that starts a queued job's worker; called at most once, on the GUI thread.
using StartFn = std::move_only_function<JobHandle()>;

struct PendingTrashQuestion {
    Path path;
    std::string error;
};

// What the destination's folder was last found to hold for the conflict field's name: the
// question's destination and the name checked, and whether that name was taken.
struct ConflictNameCheck {
    Path destination;
    std::string name;
    bool taken = false;
};

// One queue entry, owned by the GUI thread.
struct Job {
    std::optional<JobHandle> handle;
    std::string title;
    std::vector<std::string> disk_keys;
    std::vector<TrashedItem> trashed_items;
    std::string current_item;
    std::string conflict_name;
    std::optional<ConflictNameCheck> conflict_name_check;
    std::vector<ItemError> errors;
    std::optional<std::string> waiting_text;
    std::optional<Path> pending_conflict;
    std::optional<PendingTrashQuestion> pending_trash_question;
    std::optional<tf::Instant> started_at;
    std::optional<tf::Instant> finished_at;
    JobJournalInfo journal_info;
    std::uint64_t id = 0;
    StartFn start;
    std::uint64_t files_total = 0;
    std::uint64_t bytes_total = 0;
    std::uint64_t files_done = 0;
    std::uint64_t bytes_done = 0;
    bool paused = false;
    bool finished = false;
    bool cancelled = false;
    JobKind kind = JobKind::Copy;

    bool is_queued() const { return static_cast<bool>(start) && !finished; }
    bool is_running() const { return handle.has_value() && !finished; }
};

}  // namespace zembops
