#pragma once
// The least of the copy and move dispatch that the pane model
// needs: queuing a local copy or move (`enqueue_copy_move_job`, used by the clipboard
// paste and the drop onto a folder row) and any job into the App's queue. The job-engine
// issue owns this file and adds `start_copy_move` (F5/F6) beside it.
#include <filesystem>
#include <string>
#include <vector>

#include "job.h"

namespace tf {

struct App;

// Appends a job to the App's queue (id from its counter) and schedules it.
void enqueue_job(App& app, zembops::JobKind kind, std::string title, std::vector<std::string> disk_keys,
                 zembops::JobJournalInfo journal_info, zembops::StartFn start);

// One Copy or Move job of the sources into the destination folder: title "Copy to D" /
// "Move to D" ("Copier vers" / "Deplacer vers"), journal information Move or Copy, verified
// when it is a copy and `verify_after_copy` is on now, disk keys of sources and destination.
void enqueue_copy_move_job(App& app, bool is_move, std::vector<std::filesystem::path> sources,
                           std::filesystem::path destination);

}  // namespace tf
