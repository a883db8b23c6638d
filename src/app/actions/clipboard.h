#pragma once
// The program's own clipboard of files and the guarded file commands. The clipboard is never
// exchanged with the system clipboard and is not saved. Everything acts on the active
// pane's active tab, on the GUI thread.
#include <filesystem>
#include <vector>

namespace tf {

struct App;

struct Clipboard {
    std::vector<std::filesystem::path> paths;  // local paths, in the order the action found them
    bool cut = false;                          // Paste moves (true) or copies (false)
};

// Ctrl+C (cut false) and Ctrl+X (cut true): in a local tab, replaces the clipboard with
// `tab_selected_paths` and shows "Copied to clipboard" / "Cut to clipboard"; nothing to
// take: nothing; in a remote or archive tab: the clipboard unchanged and the status text
// that says it is not supported.
void clipboard_copy_selection(App& app, bool cut);

// Ctrl+V: queues a copy (or a move when cut) of the clipboard into the active tab's
// folder and empties the clipboard; refused with an alert in a remote or archive tab.
void paste_clipboard(App& app);

// The guarded commands: refuse (archive tab, wrong count) or open their dialog.
void request_new_folder(App& app);
void request_new_text_file(App& app, bool open_in_editor_after);
void request_rename(App& app);
void request_delete(App& app, bool permanent);
void request_batch_rename(App& app);

}  // namespace tf
