/*
 * Gets a tab's rows listed and installs them. A reload goes to the tab's location; for a local
 * folder, tab_start_local_listing starts a worker and waits briefly on its channel. A result that
 * comes later is picked up by tab_take_local_listing through the receiver kept in
 * tab.local_listing. Installs end in finish_install, which expects the new rows already in place
 * and the cursor's path read before they were replaced.
 */
#include "pane/listing.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "pane/local_listing.h"
#include "pane/selection.h"
#include "pane/sort.h"
#include "platform/thread.h"
#include "util/lang.h"
#include "util/path_compare.h"

namespace tf {
namespace {

// Call it before the entries are replaced: afterwards the cursor index points into other rows. A
// cursor past the end gives nothing.
std::optional<std::filesystem::path> cursor_path(const Tab& tab) {
    if (tab.cursor < tab.entries.size()) return tab.entries[tab.cursor].path();
    return std::nullopt;
}

// The common steps after installing, whatever the tab shows.
void finish_install(Tab& tab, const std::optional<std::filesystem::path>& remembered) {
    // Makes VisibleIndexCache recompute even when the new listing has as many rows as the old one.
    ++tab.listing_generation;
    // 1. Selected paths that vanished.
    if (!tab.selection.empty()) {
        // Built from the rows that are present, so a selected path without a row drops out. The
        // position given to insert is only a hint; a poor one costs time, not correctness.
        PathSet kept;
        std::string buf;
        for (const RowView e : tab.entries) {
            auto it = tab.selection.find(e.path_bytes(buf));
            if (it != tab.selection.end()) kept.insert(kept.end(), *it);
        }
        tab.selection = std::move(kept);
    }
    // 2. The cursor on the remembered row, else clamped.
    bool found = false;
    if (remembered) {
        for (std::size_t i = 0; i < tab.entries.size(); ++i) {
            if (tab.entries[i].path_is(*remembered)) {
                tab.cursor = i;
                found = true;
                break;
            }
        }
    }
    // A remembered row that vanished leaves the cursor at its index if that still exists.
    // Otherwise it goes to the last row: cursor 9 with 5 rows left becomes 4, and 0 when there are
    // none.
    if (!found && tab.cursor >= tab.entries.size()) tab.cursor = tab.entries.empty() ? 0 : tab.entries.size() - 1;
    // 3. The path bar shows the location whenever the tab's folder changed; a reload of
    // the same folder leaves text being typed there alone.
    if (!tab.listed_path || !paths_equal(*tab.listed_path, tab.path)) {
        tab.path_text = tab_location_text(tab);
        // tab_start_local_listing compares against this to tell a refresh from a move to another
        // folder.
        tab.listed_path = tab.path;
    }
}

std::atomic<long long> g_wait_budget_ms{30};

// Frees a large listing that was replaced on a worker, so the frame does not pay for it
// (about 10 ms per 100k rows); a small one, or one no thread can be made for, here.
void retire_rows(Listing old) {
    if (old.size() < 10'000) return;
    auto box = std::make_shared<Listing>(std::move(old));
    // No thread: the rows go here.
    (void)platform::spawn_detached_thread([box = std::move(box)]() mutable { box.reset(); });
}

// Installs a local worker's result as a reload does, then selects the row asked for.
void install_local(Tab& tab, RecvStatus status, SortedListing result, std::optional<std::filesystem::path> select) {
    // The worker ended without sending, so result was never filled. It is turned into a failed
    // listing, which then installs like any other error.
    if (status == RecvStatus::Closed) {
        result.rows = std::unexpected(Error{text_listing_without_result(), std::nullopt});
        result.column = tab.sort_column;
        result.order = tab.sort_order;
    }
    tab_apply_sorted_listing(tab, std::move(result), false);
    // Comes after the install so that the row asked for wins over the remembered cursor.
    if (select) tab_select_entry(tab, *select);
}

}  // namespace

std::string text_listing_without_result() {
    return std::string(
        tr("la liste du dossier s'est arretee sans resultat", "the folder listing ended without a result"));
}

// The rows are taken as they come: unlike tab_apply_sorted_listing, this neither sorts them nor
// adds a parent row.
void tab_install_rows(Tab& tab, Listing rows, std::optional<std::string> error) {
    const auto remembered = cursor_path(tab);
    tab.entries = std::move(rows);
    tab.listing_error = std::move(error);
    finish_install(tab, remembered);
}

void tab_start_local_listing(Tab& tab, bool show_hidden) {
    auto [tx, rx] = make_channel<SortedListing>();
    // The worker gets copies of the folder and the sort settings and never touches the tab, which
    // may change while it runs. The settings travel with the rows so that a later change can be
    // noticed at install.
    const SortColumn column = tab.sort_column;
    const SortOrder order = tab.sort_order;
    if (!platform::spawn_detached_thread([tx = std::move(tx), folder = tab.path, show_hidden, column, order]() mutable {
            sorted_listing_thread(std::move(tx), std::move(folder), show_hidden, column, order);
        })) {
        // No thread now: list here.
        tab_apply_listing(tab, list_local_folder(tab.path, show_hidden), false);
        return;
    }
    SortedListing result;
    const auto budget = listing_wait_budget();
    // Without a budget the channel is not even looked at: the status is Empty and the listing
    // becomes a pending one.
    const RecvStatus status = budget.count() > 0 ? rx.recv_for(result, budget) : RecvStatus::Empty;
    if (status != RecvStatus::Empty) {
        install_local(tab, status, std::move(result), std::nullopt);
        return;
    }
    // The folder is kept with the receiver so that a result arriving after the tab has moved
    // elsewhere can be recognised and dropped.
    tab.local_listing = LocalListingPending{std::move(rx), tab.path, std::nullopt};
    // For a new folder an empty listing is installed at once, so the former folder's rows do not
    // stay under the new path. On a refresh the rows shown remain until the result is in.
    if (!tab.listed_path || !paths_equal(*tab.listed_path, tab.path))
        tab_apply_sorted_listing(tab, SortedListing{Listing(tab.path), column, order}, false);
}

bool listing_rows_equal(const Listing& a, const Listing& b) {
    if (a.size() != b.size()) return false;
    const bool same_folder = a.folder().native() == b.folder().native();
    for (std::size_t i = 0; i < a.size(); ++i) {
        const RowView x = a[i];
        const RowView y = b[i];
        if (x.is_dir != y.is_dir || x.size != y.size || x.modified != y.modified) return false;
        // In the same folder, equal raw names mean equal paths, which spares building two paths
        // for the row. Rows with whole_path set go through the full comparison.
        if (same_folder && !x.whole_path && !y.whole_path && x.raw == y.raw) continue;
        if (!paths_equal(x.path(), y.path())) return false;
    }
    return true;
}

std::string tab_location_text(const Tab& tab) { return tab.location().location_text(tab); }

void tab_apply_listing(Tab& tab, Result<Listing> listing, bool quiet) {
    // A failed listing has no rows to sort and passes through with its error. The tab's current
    // settings go along, so the rows are not sorted a second time.
    if (listing) sort_entries(*listing, tab.sort_column, tab.sort_order);
    tab_apply_sorted_listing(tab, SortedListing{std::move(listing), tab.sort_column, tab.sort_order}, quiet);
}

void tab_apply_sorted_listing(Tab& tab, SortedListing listing, bool quiet) {
    const auto remembered = cursor_path(tab);
    Listing rows(tab.path);
    std::optional<std::string> error;
    if (!listing.rows) {
        // The parent row is added even when the listing failed, so the tab still offers a way out
        // of the folder. A path without a parent gets none.
        if (auto parent = path_parent(tab.path)) rows.insert_parent(*parent);
        error = std::move(listing.rows.error().text);
    } else {
        rows = std::move(*listing.rows);
        // The settings may have changed while the worker ran: rows sorted by one column are sorted
        // again if the tab now uses another. This precedes insert_parent, so the parent row takes
        // no part in the sort.
        if (listing.column != tab.sort_column || listing.order != tab.sort_order)
            sort_entries(rows, tab.sort_column, tab.sort_order);
        if (auto parent = path_parent(tab.path)) rows.insert_parent(*parent);
    }
    // Returning here skips finish_install, so the generation, cursor and selection stay untouched.
    // An error that appeared, went away or changed its text is installed even if the rows are
    // equal.
    if (quiet) {
        if (error && tab.listing_error && *error == *tab.listing_error && listing_rows_equal(rows, tab.entries)) return;
        if (!error && !tab.listing_error && listing_rows_equal(rows, tab.entries)) return;
    }
    // The old rows are moved out before the assignment below, which would otherwise free them on
    // this thread.
    retire_rows(std::move(tab.entries));
    tab.entries = std::move(rows);
    tab.listing_error = std::move(error);
    finish_install(tab, remembered);
}

void tab_select_after_listing(Tab& tab, const std::filesystem::path& path) {
    if (tab.local_listing) {
        // A single path is kept, so a later request replaces an earlier one; install_local uses it
        // when the rows arrive.
        tab.local_listing->select_after = path;
        return;
    }
    tab.location().select_after_listing(tab, path);
}

std::chrono::milliseconds listing_wait_budget() { return std::chrono::milliseconds(g_wait_budget_ms.load()); }

void set_listing_wait_budget(std::chrono::milliseconds budget) { g_wait_budget_ms.store(budget.count()); }

bool tab_local_listing_pending(const Tab& tab) { return tab.local_listing.has_value(); }

bool tab_listing_pending(const Tab& tab) {
    return tab_local_listing_pending(tab) || tab.location().listing_pending(tab);
}

bool tab_awaits_rows(const Tab& tab) {
    if (!tab_listing_pending(tab)) return false;
    // This also holds for a tab with no rows at all, such as one without a parent row.
    return std::all_of(tab.entries.begin(), tab.entries.end(), [](const RowView e) { return e.is_parent; });
}

bool tab_take_local_listing(Tab& tab) {
    if (!tab.local_listing) return false;
    SortedListing result;
    const RecvStatus status = tab.local_listing->receiver.try_recv(result);
    if (status == RecvStatus::Empty) return false;
    // The pending state is cleared before the folder check, so a stale result is dropped for good
    // and not polled again.
    LocalListingPending done = std::move(*tab.local_listing);
    tab.local_listing.reset();
    // Every change of the tab's folder starts a listing of its own; this one is stale.
    if (!tab.location().allows().local_paths || !paths_equal(done.folder, tab.path)) return false;
    install_local(tab, status, std::move(result), std::move(done.select_after));
    return true;
}

void tab_reload_listing(Tab& tab, bool show_hidden) {
    tab.local_listing.reset();  // a listing under way is superseded
    tab.listing_stale = false;
    tab.location().reload(tab, show_hidden);
}

bool tab_take_listing(Tab& tab) {
    // Both calls are made before the results are combined: joined directly with ||, a finished
    // local listing would keep the location's own from being taken in.
    const bool local = tab_take_local_listing(tab);
    const bool own = tab.location().take_listing(tab);
    return local || own;
}

void tab_files_changed(Tab& tab, bool shown, bool show_hidden) {
    tab.location().files_changed(tab, shown, show_hidden);
}

}  // namespace tf
