#pragma once
// Cursor and selection. The operations the application
// record and a side take the side's pane and act on its active tab.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "pane/tab.h"

namespace tf {

// Cursor + step, clamped to the rows; nothing on an empty listing.
void move_cursor(Pane& pane, std::int64_t step);
// The cursor on the index when it is a row.
void set_cursor(Pane& pane, std::size_t index);
// Toggles the cursor row (never the parent row), then moves the cursor down one row.
void toggle_selection(Pane& pane);
// Every row but the parent row, filtered-out rows too.
void tab_select_all(Tab& tab);
void tab_clear_selection(Tab& tab);
// The row with that path becomes the cursor row and the only selected path.
void select_entry_by_name(Pane& pane, const std::filesystem::path& path);
// The same in one tab: the listed row of `path` (if any) alone selected, under the cursor.
void tab_select_entry(Tab& tab, const std::filesystem::path& path);
// The selected rows' paths in listing order (never the parent row).
std::vector<std::filesystem::path> selection_to_paths(const Tab& tab);
// The paths a command acts on: the selection, else the cursor row, else none.
std::vector<std::filesystem::path> tab_selected_paths(const Tab& tab);

}  // namespace tf
