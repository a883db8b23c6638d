#pragma once
// Undo of journal entries. Renames, batch renames, new folders and new files are taken
// back at once on the GUI thread, after checks that refuse whenever the disk no longer
// matches the entry; a move is undone by a queued move-back job, a move to the trash by
// a queued restore job. Every outcome is a status-line text.
#include <cstdint>

namespace tf {

struct App;

// Ctrl+Z and the palette's Undo: the newest entry not undone yet, whatever its status;
// "Nothing to undo." when there is none.
void undo_last(App& app);
// Undoes the entry with that id when it can; an unknown id or an entry already undone
// does nothing at all.
void undo_journal_entry(App& app, std::uint64_t id);

}  // namespace tf
