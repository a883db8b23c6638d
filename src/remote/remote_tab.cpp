#include "remote/remote_tab.h"

#include <algorithm>

#include <fmt/format.h>

#include "pane/listing.h"
#include "pane/selection.h"
#include "pane/sort.h"
#include "platform/origin_mark.h"
#include "platform/private_temp.h"
#include "remote/remote_connect.h"
#include "remote/remote_jobs.h"
#include "remote/remote_listing_worker.h"
#include "remote/remote_names.h"
#include "remote/transfer_control.h"
#include "util/lang.h"
#include "util/lossy_utf8.h"
#include "util/path_compare.h"

namespace tf {
namespace {

std::string t(std::string_view fr, std::string_view en) { return std::string(tr(fr, en)); }

Error text_error(std::string text) { return Error{std::move(text), std::nullopt}; }

// Installs a remote folder's listing (or its error) in the tab showing that folder.
void install_remote(Tab& tab, Result<std::vector<RemoteEntry>> listed) {
    const RemoteTabState& remote = *tab.remote;
    const bool at_root = paths_equal(tab.path, remote.virtual_root);
    std::optional<std::filesystem::path> parent = at_root ? std::nullopt : path_parent(tab.path);
    Listing rows(tab.path);
    if (!listed) {
        if (parent) rows.insert_parent(*parent);
        tab_install_rows(tab, std::move(rows), std::move(listed.error().text));
        return;
    }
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
    tab_install_rows(tab, std::move(rows), std::nullopt);
}

// Puts the cursor on the remembered row of a finished listing and selects it alone.
void select_remembered_row(Tab& tab) {
    auto wanted = std::move(tab.remote->select_after_listing);
    tab.remote->select_after_listing.reset();
    if (wanted) tab_select_entry(tab, *wanted);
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
        install_remote(tab, std::unexpected(text_error(t("non connecte", "not connected"))));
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

// One call on the tab's backend, taking its turn with a background listing of the tab.
template <class F>
Result<void> with_backend(const RemoteTabState& remote, F&& call) {
    if (!remote.connection)
        return std::unexpected(
            text_error(t("l'onglet n'est pas connecte au serveur", "the tab is not connected to the server")));
    std::lock_guard lock(remote.connection->mutex);
    return call(*remote.connection->fs);
}

bool contains_path(const std::vector<std::filesystem::path>& paths, const std::filesystem::path& p) {
    return std::any_of(paths.begin(), paths.end(), [&](const auto& q) { return paths_equal(q, p); });
}

class RemoteFolder final : public TabLocation {
public:
    void reload(Tab& tab, bool) const override { start_remote(tab); }
    bool take_listing(Tab& tab) const override { return tab_take_remote_listing(tab); }
    bool listing_pending(const Tab& tab) const override { return tab_remote_listing_pending(tab); }

    void select_after_listing(Tab& tab, const std::filesystem::path& path) const override {
        tab.remote->select_after_listing = path;
        if (!tab.remote->listing) select_remembered_row(tab);
    }

    bool holds(const Tab& tab, const std::filesystem::path& path) const override {
        return path_is_under(path, tab.remote->virtual_root);
    }

    // Deletions on a server are final.
    LocationAllows allows() const override {
        return LocationAllows{.write = true, .rename = true, .remove = true, .copy_in = true, .copy_out = true};
    }

    // A backslash separates the names of the tab's path, so a name holding one would reach
    // into a subfolder.
    std::optional<std::string> name_refusal(std::string_view name) const override {
        if (name.find('\\') == std::string_view::npos) return std::nullopt;
        return fmt::format(
            fmt::runtime(
                tr("\u00ab {} \u00bb n'est pas un nom valide dans un dossier distant : un nom ne peut pas contenir \\",
                   "\"{}\" is not a valid name in a remote folder: a name cannot hold \\")),
            lossy_utf8(name));
    }

    Result<void> make_folder(const Tab& tab, const std::filesystem::path& path) const override {
        const RemoteTabState& remote = *tab.remote;
        const std::string remote_path = remote_join_path(remote, path);
        return with_backend(remote, [&](RemoteFs& fs) { return fs.create_dir(remote_path); });
    }

    Result<void> rename(const Tab& tab, const std::filesystem::path& from,
                        const std::filesystem::path& to) const override {
        const RemoteTabState& remote = *tab.remote;
        const std::string from_path = remote_join_path(remote, from);
        const std::string to_path = remote_join_path(remote, to);
        return with_backend(remote, [&](RemoteFs& fs) { return fs.rename(from_path, to_path); });
    }

    // Final whatever `permanent` says. A path that no listing row matches is taken as a file.
    Result<LocationJob> delete_job(const Tab& tab, const std::vector<std::filesystem::path>& paths,
                                   bool) const override {
        const RemoteTabState& remote = *tab.remote;
        std::vector<RemoteDeleteItem> items;
        for (const auto& p : paths) {
            const auto row = std::find_if(tab.entries.begin(), tab.entries.end(),
                                          [&](const RowView& e) { return !e.is_parent && e.path_is(p); });
            items.push_back(RemoteDeleteItem{remote_join_path(remote, p), row != tab.entries.end() && (*row).is_dir});
        }
        return LocationJob{
            zembops::JobKind::Delete,
            fmt::format(fmt::runtime(tr("Supprimer sur {}", "Delete on {}")), remote_display_url(remote.location)),
            {},
            zembops::journal_info::None{},
            spawn_remote_delete_job(remote.location, std::move(items))};
    }

    Result<LocationJob> copy_in_job(const Tab& tab, std::vector<std::filesystem::path> sources) const override {
        const RemoteTabState& remote = *tab.remote;
        return LocationJob{zembops::JobKind::Upload,
                           fmt::format("{} {}", tr("Envoyer vers", "Send to"), remote_display_url(remote.location)),
                           {},
                           zembops::journal_info::None{},
                           spawn_upload_job(remote.location, std::move(sources), remote_join_path(remote, tab.path))};
    }

    // The listing entries of the tab that are among `sources`, in listing order.
    Result<LocationJob> copy_out_job(const Tab& tab, const std::vector<std::filesystem::path>& sources,
                                     const std::filesystem::path& destination, bool verify) const override {
        const RemoteTabState& remote = *tab.remote;
        std::vector<RemoteSourceItem> items;
        for (const RowView e : tab.entries)
            if (!e.is_parent && contains_path(sources, e.path()))
                items.push_back(
                    RemoteSourceItem{remote_join_path(remote, e.path()), std::string(e.name), e.size, e.is_dir});
        return LocationJob{
            zembops::JobKind::Download,
            fmt::format("{} {}", tr("Recevoir depuis", "Receive from"), remote_display_url(remote.location)),
            {},
            zembops::journal_info::None{},
            spawn_download_job(remote.location, std::move(items), destination, verify)};
    }

    // Downloaded now, over a new connection made from a copy of the settings.
    LocalCopy local_copy(const Tab& tab, const std::filesystem::path& entry, const char* temp_folder) const override {
        const RemoteLocation location = tab.remote->location;
        const std::string remote_path = remote_join_path(*tab.remote, entry);
        const auto name = local_copy_name(entry);
        if (!name) return name.error();
        const auto folder = platform::private_temp_subfolder(temp_folder);  // before connecting
        if (!folder)
            return LocationAlert{t("Ecriture temporaire impossible", "Cannot write temporary file"),
                                 folder.error().text};
        auto conn = remote_connect_any(location);
        if (!conn) return LocationAlert{t("Connexion impossible", "Cannot connect"), conn.error().text};
        const std::filesystem::path dest = *folder / *name;
        auto progress = std::make_shared<ProgressCounter>(0);
        OpenTransferControl control = open_transfer_control();  // stays open, sends nothing
        TransferOutcome out = (*conn)->download(remote_path, dest, progress, control.control);
        conn->reset();  // the connection closes
        if (out.kind != TransferOutcome::Kind::Completed) {
            std::string text = out.kind == TransferOutcome::Kind::Cancelled
                                   ? t("transfert interrompu", "transfer cancelled")
                                   : std::move(out.error);
            return LocationAlert{t("Telechargement impossible", "Cannot download"), std::move(text)};
        }
        // Opened as a file from the Internet: the system warns as for any download.
        if (auto marked = platform::write_origin_mark(dest, platform::internet_origin_mark()); !marked)
            return LocationAlert{t("Telechargement impossible", "Cannot download"),
                                 platform::origin_mark_failed_text(marked.error())};
        return dest;
    }

    std::string location_text(const Tab& tab) const override { return remote_url_text(*tab.remote, tab.path); }

    // The protocol and the folder's name, or the host at the root.
    std::string caption(const Tab& tab) const override {
        std::string out(remote_protocol_label(tab.remote->location.protocol));
        out.push_back(' ');
        if (auto last = path_last_name(tab.path)) append_lossy_utf8(out, *last);
        else out += tab.remote->location.host;
        return out;
    }

    std::string_view caption_icon() const override { return "globe"; }

    std::string entry_place_text(const Tab& tab, const std::filesystem::path& entry) const override {
        return remote_url_text(*tab.remote, entry);
    }
};

}  // namespace

const TabLocation& RemoteTabState::tab_location() {
    static const RemoteFolder remote;
    return remote;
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
    if (status == RecvStatus::Closed) result = std::unexpected(text_error(text_listing_without_result()));
    const bool same_folder = paths_equal(folder, tab.path);
    if (same_folder) {
        install_remote(tab, std::move(result));
        if (!remote.relist) select_remembered_row(tab);
    }
    // A tab that moved on, or a reload asked for while this ran, lists again.
    if (!same_folder || remote.relist) start_remote(tab);
    return same_folder;
}

}  // namespace tf
