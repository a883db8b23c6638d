#pragma once
// Copying members of a browsed archive out to a local folder, as a job of the queue. The
// items name each member and its destination below `destination_root`; folders are made
// first, then each file is written (zip: looked up by name; 7z: one pass over the
// archive). Existing files are replaced without a question; each file appears under its
// name only when complete, and nothing is ever written outside `destination_root`.
#include <filesystem>
#include <vector>

#include "archive/archive_copy_item.h"
#include "archive/member_write.h"
#include "zembops/job.h"
#include "zembops/job_protocol.h"

namespace tf {

// The worker body. Messages: Started{files}, one Progress or ItemError per file tried
// (plus one ItemError naming the archive when it cannot be read), then Finished or, on
// a cancel, Cancelled. A 7z name that no entry carries sends nothing. Files whose members
// declare more bytes than the destination's file system has free: Started, one ItemError
// naming the destination root, Finished{0, 1}, and nothing written, no folder either. A
// member that holds more than it declares fails at its declared size, with nothing under
// its name; a 7z entry without a declared size fails once the job's writes would pass the
// free space it found.
void copy_from_archive_thread(zembops::JobReporter& out, tf::Receiver<zembops::JobControl>& control,
                              const std::filesystem::path& archive, const std::filesystem::path& destination_root,
                              const std::vector<ArchiveCopyItem>& items, const ArchiveJobHooks& hooks = {});

// Starts the worker on a thread of its own; title "Extraction in progress".
zembops::JobHandle spawn_extract_job(std::filesystem::path archive, std::filesystem::path destination_root,
                                     std::vector<ArchiveCopyItem> items, ArchiveJobHooks hooks = {});

}  // namespace tf
