#pragma once
// The delete job: local paths removed for good, or moved to the trash (the desktop's
// trash, see platform/trash.h), one path after the other; the moves of one job share
// one TrashMover.
// - A path the trash refuses is reported with `TrashFailed` and the job waits for the
//   answer: delete it permanently (and, "all", every later path without trying the
//   trash), skip it (and, "all", every later refused path without a question), or stop.
// - The records of the items that went to the trash are exactly those the moves made,
//   sent in one `TrashedItems` before `Finished`; nothing is looked up by name afterwards.
// - A permanent deletion never follows a link: a link inside a deleted folder is removed
//   as a link, its target is left intact.
#include <functional>
#include <vector>

#include "platform/trash.h"
#include "util/error.h"
#include "zembops/job.h"
#include "zembops/job_protocol.h"

namespace zembops {

// Points where tests inject faults (the tests run as root, so permissions cannot fail).
struct DeleteHooks {
    // Replaces the move of one path to the trash.
    std::function<tf::Result<tf::platform::TrashedItem>(const Path&)> move_to_trash;
};

// Deletes one path for good: a file or a link itself, or a folder with everything in it.
tf::Result<void> delete_path_permanently(const Path& path);

// The worker body; runs on the calling thread.
void delete_job(const std::vector<Path>& paths, bool permanent, JobReporter& reporter,
                tf::Receiver<JobControl>& control, const DeleteHooks& hooks = {});

// Starts delete_job on its own thread; title "Permanent deletion" / "Suppression
// definitive", or "Moving to Recycle Bin" / "Mise a la corbeille", by the library's language.
JobHandle start_delete_job(std::vector<Path> paths, bool permanent, DeleteHooks hooks = {});

}  // namespace zembops
