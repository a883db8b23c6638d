#pragma once
// Reading the member list of a zip or 7z file, reading one member into memory, and
// `enter_archive`. Read with libarchive. The job of "Extract here" / "Extract to..."
// starts through `start_fn_extract_entries`, which extracts nothing yet.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_index.h"
#include "zembops/job.h"  // zembops: StartFn
#include "pane/types.h"
#include "util/error.h"

namespace tf {

struct App;

// "zip" or "7z", without regard to ASCII case.
bool is_archive_extension(std::string_view extension);

// Every member in the archive's order (zip folder members keep their trailing '/').
Result<std::vector<ArchiveIndexEntry>> read_archive_index(const std::filesystem::path& archive);

// The bytes of one member (inner name with '/' separators), or the reader's error text.
Result<std::string> extract_archive_member(const std::filesystem::path& archive, std::string_view inner_name);

// Only for a local active tab of the side and a zip or 7z path: browses the archive in
// the tab, or shows "Cannot open archive" when it cannot be read; answers true in both
// cases. Otherwise false, nothing shown, nothing changed.
bool enter_archive(App& app, PaneSide side, const std::filesystem::path& archive);

// The start step of an Extract job (whole archive into the destination folder). Today the
// job ends at once with an item error ("... not available yet") and extracts nothing.
zembops::StartFn start_fn_extract_entries(std::filesystem::path archive, std::filesystem::path destination);

}  // namespace tf
