#pragma once
// Opening entries: entering folders, browsing zip and 7z files, handing
// files to their default application (the local copy the tab's location makes: archive
// members and remote files are copied first into the private temporary folder
// `tarnwickfiler_open`), and bringing files into the text editor (copies in
// `tarnwickfiler_edit`). A copy made by a worker (an archive member's) is opened by the
// logic step once complete; the rest runs on the GUI thread. Failures open the single
// alert.
#include <filesystem>
#include <optional>
#include <string>

#include "editor/editor_state.h"
#include "pane/tab_location.h"
#include "pane/types.h"
#include "util/channel.h"

namespace tf {

struct App;

inline constexpr const char* kOpenTempFolder = "tarnwickfiler_open";
inline constexpr const char* kEditTempFolder = "tarnwickfiler_edit";

// What a local copy under way is for once it is complete.
enum class MemberUse { Open, Edit };

// A local copy under way on its worker (an archive member's), and what the editor shows
// of it when it is for editing.
struct PendingLocalCopy {
    LocalCopyPending copy;
    MemberUse use = MemberUse::Open;
    std::string title;  // the row's name
    std::string subtitle;
    EditorOrigin origin;
};

void open_entry(App& app, PaneSide side, std::filesystem::path path, bool is_dir);
// Enter: the cursor entry of the side's active tab; nothing on an empty listing.
void open_entry_under_cursor(App& app, PaneSide side);
// Right arrow: enters the cursor folder or browses the cursor archive; nothing else.
void activate_entry(App& app, PaneSide side);
// F4: exactly one item, not a folder, goes to the editor.
void edit_entry_under_cursor(App& app, PaneSide side);
void open_in_editor(App& app, PaneSide side, std::filesystem::path path);
// The same from a pane, a dialog or a search hit: while the editor holds unsaved changes
// the file waits behind the close prompt ("Close without saving" opens it), so opening
// another file never drops them.
void request_open_in_editor(App& app, PaneSide side, std::filesystem::path path);
// A content-search hit: the file opened as request_open_in_editor does; once it shows as
// text, `line` (from 1) is written into the go-to field and the cursor put at the start of
// that line. A file waiting behind the close prompt keeps its line.
void request_open_in_editor_at_line(App& app, PaneSide side, std::filesystem::path path, std::uint64_t line);
// Decodes the local file and replaces the editor record (or shows "Cannot edit").
void open_text_editor_tab(App& app, EditorOrigin origin, std::filesystem::path local_path, std::string title,
                          std::string subtitle, std::optional<std::string> read_only_reason);

// The frame's intake of the launcher's late failures: each becomes the "Cannot open"
// alert. Called once per frame by the UI step (the later frame in which xdg-open's
// non-zero exit shows).
void take_launch_failures(App& app);

// The logic step's intake of local copies, in the order they were asked for: a complete
// copy is opened (default application or editor), a failure becomes its alert.
void take_member_copies(App& app);

}  // namespace tf
