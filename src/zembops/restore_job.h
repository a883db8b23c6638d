#pragma once
// The restore job: puts items the delete job moved to the trash back where they came
// from, one after the other, each reported by its own message. It never asks: an item
// whose origin name is taken, or whose trash entry is no longer the item that was
// deleted, stays in the trash with an item error, and the job goes on.
#include <string>
#include <vector>

#include "platform/trash.h"
#include "zembops/job.h"
#include "zembops/job_protocol.h"

namespace zembops {

// The worker body; runs on the calling thread.
void restore_job(const std::vector<TrashedItem>& items, JobReporter& reporter, tf::Receiver<JobControl>& control);

// Starts restore_job on its own thread; title "Restoring from Recycle Bin" / "Restauration
// depuis la Corbeille", by the library's language.
JobHandle start_restore_job(std::vector<TrashedItem> items);

// The French or English text of a refused or failed restore.
std::string restore_failure_text(const TrashedItem& item, const tf::platform::RestoreError& error);

}  // namespace zembops
