#pragma once
// The operations journal: the in-memory history of the local file operations done since
// start-up (new folders and files, renames, batch renames, and the copies, moves, trash
// moves and permanent deletions of finished jobs), each with what its undo needs. Nothing
// of it is saved; entries are only appended, and only `undone` ever changes.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "util/clock.h"
#include "zembops/job.h"  // zembops: MovedPair, TrashedItem, FinishedJobRecord

namespace tf {

// Whether and why an entry can be undone.
enum class JournalStatus : std::uint8_t {
    Undoable = 0,
    NothingToUndo = 1,   // a copy
    ErrorsOccurred = 2,  // the job reported at least one item error
    Irreversible = 3,    // a permanent deletion
};

namespace journal_op {
struct BatchRename {
    // (from, to), one per item whose rename succeeded, in order.
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> renames;
};
struct CreateFolder {
    std::filesystem::path path;
};
struct CreateFile {
    std::filesystem::path path;
};
struct Move {
    std::vector<std::filesystem::path> items;  // the sources handed to the job
    std::filesystem::path destination;
    // What the job actually moved, (where it was, where it went): top-level items, and
    // each item moved into a folder that already existed. The undo moves back exactly these.
    std::vector<zembops::MovedPair> moved;
};
struct Copy {};
struct Trash {
    std::vector<zembops::TrashedItem> items;  // what the restore needs
};
struct PermanentDelete {};
struct Rename {
    std::filesystem::path from;
    std::filesystem::path to;
};
}  // namespace journal_op

// In tag order.
using JournalOp =
    std::variant<journal_op::BatchRename, journal_op::CreateFolder, journal_op::CreateFile, journal_op::Move,
                 journal_op::Copy, journal_op::Trash, journal_op::PermanentDelete, journal_op::Rename>;

struct JournalEntry {
    std::string label;
    std::string description;
    JournalOp op;
    Instant timestamp{};
    std::uint64_t id = 0;
    bool undone = false;  // set once an undo was carried out or queued; never cleared
    JournalStatus status = JournalStatus::Undoable;
};

// The journal itself: its entries, oldest first, and the id the next entry takes.
struct Journal {
    std::vector<JournalEntry> entries;
    std::uint64_t next_id = 1;
    // Where a batch rename and its undo keep their plan while they run (the configuration
    // folder; see rename_plan.h). Empty: no plan is kept.
    std::filesystem::path plan_folder;
};

// Appends at the end of the journal.
void journal_push(Journal& journal, JournalEntry entry);
// The next id, taken from the journal's counter (which then grows by one).
std::uint64_t take_journal_id(Journal& journal);

// The builders: texts in the language in force now, timestamp now, not undone.
JournalEntry build_rename_record(std::uint64_t id, const std::filesystem::path& from, const std::filesystem::path& to);
JournalEntry build_new_folder_record(std::uint64_t id, const std::filesystem::path& path);
JournalEntry build_new_file_record(std::uint64_t id, const std::filesystem::path& path);
// `renames` not empty.
JournalEntry build_batch_rename_record(std::uint64_t id,
                                       std::vector<std::pair<std::filesystem::path, std::filesystem::path>> renames);
// One entry per finished job's record; the kind of its journal information decides the
// label, the description, the op and the status.
JournalEntry build_finished_job_record(std::uint64_t id, zembops::FinishedJobRecord record);

// "first → destination", or "first → destination (+n more)" with n further items.
std::string journal_items_label(const std::vector<std::filesystem::path>& items, const std::string& destination);
// The folder holding every path, "multiple folders" when they lie in different ones,
// empty when no path has a parent.
std::string common_parent_label(const std::vector<std::filesystem::path>& paths);

// Appends one entry per record, in the order of the list, each with the next id.
void journal_record_finished_job(Journal& journal, std::vector<zembops::FinishedJobRecord> records);

// The newest entry not undone, whatever its status (the one Ctrl+Z tries); null when none.
const JournalEntry* latest_open_entry(const std::vector<JournalEntry>& journal);
JournalEntry* find_journal_entry(std::vector<JournalEntry>& journal, std::uint64_t id);

}  // namespace tf
