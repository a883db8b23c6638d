#pragma once
// Whole-archive extraction: every entry of a zip or 7z archive written into one
// destination folder, as a job of the queue. Entry names are resolved inside the
// destination by their text; one that would lead outside is never written. Existing
// files are replaced without a question, existing folders receive the entries; each
// file appears under its name only when complete.
#include <filesystem>
#include <optional>
#include <string>

#include "archive/member_write.h"
#include "zembops/job.h"
#include "zembops/job_protocol.h"

namespace tf {

// The worker body. Messages: zip: Started{entries}, one Progress or ItemError per entry,
// Finished (files_done + error_count = entries) or Cancelled; 7z: Started{0, 0}, then
// per entry, then Finished or Cancelled; an archive of neither kind, a zip that cannot be
// opened (members whose data overlap among the reasons) or whose files declare more bytes
// than the destination's file system has free: ItemError and Finished{0, 1} only (a 7z
// whose entries declare more: Started{0, 0}, ItemError naming the destination, Finished{0,
// 1}, nothing written). A member that holds more than it declares is an item error at its
// declared size, and nothing of it is left under its name; a 7z entry without a declared
// size fails once the job's writes would pass the free space it found.
void extract_archive_to_folder_thread(zembops::JobReporter& out, tf::Receiver<zembops::JobControl>& control,
                                      const std::filesystem::path& archive, const std::filesystem::path& destination,
                                      const ArchiveJobHooks& hooks = {});

// Starts the worker on a thread of its own; title "Extraction in progress".
zembops::JobHandle spawn_extraction_job(std::filesystem::path archive, std::filesystem::path destination,
                                        ArchiveJobHooks hooks = {});

// The start step of the queued job: spawn_extraction_job when the queue starts it.
zembops::StartFn start_fn_extract_entries(std::filesystem::path archive, std::filesystem::path destination);

// Gives a file written out of an archive the archive's mark of where it came from (none:
// nothing to do); the error says the file was written but not marked.
Result<void> give_origin_mark(const std::filesystem::path& file, const std::optional<std::string>& mark);

// "Unsupported archive format (zip or 7z only)." in the interface language.
std::string unsupported_extraction_text();

}  // namespace tf
