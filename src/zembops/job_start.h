#pragma once
// The start closures: each owns its job's inputs and, called once on the
// GUI thread, launches the worker and returns its JobHandle.
// The remote closures (deletion, upload, download) capture remote types and live
// beside their workers in src/remote (remote/remote_jobs.h).
#include <string>
#include <vector>

#include "zembops/job.h"

namespace zembops {

// Copy or move; the handle title by the library's language flag.
StartFn start_fn_copy_move(std::vector<Path> sources, Path destination, bool is_move, bool verify);

// The undo of a move: moves each pair's destination back to its source (the pairs the
// move job recorded in its journal information), without verification.
StartFn start_fn_move_back(std::vector<MovedPair> pairs);

// Deletion, permanent or to the trash (delete_job.h): "Permanent deletion" /
// "Suppression definitive", or "Moving to Recycle Bin" / "Mise a la corbeille".
StartFn spawn_delete_job(std::vector<Path> paths, bool permanent);
// The undo of a move to the trash (restore_job.h): "Restoring from Recycle Bin" ...
StartFn spawn_trash_restore_job(std::vector<TrashedItem> items);

// The handle title of each kind (English / French by the library's flag); a deletion on
// a remote location has a title of its own.
std::string job_handle_title(JobKind kind, bool permanent_delete = false, bool remote = false);

}  // namespace zembops
