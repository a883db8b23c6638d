#pragma once
// The copy and move dispatch: queuing a local copy or move (`enqueue_copy_move_job`, also
// used by the clipboard paste and the drop onto a folder row), any job into the App's
// queue, and the F5/F6 dispatch between the two panes (`start_copy_move`).
#include <filesystem>
#include <string>
#include <vector>

#include "pane/tab_location.h"
#include "zembops/job.h"

namespace tf {

struct App;
struct Tab;

// Appends a job to the App's queue (id from its counter) and schedules it.
void enqueue_job(App& app, zembops::JobKind kind, std::string title, std::vector<std::string> disk_keys,
                 zembops::JobJournalInfo journal_info, zembops::StartFn start);

// Appends the job a tab's location built (a deletion, an upload, ...).
void enqueue_location_job(App& app, LocationJob job);

// One Copy or Move job of the sources into the destination folder: title "Copy to D" /
// "Move to D" ("Copier vers" / "Deplacer vers"), journal information Move or Copy, verified
// when it is a copy and `verify_after_copy` is on now, disk keys of sources and destination.
void enqueue_copy_move_job(App& app, bool is_move, std::vector<std::filesystem::path> sources,
                           std::filesystem::path destination);

// F5 (copy) and F6 (move) between the two panes: the selection of the active pane's
// active tab into the other pane's active tab. Refuses the combinations that cannot be
// done with an alert; otherwise queues a local copy or move, or the copy into or out of
// the other tab's location (an upload, a download, a copy out of an archive). An empty
// selection does nothing.
void start_copy_move(App& app, bool is_move);

}  // namespace tf
