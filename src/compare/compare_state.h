#pragma once
// The compare and sync window's record (`App.compare`): the two roots, the rows of the last
// scan with the user's actions and the SHA-256 digests, the three workers (scan, SHA-256
// phase, sync copy) with their counters, and the window's choices. Also the rules the
// window draws by: default actions, the copy list, how a row reads under each criterion.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "compare/compare_scan.h"
#include "compare/sync_copy.h"
#include "util/channel.h"
#include "util/error.h"
#include "zembops/cancel_flag.h"
#include "zembops/checksum/checksum_worker.h"

namespace tf {

enum class CompareCriterion : std::uint8_t { SizeAndDate = 0, Sha256 = 1 };
enum class SyncAction : std::uint8_t { Nothing = 0, ToRight = 1, ToLeft = 2 };

struct CompareRow {
    std::string rel_path;
    std::optional<FileStamp> left;
    std::optional<FileStamp> right;
    CompareStatus status = CompareStatus::Same;
    std::optional<zembops::Digest> left_hash;
    std::optional<zembops::Digest> right_hash;
    SyncAction action = SyncAction::Nothing;
    // As in the scan row: the right file's own path when it differs in case only, and the
    // copies that would land on another row's file (never made).
    std::string right_rel_path;
    bool blocked_to_right = false;
    bool blocked_to_left = false;
};

// The relative path of the row's file on each side.
inline const std::string& compare_left_rel(const CompareRow& row) { return row.rel_path; }
inline const std::string& compare_right_rel(const CompareRow& row) {
    return row.right_rel_path.empty() ? row.rel_path : row.right_rel_path;
}
// The row's relative path as the window shows it: the system's separators between names
// (as the search shows its hits), bytes that are not UTF-8 replaced.
std::string compare_shown_path(const CompareRow& row);
// Whether the row may copy that way (it has the source and the copy is not blocked).
bool sync_action_allowed(const CompareRow& row, SyncAction action);

struct SyncError {
    std::filesystem::path path;  // the source of the failed copy
    std::string error;
};

struct CompareState {
    std::filesystem::path left_root;
    std::filesystem::path right_root;
    std::vector<CompareRow> rows;
    // The folders the last scan walked on each side, as it saw them.
    CompareFolderIds folder_ids;
    std::optional<CompareScanRun> scan;
    std::optional<zembops::ChecksumRun> hash_job;
    std::optional<SyncCopyRun> sync;
    std::vector<SyncError> sync_errors;
    std::optional<std::uint64_t> sidecars_written;
    std::uint64_t files_scanned = 0;
    std::uint64_t sync_copied = 0, sync_total = 0;
    std::uint64_t hash_files_done = 0, hash_files_total = 0, hash_bytes_done = 0, hash_bytes_total = 0;
    bool scanning = false;
    bool syncing = false;
    bool show_identical = false;
    bool hashing = false;
    CompareCriterion criterion = CompareCriterion::SizeAndDate;
    // "Apply" was pressed: the confirmation band asks before anything is copied.
    bool confirm_apply = false;
    // A worker whose channel closed without its end message.
    std::optional<std::string> internal_error;
};

// ToRight for LeftOnly, ToLeft for RightOnly, Nothing for Same and Different.
SyncAction default_sync_action(CompareStatus status);
// Scan rows as window rows: no digests, the default action unless that copy is blocked
// (then Nothing).
std::vector<CompareRow> compare_rows_from_scan(std::vector<CompareScanRow> rows);

// `root` joined with a row's relative path ('/' separated; "" is the root itself).
std::filesystem::path compare_join(const std::filesystem::path& root, std::string_view rel_path);

// The copies of every row whose action is allowed and not Nothing, in row order (hidden
// rows too), each between the row's own file on either side, with the identities the scan
// saw (`folders`) of the folders its source lies in.
std::vector<SyncCopyItem> collect_sync_copy_items(const std::vector<CompareRow>& rows,
                                                  const std::filesystem::path& left_root,
                                                  const std::filesystem::path& right_root,
                                                  const CompareFolderIds& folders = {});
// How many rows have an allowed action, and how many of those copy over a file the other
// side has.
struct SyncActionCounts {
    std::uint64_t copies = 0;
    std::uint64_t replacements = 0;
};
SyncActionCounts count_sync_actions(const std::vector<CompareRow>& rows);

// The refusal of a pair of roots that cannot be compared.
Error compare_roots_refused();
// Refuses a pair of roots unless both are existing folders, distinct, and neither lies
// inside the other (compared after resolving links).
Result<void> check_compare_roots(const std::filesystem::path& left_root, const std::filesystem::path& right_root);

// A new state on the two roots with its scan started.
CompareState start_compare_state(const std::filesystem::path& left_root, const std::filesystem::path& right_root);

// Stops the scan (its flag set, the receiver dropped, `scanning` false); rows stay empty.
void compare_state_stop_scan(CompareState& state);
// Stops the SHA-256 phase the same way; rows keep no digests.
void compare_state_stop_hash(CompareState& state);

// Stops (sets the flags of) the scan, the SHA-256 phase and the sync copy that run.
void cancel_compare_workers(CompareState& state);

// Empties the rows and scans the same roots again; a running scan or SHA-256 phase is
// stopped and dropped. The criterion, "Show identical" and the sync fields stay.
void compare_state_rescan(CompareState& state);

// Starts the SHA-256 phase over every row present on both sides (left file, then right
// file, in row order). Nothing while a scan runs or when no row is on both sides. A phase
// still running is stopped and replaced. Every digest is cleared first.
void compare_state_spawn_checksum(CompareState& state);

// Starts the sync copy of the collected items; false (nothing changed) when there is none
// or a copy already runs.
bool compare_state_start_sync(CompareState& state);

// The frame's intake of the three channels, without waiting; then a rescan after a
// finished sync copy, or the SHA-256 phase after a finished scan under Sha256. True while
// some worker still runs (the caller asks for a repaint).
bool take_compare_messages(CompareState& state);

// Writes the side file of every digest known (left file, then right file, per row) and
// stores the number written in `sidecars_written`; failures are skipped.
void compare_state_write_sidecars(CompareState& state);

// How a row reads in the table under a criterion.
enum class CompareRowLook : std::uint8_t {
    LeftOnly,
    RightOnly,
    Identical,
    Different,        // sizes or dates (size and date)
    Hashing,          // a digest is missing (SHA-256)
    SameSizeDiffers,  // SHA-256: equal sizes, different digests
    ContentDiffers,   // SHA-256: different sizes and digests
};
CompareRowLook compare_row_look(const CompareRow& row, CompareCriterion criterion);
// The fingerprint column: "", the first 12 hex digits, or "{} != {}".
std::string compare_fingerprint(const CompareRow& row, CompareCriterion criterion);
// Rows with at least one digest.
std::uint64_t rows_with_digest(const std::vector<CompareRow>& rows);

}  // namespace tf
