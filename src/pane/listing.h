#pragma once
// Listing reload and installing, whatever the tab shows: each call goes to the tab's
// location (pane/tab_location.h); the local folder's own listing is here.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pane/tab.h"
#include "util/error.h"

namespace tf {

// Rebuilds the tab's listing from its location: a local folder on a worker, waited for up
// to listing_wait_budget() and installed at once when it came in time, else taken in
// later by tab_take_local_listing (a reload supersedes the tab's listing under way; a tab
// coming to another folder shows it meanwhile with its parent row only); an archive
// folder now, on the calling thread; a remote folder on a worker, one at a time per tab
// (a reload asked for while one runs lists again once it is in).
void tab_reload_listing(Tab& tab, bool show_hidden);

// A local folder's reload: lists the tab's folder on a worker and waits for it up to the
// budget. Past it the tab keeps the rows it shows when the folder is the one listed
// before (a refresh), and shows the new folder with its parent row only otherwise, until
// tab_take_local_listing.
void tab_start_local_listing(Tab& tab, bool show_hidden);

// Takes in every listing of the tab that finished on a worker, without waiting (a local
// one, then one of its location's own, such as a remote folder's). True when rows were
// installed.
bool tab_take_listing(Tab& tab);

// Files may have changed (a job ended): a shown tab (its pane's active one) is listed
// again now; a hidden local tab is marked stale and listed when next shown; other tabs
// list again now.
void tab_files_changed(Tab& tab, bool shown, bool show_hidden);

// How long a local reload waits for its worker on the calling thread (default 30 ms, so
// a folder listed within a frame shows in that frame; 0: it never waits).
std::chrono::milliseconds listing_wait_budget();
void set_listing_wait_budget(std::chrono::milliseconds budget);

// True while a local tab's worker listing is under way.
bool tab_local_listing_pending(const Tab& tab);
// True while the tab's rows are still to come (a local listing or one of its location's
// own under way).
bool tab_listing_pending(const Tab& tab);
// True while the tab shows "Listing…": its rows are still to come and none is shown
// but the parent row.
bool tab_awaits_rows(const Tab& tab);

// Takes in a local tab's finished worker listing without waiting: installed as a reload
// installs it (cursor and selection rules, then the row asked for by
// tab_select_after_listing). True when a listing was installed.
bool tab_take_local_listing(Tab& tab);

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

// Installs rows of the tab's folder built elsewhere (its location's listing) with their
// error text, then the steps every install takes: selected paths that vanished are
// dropped, the cursor stays on its row (else is clamped), the path bar shows the location
// when the folder changed.
void tab_install_rows(Tab& tab, Listing rows, std::optional<std::string> error);

// "the folder listing ended without a result": a listing worker that ended without
// sending.
std::string text_listing_without_result();

// The location text of the path bar: local path, "photos.zip:\2019\summer", or the
// remote URL text.
std::string tab_location_text(const Tab& tab);

// Same length and, row by row, same path (by components), is_dir, size and modified.
bool listing_rows_equal(const Listing& a, const Listing& b);

}  // namespace tf
