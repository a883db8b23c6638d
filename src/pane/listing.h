#pragma once
// Listing reload and installing: local, archive and remote tabs.
#include <filesystem>
#include <string>
#include <vector>

#include "pane/tab.h"
#include "util/error.h"

namespace tf {

// Rebuilds the tab's listing now, on the calling thread, from its kind of location.
void tab_reload_listing(Tab& tab, bool show_hidden);

// Installs a listing of a local folder (sorts, parent row first, error text, cursor and
// selection kept). quiet = a background result: a listing equal to the one shown (and
// the same error) changes nothing at all.
void tab_apply_listing(Tab& tab, Result<std::vector<FileEntry>> listing, bool quiet);

// The rows of an archive folder from the member index: child folders (implied ones too)
// by bytes, then files in index order; unsorted by column and without the parent row.
std::vector<FileEntry> archive_folder_rows(const ArchiveTabState& archive, const std::filesystem::path& tab_path);

// The location text of the path bar: local path, "photos.zip:\2019\summer", or the
// remote URL text.
std::string tab_location_text(const Tab& tab);

// Same length and, row by row, same path (by components), is_dir, size and modified.
bool listing_rows_equal(const std::vector<FileEntry>& a, const std::vector<FileEntry>& b);

}  // namespace tf
