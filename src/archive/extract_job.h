#pragma once
// The start step of an Extract job that unpacks a whole archive into a folder.
#include <filesystem>

#include "zembops/job.h"  // zembops: StartFn

namespace tf {

// The job ends at once with an item error telling that whole-archive extraction is not
// available in this build, and extracts nothing.
zembops::StartFn start_fn_extract_entries(std::filesystem::path archive, std::filesystem::path destination);

}  // namespace tf
