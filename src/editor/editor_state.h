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
    RemoteLocation location;   // a copy of the tab's connection settings
    std::string remote_path;   // the file's path on the server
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

    bool is_loaded() const { return std::holds_alternative<EditorLoaded>(load_status); }
    // Only a Loaded record that is not read-only and has its `loaded` record can be saved.
    bool can_save() const { return is_loaded() && !read_only && loaded.has_value(); }
};

// The identity of the editor's text widget for an editor generation: derived from
// "tarnwickfiler_editor_text" and the counter, never 0.
std::uint64_t editor_text_widget_id(std::uint64_t generation);

}  // namespace tf
