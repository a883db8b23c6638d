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
#include "remote/remote_fs.h"
#include "util/lang.h"
#include "util/lossy_utf8.h"

namespace tf {
namespace {

std::string text_of(std::string_view fr, std::string_view en) { return std::string(tr(fr, en)); }

void alert_cannot_open(App& app, std::string text) {
    show_alert(app, text_of("Ouverture impossible", "Cannot open"), std::move(text));
}

void launch(App& app, const std::filesystem::path& path) {
    auto r = platform::open_with_default_app(path, app.launch_failures.first);
    if (!r) alert_cannot_open(app, r.error().text);
}

// The path of a local copy ready now (the file itself, for a local folder). A copy under
// way waits in `member_copies` as `later` (the logic step takes it once complete); a copy
// that cannot be made shows its alert.
std::optional<std::filesystem::path> copy_ready_now(App& app, LocalCopy copy, PendingLocalCopy later) {
    if (auto* ready = std::get_if<std::filesystem::path>(&copy)) return std::move(*ready);
    if (auto* pending = std::get_if<LocalCopyPending>(&copy)) {
        later.copy = std::move(*pending);
        app.member_copies.push_back(std::move(later));
        return std::nullopt;
    }
    auto& alert = std::get<LocationAlert>(copy);
    show_alert(app, std::move(alert.title), std::move(alert.text));
    return std::nullopt;
}

// How the editor keeps a file of the tab: saved in place, sent back to its server, or
// read-only (an archive member).
EditorOrigin editor_origin(const Tab& tab, PaneSide side, const std::filesystem::path& path) {
    if (tab.archive) return EditorOriginArchive{};
    if (tab.remote) return EditorOriginRemote{tab.remote->location, remote_join_path(*tab.remote, path), side};
    return EditorOriginLocal{};
}

std::optional<std::string> editor_read_only_reason(const EditorOrigin& origin) {
    if (!std::holds_alternative<EditorOriginArchive>(origin)) return std::nullopt;
    return text_of("fichier ouvert depuis une archive : l'ecriture n'existe pas encore pour ce type d'onglet",
                   "file opened from an archive: saving is not supported yet for this kind of tab");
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
        tab_open_folder(tab, path, app.config.show_hidden);
        return;
    }
    if (enter_archive(app, side, path)) return;
    LocalCopy copy = tab.location().local_copy(tab, path, kOpenTempFolder);
    if (auto ready = copy_ready_now(app, std::move(copy), PendingLocalCopy{{}, MemberUse::Open, {}, {}, {}}))
        launch(app, *ready);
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
    if (tab.location().allows().local_paths) {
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
        (void)editor_go_to_line(*app.editor);  // a line past the end shows in the field
    }
}

void open_in_editor(App& app, PaneSide side, std::filesystem::path path) {
    const Tab& tab = active_tab(app.pane(side));
    const TabLocation& where = tab.location();
    EditorOrigin origin = editor_origin(tab, side, path);
    std::string title = name_text(path);
    std::string subtitle = where.entry_place_text(tab, path);
    LocalCopy copy = where.local_copy(tab, path, kEditTempFolder);
    auto ready = copy_ready_now(app, std::move(copy), PendingLocalCopy{{}, MemberUse::Edit, title, subtitle, origin});
    if (!ready) return;
    std::optional<std::string> reason = editor_read_only_reason(origin);
    open_text_editor_tab(app, std::move(origin), std::move(*ready), std::move(title), std::move(subtitle),
                         std::move(reason));
}

void open_text_editor_tab(App& app, EditorOrigin origin, std::filesystem::path local_path, std::string title,
                          std::string subtitle, std::optional<std::string> read_only_reason) {
    app.editor_generation += 1;
    const std::uint64_t widget = editor_text_widget_id(app.editor_generation);
    DecodeResult decoded = decode_text_file(local_path);
    if (auto* err = std::get_if<DecodeReadError>(&decoded)) {
        show_alert(app, text_of("Edition impossible", "Cannot edit"), err->text);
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
            read_only_reason = text_of("attribut lecture seule (R)", "read-only attribute (R)");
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
    std::vector<PendingLocalCopy> pending = std::move(app.member_copies);
    app.member_copies.clear();
    std::vector<PendingLocalCopy> waiting;
    for (PendingLocalCopy& p : pending) {
        LocalCopyOutcome outcome;
        switch (p.copy.receiver.try_recv(outcome)) {
            case RecvStatus::Empty: waiting.push_back(std::move(p)); continue;
            case RecvStatus::Closed: outcome = std::move(p.copy.if_silent); break;
            case RecvStatus::Value: break;
        }
        if (auto* alert = std::get_if<LocationAlert>(&outcome)) {
            show_alert(app, std::move(alert->title), std::move(alert->text));
        } else {
            std::filesystem::path copy = std::move(std::get<std::filesystem::path>(outcome));
            if (p.use == MemberUse::Open) {
                launch(app, copy);
            } else {
                std::optional<std::string> reason = editor_read_only_reason(p.origin);
                open_text_editor_tab(app, std::move(p.origin), std::move(copy), std::move(p.title),
                                     std::move(p.subtitle), std::move(reason));
            }
        }
    }
    for (PendingLocalCopy& p : app.member_copies) waiting.push_back(std::move(p));
    app.member_copies = std::move(waiting);
}

}  // namespace tf
