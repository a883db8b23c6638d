#pragma once
// Ctrl+Z, the palette's Undo and the journal panel's undo buttons: the journal's undo
// carried out in the App (the job it asks for queued, every tab listed again after a
// change on disk, the outcome on the status line).
#include <cstdint>

namespace tf {

struct App;

// The newest entry not undone yet, whatever its status; "Nothing to undo." when there is
// none.
void undo_last(App& app);
// Undoes the entry with that id when it can; an unknown id or an entry already undone
// does nothing at all.
void undo_journal_entry(App& app, std::uint64_t id);

}  // namespace tf
