#pragma once
// Undo of journal entries. Renames, batch renames, new folders and new files are taken
// back at once, after checks that refuse whenever the disk no longer matches the entry;
// a move is undone by a move-back job, a move to the trash by a restore job, each
// returned for the caller to queue. Every outcome carries its status-line text.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "journal/journal.h"
#include "zembops/job.h"  // zembops: JobKind, StartFn

namespace tf {

// A job that carries an undo out: a move back, or a restore from the trash.
struct UndoJob {
    zembops::JobKind kind{};
    std::string title;
    std::vector<std::string> disk_keys;
    zembops::StartFn start;
};

// What undoing an entry did, or asks the caller to do.
struct UndoOutcome {
    std::string status;          // the status-line text
    bool files_changed = false;  // taken back on disk at once: every tab lists again
    std::optional<UndoJob> job;  // to be queued
};

// The newest entry not undone yet, whatever its status; "Nothing to undo." when there is
// none.
UndoOutcome undo_latest(Journal& journal);
// Undoes the entry with that id when it can, marking it undone once it is taken back or
// its job is returned. An unknown id or an entry already undone gives nothing at all.
std::optional<UndoOutcome> undo_entry(Journal& journal, std::uint64_t id);

}  // namespace tf
