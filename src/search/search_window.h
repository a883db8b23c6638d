#pragma once
// The search window (Alt+F7): folder, name mask, content and the two boxes, Start and
// Cancel, and the results list; shown while `App.search` is present.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace tf {

struct App;
struct SearchState;

// What the user asked for while the window was drawn, applied right after it.
struct SearchRequests {
    bool close = false;
    bool start = false;
    bool cancel = false;
    // A double-click on a name-only result: its folder and the file.
    std::optional<std::filesystem::path> show_folder;
    std::optional<std::filesystem::path> show_file;
    // A double-click on a content result: the file and its line.
    std::optional<std::filesystem::path> edit_file;
    std::uint32_t edit_line = 0;
};

// Draws the body into the current window; the fields are edited in place.
void search_window(SearchState& state, SearchRequests& requests);

// The UI step's part: the window while the state is present, then its requests: close
// (stops the worker, drops the state; nothing else of the frame), else cancel, start, the
// show-in-pane action and the open-in-editor action.
void search_window_step(App& app);
void apply_search_requests(App& app, const SearchRequests& requests);

}  // namespace tf
