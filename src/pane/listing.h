#pragma once
// Listing reload and installing: local, archive and remote tabs.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "pane/tab.h"
#include "util/error.h"

namespace tf {

// Rebuilds the tab's listing from its kind of location: an archive folder now, on the
// calling thread; a local folder on a worker, waited for up to listing_wait_budget() and
// installed at once when it came in time, else taken in later by tab_take_local_listing
// (a reload supersedes the tab's listing under way; a tab coming to another folder shows
// it meanwhile with its parent row only); a remote folder on a worker (see
// tab_take_remote_listing), one at a time per tab: a reload asked for while one runs
// lists again once it is in.
void tab_reload_listing(Tab& tab, bool show_hidden);

// How long a local reload waits for its worker on the calling thread (default 30 ms, so
// a folder listed within a frame shows in that frame; 0: it never waits).
std::chrono::milliseconds listing_wait_budget();
void set_listing_wait_budget(std::chrono::milliseconds budget);

// True while a local tab's worker listing is under way.
bool tab_local_listing_pending(const Tab& tab);
// True while the tab's rows are still to come (local or remote listing under way).
bool tab_listing_pending(const Tab& tab);
// True while the tab shows "Listing…": its rows are still to come and none is shown
// but the parent row.
bool tab_awaits_rows(const Tab& tab);

// Takes in a local tab's finished worker listing without waiting: installed as a reload
// installs it (cursor and selection rules, then the row asked for by
// tab_select_after_listing). True when a listing was installed.
bool tab_take_local_listing(Tab& tab);

// True while a remote tab's background listing is under way.
bool tab_remote_listing_pending(const Tab& tab);

// Takes in a finished background listing of a remote tab without waiting: installed when
// the tab still shows the listed folder (then the row asked for by
// tab_select_after_listing is selected); a tab that moved on or was reloaded meanwhile
// lists again. True when a listing was installed.
bool tab_take_remote_listing(Tab& tab);

// Selects `path` alone with the cursor on it once the tab's listing is in: at once for a
// tab with no background listing under way.
void tab_select_after_listing(Tab& tab, const std::filesystem::path& path);

// Installs a listing of a local folder (sorts, parent row first, error text, cursor and
// selection kept). quiet = a background result: a listing equal to the one shown (and
// the same error) changes nothing at all.
void tab_apply_listing(Tab& tab, Result<Listing> listing, bool quiet);
// The same for rows already sorted by the listing's column and order (sorted again when
// the tab's column or order changed since).
void tab_apply_sorted_listing(Tab& tab, SortedListing listing, bool quiet);

// The rows of an archive folder from the member index: child folders (implied ones too)
// by bytes, then files in index order; unsorted by column and without the parent row.
std::vector<FileEntry> archive_folder_rows(const ArchiveTabState& archive, const std::filesystem::path& tab_path);

// The location text of the path bar: local path, "photos.zip:\2019\summer", or the
// remote URL text.
std::string tab_location_text(const Tab& tab);

// Same length and, row by row, same path (by components), is_dir, size and modified.
bool listing_rows_equal(const Listing& a, const Listing& b);

}  // namespace tf
