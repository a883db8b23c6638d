#include "app/actions/open_entry.h"

#include <fmt/format.h>

#include "app/actions/enter_archive.h"
#include "app/app.h"
#include "editor/editor_file.h"
#include "editor/find.h"
#include "editor/text_decode.h"
#include "pane/navigation.h"
#include "pane/selection.h"
#include "platform/file_mode.h"
#include "platform/file_ops.h"
#include "platform/fs_probe.h"
#include "platform/launcher.h"
#include "platform/private_temp.h"
#include "remote/remote_connect.h"
#include "util/lang.h"
#include "util/lossy_utf8.h"
#include "util/repaint.h"

namespace tf {
namespace {

constexpr std::size_t kWorkerStack = 1u << 20;

std::string t(std::string_view fr, std::string_view en) { return std::string(tr(fr, en)); }

void alert_cannot_open(App& app, std::string text) {
    show_alert(app, t("Ouverture impossible", "Cannot open"), std::move(text));
}

void launch(App& app, const std::filesystem::path& path) {
    auto r = platform::open_with_default_app(path, app.launch_failures.first);
    if (!r) alert_cannot_open(app, r.error().text);
}

// The copy's file name: the entry path's last component as text. Names from an archive
// or a server are checked before they become a local file name.
std::optional<std::string> copy_name(App& app, const std::filesystem::path& entry_path) {
    const auto last = path_last_name(entry_path);
    std::string name = last ? lossy_utf8(*last) : std::string();
    if (!platform::is_safe_file_name(name)) {
        show_alert(app, t("Ecriture temporaire impossible", "Cannot write temporary file"),
                   fmt::format("{} \"{}\"", tr("nom de fichier refuse :", "file name refused:"), name));
        return std::nullopt;
    }
    return name;
}

std::optional<std::filesystem::path> temp_folder(App& app, const char* which) {
    auto folder = platform::private_temp_subfolder(which);
    if (!folder) {
        show_alert(app, t("Ecriture temporaire impossible", "Cannot write temporary file"), folder.error().text);
        return std::nullopt;
    }
    return *folder;
}

// Starts the worker that copies the member to folder/name; the logic step takes the result.
void start_member_copy(App& app, const ArchiveTabState& archive, const std::filesystem::path& entry_path,
                       const char* which, MemberUse use) {
    const auto name = copy_name(app, entry_path);
    if (!name) return;
    std::string inner = relative_slash_path(archive.virtual_root, entry_path);
    auto [tx, rx] = make_channel<MemberCopyOutcome>();
    const bool started = platform::spawn_detached_thread(
        [tx = std::move(tx), archive_path = archive.archive_path, inner = std::move(inner), which = std::string(which),
         file_name = *name]() {
            try {
                tx.send(copy_member_to_temp(archive_path, inner, which, file_name));
            } catch (const std::exception& e) {
                tx.send(MemberReadFailed{e.what()});
            }
            request_repaint();
        },
        kWorkerStack);
    if (!started) {
        show_alert(app, t("Extraction impossible", "Cannot extract"),
                   t("le travail en arriere-plan n'a pas pu demarrer", "the background work could not start"));
        return;
    }
    app.member_copies.push_back(PendingMemberCopy{std::move(rx), use, *name, archive.archive_path});
}

// Downloads over a new connection made from a copy of the settings; the copy's path, or
// nullopt after the alert.
std::optional<std::filesystem::path> download_remote(App& app, const RemoteLocation& location,
                                                     const std::string& remote_path,
                                                     const std::filesystem::path& entry_path, const char* which) {
    const auto name = copy_name(app, entry_path);
    if (!name) return std::nullopt;
    const auto folder = temp_folder(app, which);  // before connecting
    if (!folder) return std::nullopt;
    auto conn = remote_connect_any(location);
    if (!conn) {
        show_alert(app, t("Connexion impossible", "Cannot connect"), conn.error().text);
        return std::nullopt;
    }
    const std::filesystem::path dest = *folder / *name;
    auto progress = std::make_shared<ProgressCounter>(0);
    OpenTransferControl control = open_transfer_control();  // stays open, sends nothing
    TransferOutcome out = (*conn)->download(remote_path, dest, progress, control.control);
    conn->reset();  // the connection closes
    if (out.kind != TransferOutcome::Kind::Completed) {
        std::string text =
            out.kind == TransferOutcome::Kind::Cancelled ? t("transfert interrompu", "transfer cancelled") : out.error;
        show_alert(app, t("Telechargement impossible", "Cannot download"), std::move(text));
        return std::nullopt;
    }
    return dest;
}

std::string name_text(const std::filesystem::path& p) {
    const auto last = path_last_name(p);
    return last ? lossy_utf8(*last) : std::string();
}

}  // namespace

std::uint64_t editor_text_widget_id(std::uint64_t generation) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&](unsigned char c) {
        h ^= c;
        h *= 1099511628211ull;
    };
    for (char c : std::string_view("tarnwickfiler_editor_text")) mix(static_cast<unsigned char>(c));
    for (int i = 0; i < 8; ++i) mix(static_cast<unsigned char>(generation >> (8 * i)));
    return h == 0 ? 1 : h;
}

void open_entry(App& app, PaneSide side, std::filesystem::path path, bool is_dir) {
    Tab& tab = active_tab(app.pane(side));
    if (is_dir) {
        // The ".." row at an archive's root leads out of the virtual root: it leaves the
        // archive as the parent command does.
        if (tab.archive && paths_equal(tab.path, tab.archive->virtual_root) &&
            !path_is_under(path, tab.archive->virtual_root)) {
            tab_go_parent(tab, app.config.show_hidden);
            return;
        }
        tab_navigate_to(tab, path, app.config.show_hidden);
        return;
    }
    if (enter_archive(app, side, path)) return;
    if (tab.archive) {
        start_member_copy(app, *tab.archive, path, kOpenTempFolder, MemberUse::Open);
        return;
    }
    if (tab.remote) {
        const RemoteLocation location = tab.remote->location;
        const std::string remote_path = remote_join_path(*tab.remote, path);
        if (auto copy = download_remote(app, location, remote_path, path, kOpenTempFolder)) launch(app, *copy);
        return;
    }
    launch(app, path);
}

void open_entry_under_cursor(App& app, PaneSide side) {
    const Tab& tab = active_tab(app.pane(side));
    if (tab.cursor >= tab.entries.size()) return;
    const FileEntry e = tab.entries[tab.cursor].entry();
    open_entry(app, side, e.path, e.is_dir);
}

void activate_entry(App& app, PaneSide side) {
    const Tab& tab = active_tab(app.pane(side));
    if (tab.cursor >= tab.entries.size()) return;
    const FileEntry e = tab.entries[tab.cursor].entry();
    if (e.is_dir) {
        open_entry(app, side, e.path, true);
        return;
    }
    const std::filesystem::path path = e.path;
    enter_archive(app, side, path);
}

void edit_entry_under_cursor(App& app, PaneSide side) {
    const Tab& tab = active_tab(app.pane(side));
    std::vector<std::filesystem::path> items = tab_selected_paths(tab);
    if (items.size() != 1) return;
    // A virtual path (archive member, remote file) is never asked of the local disk: its
    // metadata "cannot be read" and it goes to the editor.
    if (tab.is_local()) {
        if (platform::is_existing_folder(items[0])) return;
    } else {
        for (const RowView e : tab.entries)
            if (!e.is_parent && e.is_dir && e.path_is(items[0])) return;
    }
    request_open_in_editor(app, side, std::move(items[0]));
}

void request_open_in_editor(App& app, PaneSide side, std::filesystem::path path) {
    if (app.editor && app.editor->unsaved_changes) {
        app.editor->pending_open = EditorPendingOpen{side, std::move(path), std::nullopt};
        app.editor->confirm_close = true;
        return;
    }
    open_in_editor(app, side, std::move(path));
}

void request_open_in_editor_at_line(App& app, PaneSide side, std::filesystem::path path, std::uint64_t line) {
    if (app.editor && app.editor->unsaved_changes) {
        app.editor->pending_open = EditorPendingOpen{side, std::move(path), line};
        app.editor->confirm_close = true;
        return;
    }
    open_in_editor(app, side, std::move(path));
    if (app.editor && app.editor->is_loaded()) {
        app.editor->goto_line_text = std::to_string(line);
        (void)editor_go_to_line(*app.editor);
    }
}

void open_in_editor(App& app, PaneSide side, std::filesystem::path path) {
    Tab& tab = active_tab(app.pane(side));
    if (tab.archive) {
        start_member_copy(app, *tab.archive, path, kEditTempFolder, MemberUse::Edit);
        return;
    }
    if (tab.remote) {
        const std::string remote_path = remote_join_path(*tab.remote, path);
        std::string subtitle = remote_url_text(*tab.remote, path);
        const RemoteLocation location = tab.remote->location;
        auto copy = download_remote(app, location, remote_path, path, kEditTempFolder);
        if (!copy) return;
        open_text_editor_tab(app, EditorOriginRemote{location, remote_path, side}, *copy, name_text(path),
                             std::move(subtitle), std::nullopt);
        return;
    }
    const auto parent = path_parent(path);
    std::string subtitle = parent ? lossy_utf8(parent->native()) : std::string();
    std::string title = name_text(path);
    open_text_editor_tab(app, EditorOriginLocal{}, std::move(path), std::move(title), std::move(subtitle),
                         std::nullopt);
}

void open_text_editor_tab(App& app, EditorOrigin origin, std::filesystem::path local_path, std::string title,
                          std::string subtitle, std::optional<std::string> read_only_reason) {
    app.editor_generation += 1;
    const std::uint64_t widget = editor_text_widget_id(app.editor_generation);
    DecodeResult decoded = decode_text_file(local_path);
    if (auto* err = std::get_if<DecodeReadError>(&decoded)) {
        show_alert(app, t("Edition impossible", "Cannot edit"), err->text);
        return;
    }
    EditorState st;
    st.path = std::move(local_path);
    st.title = std::move(title);
    st.subtitle = std::move(subtitle);
    st.origin = std::move(origin);
    st.text_widget_id = widget;
    if (auto* big = std::get_if<DecodeTooLarge>(&decoded)) {
        st.load_status = EditorTooLarge{big->size};
    } else if (std::holds_alternative<DecodeNotText>(decoded)) {
        st.load_status = EditorNotText{};
    } else {
        auto& file = std::get<DecodedFile>(decoded);
        if (!read_only_reason && platform::has_read_only_mark(st.path)) {
            read_only_reason = t("attribut lecture seule (R)", "read-only attribute (R)");
            st.read_only_mark = true;
        }
        st.load_status = EditorLoaded{};
        st.text = file.decoded.text;
        st.loaded = std::move(file.decoded);
        st.disk_size = file.size;
        st.disk_modified = file.modified_ns;
        st.read_only_reason = std::move(read_only_reason);
        st.read_only = st.read_only_reason.has_value();
        editor_guard_nul(st);
    }
    app.editor = std::move(st);
}

void take_launch_failures(App& app) {
    while (auto f = app.launch_failures.second.try_recv()) alert_cannot_open(app, std::move(f->error));
}

void take_member_copies(App& app) {
    // Taken out first: opening a copy may start another one.
    std::vector<PendingMemberCopy> pending = std::move(app.member_copies);
    app.member_copies.clear();
    std::vector<PendingMemberCopy> waiting;
    for (PendingMemberCopy& p : pending) {
        MemberCopyOutcome outcome;
        switch (p.receiver.try_recv(outcome)) {
            case RecvStatus::Empty: waiting.push_back(std::move(p)); continue;
            case RecvStatus::Closed:
                outcome =
                    MemberReadFailed{t("la copie s'est arretee sans reponse", "the copy stopped without an answer")};
                break;
            case RecvStatus::Value: break;
        }
        if (auto* failed = std::get_if<MemberReadFailed>(&outcome)) {
            show_alert(app, t("Extraction impossible", "Cannot extract"), std::move(failed->text));
        } else if (auto* unwritten = std::get_if<MemberWriteFailed>(&outcome)) {
            show_alert(app, t("Ecriture temporaire impossible", "Cannot write temporary file"),
                       std::move(unwritten->text));
        } else {
            const std::filesystem::path copy = std::get<MemberCopied>(outcome).path;
            if (p.use == MemberUse::Open) {
                launch(app, copy);
            } else {
                open_text_editor_tab(
                    app, EditorOriginArchive{}, copy, p.title,
                    fmt::format("{} (archive)", lossy_utf8(p.archive_path.native())),
                    t("fichier ouvert depuis une archive : l'ecriture n'existe pas encore pour ce type d'onglet",
                      "file opened from an archive: saving is not supported yet for this kind of tab"));
            }
        }
    }
    for (PendingMemberCopy& p : app.member_copies) waiting.push_back(std::move(p));
    app.member_copies = std::move(waiting);
}

}  // namespace tf
