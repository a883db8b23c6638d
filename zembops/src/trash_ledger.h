#pragma once
// What the journal's `TrashedItem` has no room for: the info file's name and the device
// and inode of each item the delete job put into the trash. The delete job records the
// full trash record here and the restore job finds it again by the exact journal record,
// so that a restore checks the very item the move made (the journal lives in memory, as
// does this ledger). Thread-safe.
#include <optional>

#include "job.h"
#include "platform/trash.h"

namespace zembops {

// The journal's record of a trashed item: the five fields the job protocol carries.
TrashedItem journal_record(const tf::platform::TrashedItem& item);

void remember_trashed(const tf::platform::TrashedItem& item);
// The full record that `record` was made from, when this process made it.
std::optional<tf::platform::TrashedItem> recall_trashed(const TrashedItem& record);
// Drops the full record (once its item is restored).
void forget_trashed(const tf::platform::TrashedItem& item);

}  // namespace zembops
