#include "pane/listing.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "archive/archive_names.h"
#include "pane/local_listing.h"
#include "pane/navigation.h"
#include "pane/selection.h"
#include "pane/sort.h"
#include "platform/thread.h"
#include "remote/remote_listing_worker.h"
#include "remote/remote_names.h"
#include "util/lang.h"
#include "util/lossy_utf8.h"
#include "util/path_compare.h"

namespace tf {
namespace {

std::optional<std::filesystem::path> cursor_path(const Tab& tab) {
    if (tab.cursor < tab.entries.size()) return tab.entries[tab.cursor].path();
    return std::nullopt;
}

// The common steps after installing, for all three kinds.
void finish_install(Tab& tab, const std::optional<std::filesystem::path>& remembered) {
    ++tab.listing_generation;
    // 1. Selected paths that vanished.
    if (!tab.selection.empty()) {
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
    if (!found && tab.cursor >= tab.entries.size()) tab.cursor = tab.entries.empty() ? 0 : tab.entries.size() - 1;
    // 3. The path bar shows the location whenever the tab's folder changed; a reload of
    // the same folder leaves text being typed there alone.
    if (!tab.listed_path || !paths_equal(*tab.listed_path, tab.path)) {
        tab.path_text = tab_location_text(tab);
        tab.listed_path = tab.path;
    }
}

void reload_archive(Tab& tab) {
    const auto remembered = cursor_path(tab);
    Listing rows = Listing::from_entries(tab.path, archive_folder_rows(*tab.archive, tab.path));
    sort_entries(rows, tab.sort_column, tab.sort_order);
    // Also at the archive's root, where the row's path is \ARCHIVE: opening it leaves the
    // archive as the parent step does.
    if (auto parent = path_parent(tab.path)) rows.insert_parent(*parent);
    tab.entries = std::move(rows);
    tab.listing_error.reset();
    finish_install(tab, remembered);
}

// Installs a remote folder's listing (or its error) in the tab showing that folder.
void install_remote(Tab& tab, Result<std::vector<RemoteEntry>> listed) {
    const auto remembered = cursor_path(tab);
    RemoteTabState& remote = *tab.remote;
    const bool at_root = paths_equal(tab.path, remote.virtual_root);
    std::optional<std::filesystem::path> parent = at_root ? std::nullopt : path_parent(tab.path);
    Listing rows(tab.path);
    if (!listed) {
        if (parent) rows.insert_parent(*parent);
        tab.entries = std::move(rows);
        tab.listing_error = std::move(listed.error().text);
    } else {
        std::size_t text = 0;
        for (const RemoteEntry& r : *listed) text += 2 * r.name.size();
        rows.reserve(listed->size() + 1, text);
        for (RemoteEntry& r : *listed) {
            if (!remote_name_acceptable(r.name)) continue;  // a second guard after the backend's
            const std::string extension = r.is_dir ? std::string() : extension_of_name(r.name);
            rows.add(r.name, r.name, extension, r.size, r.modified, r.is_dir, false, false);
        }
        sort_entries(rows, tab.sort_column, tab.sort_order);
        if (parent) rows.insert_parent(*parent);
        tab.entries = std::move(rows);
        tab.listing_error.reset();
    }
    finish_install(tab, remembered);
}

// Puts the cursor on the remembered row of a finished listing and selects it alone.
void select_remembered_row(Tab& tab) {
    auto wanted = std::move(tab.remote->select_after_listing);
    tab.remote->select_after_listing.reset();
    if (wanted) tab_select_entry(tab, *wanted);
}

std::string text_listing_without_result() {
    return std::string(
        tr("la liste du dossier s'est arretee sans resultat", "the folder listing ended without a result"));
}

// Starts the tab's background listing of its folder. A tab coming to another folder
// shows it at once with no rows (the parent row only) until the listing is in, so rows of
// the folder it left never stand under the new path.
void start_remote(Tab& tab) {
    RemoteTabState& remote = *tab.remote;
    if (remote.listing) {
        remote.relist = true;  // the running one may predate the change; list again after it
        return;
    }
    remote.relist = false;
    if (!remote.connection) {
        install_remote(tab, std::unexpected(Error{std::string(tr("non connecte", "not connected")), std::nullopt}));
        select_remembered_row(tab);
        return;
    }
    auto receiver = start_remote_listing(remote.connection, remote_join_path(remote, tab.path));
    if (!receiver) {
        install_remote(tab, std::unexpected(std::move(receiver.error())));
        select_remembered_row(tab);
        return;
    }
    remote.listing = RemoteListingPending{std::move(*receiver), tab.path};
    if (!tab.listed_path || !paths_equal(*tab.listed_path, tab.path)) install_remote(tab, std::vector<RemoteEntry>{});
}

std::atomic<long long> g_wait_budget_ms{30};

// Frees a large listing that was replaced on a worker, so the frame does not pay for it
// (about 10 ms per 100k rows); a small one, or one no thread can be made for, here.
void retire_rows(Listing old) {
    if (old.size() < 10'000) return;
    auto box = std::make_shared<Listing>(std::move(old));
    (void)platform::spawn_detached_thread([box = std::move(box)]() mutable { box.reset(); });
}

// Installs a local worker's result as a reload does, then selects the row asked for.
void install_local(Tab& tab, RecvStatus status, SortedListing result, std::optional<std::filesystem::path> select) {
    if (status == RecvStatus::Closed) {
        result.rows = std::unexpected(Error{text_listing_without_result(), std::nullopt});
        result.column = tab.sort_column;
        result.order = tab.sort_order;
    }
    tab_apply_sorted_listing(tab, std::move(result), false);
    if (select) tab_select_entry(tab, *select);
}

// Lists the tab's folder on a worker and waits for it up to the budget. Past it the tab
// keeps the rows it shows when the folder is the one listed before (a refresh), and shows
// the new folder with its parent row only otherwise, until tab_take_local_listing.
void start_local(Tab& tab, bool show_hidden) {
    auto [tx, rx] = make_channel<SortedListing>();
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
    const RecvStatus status = budget.count() > 0 ? rx.recv_for(result, budget) : RecvStatus::Empty;
    if (status != RecvStatus::Empty) {
        install_local(tab, status, std::move(result), std::nullopt);
        return;
    }
    tab.local_listing = LocalListingPending{std::move(rx), tab.path, std::nullopt};
    if (!tab.listed_path || !paths_equal(*tab.listed_path, tab.path))
        tab_apply_sorted_listing(tab, SortedListing{Listing(tab.path), column, order}, false);
}

}  // namespace

bool listing_rows_equal(const Listing& a, const Listing& b) {
    if (a.size() != b.size()) return false;
    const bool same_folder = a.folder().native() == b.folder().native();
    for (std::size_t i = 0; i < a.size(); ++i) {
        const RowView x = a[i];
        const RowView y = b[i];
        if (x.is_dir != y.is_dir || x.size != y.size || x.modified != y.modified) return false;
        if (same_folder && !x.whole_path && !y.whole_path && x.raw == y.raw) continue;
        if (!paths_equal(x.path(), y.path())) return false;
    }
    return true;
}

std::vector<FileEntry> archive_folder_rows(const ArchiveTabState& archive, const std::filesystem::path& tab_path) {
    std::string prefix = relative_slash_path(archive.virtual_root, tab_path);
    while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
    if (!prefix.empty()) prefix.push_back('/');

    std::vector<std::string_view> folders;
    std::vector<FileEntry> files;
    for (const ArchiveIndexEntry& m : archive.index) {
        const std::string_view name = m.name;
        if (name.size() < prefix.size() || !name.starts_with(prefix) || name.size() == prefix.size()) continue;
        // "a/../b", "a//b", "./a": kept in the index, never a row.
        if (member_name_has_bad_component(name)) continue;
        const std::string_view rest = name.substr(prefix.size());
        const std::size_t slash = rest.find('/');
        if (slash != std::string_view::npos) {
            folders.push_back(rest.substr(0, slash));
        } else if (m.is_dir) {
            folders.push_back(rest);
        } else {
            FileEntry e;
            e.name = std::string(rest);
            e.path = path_join(tab_path, rest);
            e.extension = extension_of_name(rest);
            e.size = m.size;
            e.modified = m.modified;
            files.push_back(std::move(e));
        }
    }
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());

    std::vector<FileEntry> rows;
    rows.reserve(folders.size() + files.size() + 1);
    for (std::string_view f : folders) {
        FileEntry e;
        e.name = std::string(f);
        e.path = path_join(tab_path, f);
        e.is_dir = true;
        rows.push_back(std::move(e));
    }
    std::move(files.begin(), files.end(), std::back_inserter(rows));
    return rows;
}

std::string tab_location_text(const Tab& tab) {
    if (tab.remote) return remote_url_text(*tab.remote, tab.path);
    if (tab.archive) {
        std::string out = lossy_utf8(tab.archive->archive_path.filename().native());
        out += ":\\";
        std::string inner = relative_slash_path(tab.archive->virtual_root, tab.path);
        std::replace(inner.begin(), inner.end(), '/', '\\');
        out += inner;
        return out;
    }
    return lossy_utf8(tab.path.native());
}

void tab_apply_listing(Tab& tab, Result<Listing> listing, bool quiet) {
    if (listing) sort_entries(*listing, tab.sort_column, tab.sort_order);
    tab_apply_sorted_listing(tab, SortedListing{std::move(listing), tab.sort_column, tab.sort_order}, quiet);
}

void tab_apply_sorted_listing(Tab& tab, SortedListing listing, bool quiet) {
    const auto remembered = cursor_path(tab);
    Listing rows(tab.path);
    std::optional<std::string> error;
    if (!listing.rows) {
        if (auto parent = path_parent(tab.path)) rows.insert_parent(*parent);
        error = std::move(listing.rows.error().text);
    } else {
        rows = std::move(*listing.rows);
        if (listing.column != tab.sort_column || listing.order != tab.sort_order)
            sort_entries(rows, tab.sort_column, tab.sort_order);
        if (auto parent = path_parent(tab.path)) rows.insert_parent(*parent);
    }
    if (quiet) {
        if (error && tab.listing_error && *error == *tab.listing_error && listing_rows_equal(rows, tab.entries)) return;
        if (!error && !tab.listing_error && listing_rows_equal(rows, tab.entries)) return;
    }
    retire_rows(std::move(tab.entries));
    tab.entries = std::move(rows);
    tab.listing_error = std::move(error);
    finish_install(tab, remembered);
}

bool tab_remote_listing_pending(const Tab& tab) { return tab.remote && tab.remote->listing.has_value(); }

bool tab_take_remote_listing(Tab& tab) {
    if (!tab_remote_listing_pending(tab)) return false;
    RemoteTabState& remote = *tab.remote;
    RemoteListingResult result = std::vector<RemoteEntry>{};
    const RecvStatus status = remote.listing->receiver.try_recv(result);
    if (status == RecvStatus::Empty) return false;
    const std::filesystem::path folder = std::move(remote.listing->folder);
    remote.listing.reset();
    if (status == RecvStatus::Closed) result = std::unexpected(Error{text_listing_without_result(), std::nullopt});
    const bool same_folder = paths_equal(folder, tab.path);
    if (same_folder) {
        install_remote(tab, std::move(result));
        if (!remote.relist) select_remembered_row(tab);
    }
    // A tab that moved on, or a reload asked for while this ran, lists again.
    if (!same_folder || remote.relist) start_remote(tab);
    return same_folder;
}

void tab_select_after_listing(Tab& tab, const std::filesystem::path& path) {
    if (tab.local_listing) {
        tab.local_listing->select_after = path;
        return;
    }
    if (tab.remote) {
        tab.remote->select_after_listing = path;
        if (!tab.remote->listing) select_remembered_row(tab);
        return;
    }
    tab_select_entry(tab, path);
}

std::chrono::milliseconds listing_wait_budget() { return std::chrono::milliseconds(g_wait_budget_ms.load()); }

void set_listing_wait_budget(std::chrono::milliseconds budget) { g_wait_budget_ms.store(budget.count()); }

bool tab_local_listing_pending(const Tab& tab) { return tab.local_listing.has_value(); }

bool tab_listing_pending(const Tab& tab) { return tab_local_listing_pending(tab) || tab_remote_listing_pending(tab); }

bool tab_awaits_rows(const Tab& tab) {
    if (!tab_listing_pending(tab)) return false;
    return std::all_of(tab.entries.begin(), tab.entries.end(), [](const RowView e) { return e.is_parent; });
}

bool tab_take_local_listing(Tab& tab) {
    if (!tab.local_listing) return false;
    SortedListing result;
    const RecvStatus status = tab.local_listing->receiver.try_recv(result);
    if (status == RecvStatus::Empty) return false;
    LocalListingPending done = std::move(*tab.local_listing);
    tab.local_listing.reset();
    // Every change of the tab's folder starts a listing of its own; this one is stale.
    if (!tab.is_local() || !paths_equal(done.folder, tab.path)) return false;
    install_local(tab, status, std::move(result), std::move(done.select_after));
    return true;
}

void tab_reload_listing(Tab& tab, bool show_hidden) {
    tab.local_listing.reset();  // a listing under way is superseded
    tab.listing_stale = false;
    if (tab.remote) {
        start_remote(tab);
    } else if (tab.archive) {
        reload_archive(tab);
    } else {
        start_local(tab, show_hidden);
    }
}

}  // namespace tf
