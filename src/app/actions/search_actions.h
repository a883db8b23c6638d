#pragma once
// The App's side of the search: opening the window on the active tab's folder, the logic
// step's intake of the worker's messages, and the two actions of a result.
#include <cstdint>
#include <filesystem>

namespace tf {

struct App;

// Alt+F7 and the palette's Search: a running search is stopped and the window starts
// over on the active tab's folder with empty fields.
void open_search_here(App& app);

// The logic step's search intake: the waiting messages into `App.search`; another frame
// is asked for while messages can still come.
void take_search_messages(App& app);

// A name-only result: the active pane's tab goes to the folder, the cursor on the file.
void show_search_hit_in_pane(App& app, const std::filesystem::path& folder, const std::filesystem::path& file);

// A content result: the file opens in the editor (behind the close prompt while the
// editor holds unsaved changes) with the cursor at the start of the hit's line (from 1;
// 0 opens it at its start).
void open_search_hit_in_editor(App& app, const std::filesystem::path& file, std::uint32_t line);

}  // namespace tf
