/*
 * Saves, reloads and closes the text file held in `app.editor`, and carries out the buttons of its
 * view. A save passes a disk-change test and a lossy-text test, each of which can stop it and
 * leave a question in the state for the view; a later request then goes past that question. A file
 * that came from a server is written to its local copy first and then uploaded. Whatever replaces
 * or drops the editor state ends the use of references into it, so the request handler tests
 * `app.editor` again before each step.
 */
#include "app/actions/editor_actions.h"

#include <chrono>
#include <memory>

#include <fmt/format.h>

#include "app/actions/open_entry.h"
#include "app/app.h"
#include "editor/editor_file.h"
#include "editor/find.h"
#include "editor/text_decode.h"
#include "editor/text_encode.h"
#include "pane/listing.h"
#include "platform/file_mode.h"
#include "platform/file_ops.h"
#include "platform/launcher.h"
#include "remote/remote_connect.h"
#include "util/file_time.h"
#include "util/format.h"
#include "util/lang.h"
#include "util/path_utf8.h"

namespace tf {
namespace {

std::string t(std::string_view fr, std::string_view en) { return std::string(tr(fr, en)); }

std::string date_of(std::optional<std::int64_t> mtime_ns) {
    if (!mtime_ns) return "?";
    const std::int64_t ns = *mtime_ns;
    // Division rounds toward zero, so a time before 1970 leaves a negative rest, which is moved
    // into the seconds: -1,500,000,000 ns gives -1 and -500,000,000, corrected to -2 s and
    // 500,000,000 ns.
    std::int64_t s = ns / 1'000'000'000;
    std::int64_t rest = ns % 1'000'000'000;
    if (rest < 0) {
        rest += 1'000'000'000;
        --s;
    }
    return format_local_datetime(file_time_from_unix(s, static_cast<std::uint32_t>(rest)));
}

std::string now_text() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(since);
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since - s);
    return format_local_datetime(file_time_from_unix(s.count(), static_cast<std::uint32_t>(ns.count())));
}

// Sends the saved local copy back to its server; the error text on failure.
std::optional<std::string> send_back(const EditorState& ed, const EditorOriginRemote& remote) {
    // A connection is opened for this one upload from the stored location and dropped as soon as
    // the transfer has ended. The call returns only then, so the save waits for the server.
    auto conn = remote_connect_any(remote.location);
    if (!conn) return conn.error().text;
    auto progress = std::make_shared<ProgressCounter>(0);
    // The control's sending side is kept open for the whole upload: a closed control
    // would read as a cancel.
    const OpenTransferControl control = open_transfer_control();
    const TransferOutcome out = (*conn)->upload(ed.path, remote.remote_path, progress, control.control);
    conn->reset();
    switch (out.kind) {
        case TransferOutcome::Kind::Completed: return std::nullopt;
        case TransferOutcome::Kind::Cancelled: return t("Annule", "Canceled");
        case TransferOutcome::Kind::Failed: return out.error;
    }
    return out.error;
}

}  // namespace

// Order matters here: both tests come before the write, the upload comes after it, and the disk
// stamp is taken last. A failed write returns with the text still marked as unsaved.
void save_editor_tab(App& app, bool lossy_confirmed) {
    if (!app.editor || !app.editor->can_save()) return;
    EditorState& ed = *app.editor;
    const std::string cannot_save = t("Enregistrement impossible", "Cannot save");

    auto info = platform::stat_info(ed.path);
    if (!info) {
        show_alert(app, cannot_save, info.error().text);
        return;
    }
    // Size and time must both match what was seen at loading or at the last save. An unknown time
    // counts as changed.
    const bool unchanged = ed.disk_modified && ed.disk_size == info->size && *ed.disk_modified == info->mtime_ns;
    // The first save on a changed file only records the two descriptions and returns. With
    // `disk_conflict` set, the next call gets past this test, which is how Overwrite works.
    if (!unchanged && !ed.disk_conflict) {
        ed.disk_conflict = std::pair{fmt::format(fmt::runtime(tr("ouvert a {} - {} o", "opened at {} - {} B")),
                                                 date_of(ed.disk_modified), ed.disk_size),
                                     fmt::format(fmt::runtime(tr("sur le disque a {} - {} o", "on disk at {} - {} B")),
                                                 date_of(info->mtime_ns), info->size)};
        return;
    }
    // Counts the characters that the file's encoding cannot hold and the replacement characters in
    // the text. One of either stops the save until it is repeated with `lossy_confirmed` true.
    if (!lossy_confirmed) {
        const EditorLossySave lossy{unwritable_characters(ed.text, *ed.loaded),
                                    replacement_characters(ed.text, *ed.loaded)};
        if (lossy.unwritable > 0 || lossy.replacements > 0) {
            ed.lossy_save = lossy;
            return;
        }
    }
    const std::string bytes = encode_text(ed.text, *ed.loaded);
    if (auto written = write_editor_file(ed.path, bytes); !written) {
        show_alert(app, cannot_save, written.error().text);
        return;
    }
    // Cleared only after the write has succeeded, so a failed write leaves the question standing.
    ed.lossy_save.reset();

    std::optional<std::string> send_back_error;
    const auto* remote = std::get_if<EditorOriginRemote>(&ed.origin);
    if (remote) {
        // The local copy is already written at this point. A failed upload is reported but does
        // not undo it, and the alert names where the copy is.
        send_back_error = send_back(ed, *remote);
        if (send_back_error) {
            show_alert(app, t("Renvoi au serveur impossible", "Cannot send back to server"),
                       fmt::format(fmt::runtime(tr("{}\n\nLa copie locale editee reste disponible : {}",
                                                   "{}\n\nThe locally edited copy remains available: {}")),
                                   *send_back_error, path_display(ed.path)));
        } else {
            // The upload may have changed the size and date shown, so the active tab of the pane
            // the file was opened from is listed again.
            Pane& pane = app.pane(remote->side);
            tab_reload_listing(active_tab(pane), app.config.show_hidden);
        }
    }
    EditorState& after = ed;
    // The stamp of our own write is taken, or the next save would see it as a change made by
    // someone else. If it cannot be read, the size comes from the bytes written and the earlier
    // time stays.
    if (auto again = platform::stat_info(after.path)) {
        after.disk_size = again->size;
        after.disk_modified = again->mtime_ns;
    } else {
        after.disk_size = bytes.size();
    }
    // This describes the local file, so it is cleared even when the upload failed; the status text
    // below tells the two results apart.
    after.unsaved_changes = false;
    after.disk_conflict.reset();
    if (remote) {
        after.send_back_status = send_back_error
                                     ? t("enregistre localement ; renvoi au serveur en echec (voir ci-dessus)",
                                         "saved locally; sending back to server failed (see above)")
                                     : fmt::format(fmt::runtime(tr("renvoye - {}", "sent back - {}")), now_text());
    } else {
        after.send_back_status.reset();
    }
}

void reload_editor_tab(App& app) {
    if (!app.editor) return;
    EditorState& ed = *app.editor;
    // Decoded before the state is touched: after a read error the text, the stamp and the pending
    // questions are all as they were.
    DecodeResult decoded = decode_text_file(ed.path);
    if (auto* err = std::get_if<DecodeReadError>(&decoded)) {
        show_alert(app, t("Rechargement impossible", "Cannot reload"), err->text);
        return;
    }
    ed.disk_conflict.reset();
    ed.lossy_save.reset();
    if (auto* big = std::get_if<DecodeTooLarge>(&decoded)) {
        ed.load_status = EditorTooLarge{big->size};
        return;
    }
    if (std::holds_alternative<DecodeNotText>(decoded)) {
        ed.load_status = EditorNotText{};
        return;
    }
    auto& file = std::get<DecodedFile>(decoded);
    ed.load_status = EditorLoaded{};
    // Copied before the next line moves `file.decoded` away. `loaded` keeps the decoding details
    // that a later save encodes with.
    ed.text = file.decoded.text;
    ed.loaded = std::move(file.decoded);
    ed.disk_size = file.size;
    ed.disk_modified = file.modified_ns;
    ed.unsaved_changes = false;
    // The text field starts afresh on the new text (it would keep its own copy otherwise).
    app.editor_generation += 1;
    ed.text_widget_id = editor_text_widget_id(app.editor_generation);
    // Cursor and selection belonged to the old text and may lie past the end of the new one.
    ed.cursor.reset();
    ed.selection.reset();
    ed.focus_text_pending = true;
    // These three work on the new state, so they come after the text, `loaded` and the status are
    // set.
    editor_guard_nul(ed);
    editor_text_replaced(ed);
    editor_find_build(ed);
}

void apply_editor_requests(App& app, const EditorRequests& rq) {
    if (rq.close && app.editor) {
        // Unsaved text turns the close into a question; the editor goes away only when there is
        // nothing to lose.
        if (app.editor->unsaved_changes) app.editor->confirm_close = true;
        else app.editor.reset();
    }
    if (rq.discard && app.editor) {
        // Moved out first, because the reset destroys the editor that holds it. The file that was
        // waiting is then opened in the empty place, at its line if one was given.
        std::optional<EditorPendingOpen> pending = std::move(app.editor->pending_open);
        app.editor.reset();
        if (pending && pending->line) request_open_in_editor_at_line(app, pending->side, pending->path, *pending->line);
        else if (pending) open_in_editor(app, pending->side, pending->path);
    }
    if (rq.save) save_editor_tab(app);
    if (rq.overwrite && app.editor) save_editor_tab(app);  // the conflict bar is still shown: no stamp test
    if (rq.reload && app.editor) reload_editor_tab(app);
    if (rq.save_anyway && app.editor) save_editor_tab(app, true);
    // Only for a file opened from a local folder; the read-only fields change only once the mark
    // has really been removed.
    if (rq.remove_attribute && app.editor && std::holds_alternative<EditorOriginLocal>(app.editor->origin)) {
        EditorState& ed = *app.editor;
        if (platform::remove_read_only_mark(ed.path)) {
            ed.read_only = false;
            ed.read_only_reason.reset();
            ed.read_only_mark = false;
            editor_guard_nul(ed);
        }
    }
    if (rq.system_editor && app.editor) {
        // Its failures are not reported: the refusal view stays as it is either way.
        (void)platform::open_with_default_app(app.editor->path, make_channel<platform::LaunchFailure>().first);
    }
}

}  // namespace tf
