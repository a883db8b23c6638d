#pragma once
// The editor state record: the one text-editor record of the App (`editor`,
// absent while no editor is open), built only by `open_text_editor_tab` and
// read and changed afterwards by the editor window.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "editor/text_decode.h"
#include "pane/types.h"
#include "remote/remote_location.h"

namespace tf {

// Where an edited file came from.
struct EditorOriginLocal {
    bool operator==(const EditorOriginLocal&) const = default;
};
struct EditorOriginArchive {
    bool operator==(const EditorOriginArchive&) const = default;
};
struct EditorOriginRemote {
    RemoteLocation location;  // a copy of the tab's connection settings
    std::string remote_path;  // the file's path on the server
    PaneSide side = PaneSide::Left;
    bool operator==(const EditorOriginRemote&) const = default;
};
using EditorOrigin = std::variant<EditorOriginLocal, EditorOriginArchive, EditorOriginRemote>;

// The outcome of loading.
struct EditorTooLarge {
    std::uint64_t size = 0;
    bool operator==(const EditorTooLarge&) const = default;
};
struct EditorNotText {
    bool operator==(const EditorNotText&) const = default;
};
struct EditorLoaded {
    bool operator==(const EditorLoaded&) const = default;
};
using EditorLoadStatus = std::variant<EditorTooLarge, EditorNotText, EditorLoaded>;

// A file asked to open while the editor held unsaved changes: it opens once the user
// agrees to drop them ("Close without saving"); "Cancel" forgets it.
struct EditorPendingOpen {
    PaneSide side = PaneSide::Left;
    std::filesystem::path path;
    std::optional<std::uint64_t> line;  // a content-search hit: the line to go to
};

// A save that would change the text held back until the user agrees ("Save anyway"):
// characters that Windows-1252 cannot hold (written as "&#N;" codes), and U+FFFD
// characters that stand for bytes unreadable at load.
struct EditorLossySave {
    std::size_t unwritable = 0;
    std::size_t replacements = 0;
    bool operator==(const EditorLossySave&) const = default;
};

struct EditorState {
    EditorLoadStatus load_status = EditorLoaded{};
    std::filesystem::path path;  // the local file shown and saved (a temporary copy for archive and remote files)
    std::string title;
    std::string subtitle;
    std::string text;  // LF line breaks only
    std::string find_query;
    std::string replace_text;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> matches;  // byte ranges in `text`
    std::uint64_t current_match = 0;
    bool case_sensitive = false;
    bool regular_expression = false;
    bool show_replace = false;
    std::string goto_line_text;
    std::optional<DecodedText> loaded;  // the file as decoded at load
    std::optional<std::string> read_only_reason;
    std::optional<std::pair<std::string, std::string>> disk_conflict;
    std::optional<std::string> send_back_status;
    EditorOrigin origin = EditorOriginLocal{};
    std::uint64_t text_widget_id = 1;  // never 0
    std::uint64_t disk_size = 0;
    std::optional<std::int64_t> disk_modified;  // modification time, ns since 1970
    bool unsaved_changes = false;
    bool read_only = false;  // exactly when read_only_reason is present
    bool confirm_close = false;
    bool show_find = false;
    bool show_goto_line = false;
    bool focus_text_pending = true;
    // A selection (byte offsets in `text`, start and end) the text area takes on a coming
    // frame, taking the keyboard with it; cleared once it is applied.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> select_request;
    // `text` was changed by replace while the text area may hold its own copy: the area
    // takes the new text the next time it is drawn.
    bool text_pushed = false;
    // Enter and Shift+Enter step through the matches while the text area shows the match
    // that a step from the find field selected (the keyboard went to the area with it).
    bool stepping_from_find = false;
    // The find field takes the keyboard when the find bar is next drawn (the bar was opened).
    bool focus_find_pending = false;
    // The text area's cursor (byte offset in `text`) as last seen; absent before it had one.
    std::optional<std::uint64_t> cursor;
    // The text area's selection (byte offsets, start <= end; empty when equal) as last seen.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> selection;
    std::optional<EditorLossySave> lossy_save;
    std::optional<EditorPendingOpen> pending_open;
    // The read-only reason is the file's read-only mark, which "Remove attribute" can take off.
    bool read_only_mark = false;

    bool is_loaded() const { return std::holds_alternative<EditorLoaded>(load_status); }
    // Only a Loaded record that is not read-only and has its `loaded` record can be saved.
    bool can_save() const { return is_loaded() && !read_only && loaded.has_value(); }
};

// What the editor window asks for in one frame; all false at the start of every frame and
// carried out right after the window is drawn, in field order.
struct EditorRequests {
    bool close = false;             // toolbar close, "Close" of a refusal view
    bool discard = false;           // "Close without saving"
    bool save = false;              // toolbar "Save"
    bool overwrite = false;         // "Overwrite disk"
    bool reload = false;            // "Reload and lose my changes"
    bool save_anyway = false;       // "Save anyway" of the lossy-save band
    bool remove_attribute = false;  // "Remove attribute" of the read-only badge
    bool system_editor = false;     // "System editor" of the too-large view
};

// The identity of the editor's text widget for an editor generation: derived from
// "tarnwickfiler_editor_text" and the counter, never 0.
std::uint64_t editor_text_widget_id(std::uint64_t generation);

}  // namespace tf
