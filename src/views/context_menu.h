#pragma once
// The entry context menu: drawn by the pane views inside the row's popup in
// every frame in which it is open. It only records the choice into the `context_action`
// slot of the pane's RowEvents and closes the popup; `apply_pane_interactions`
// carries the action out after the rows are drawn.
#include <cstddef>
#include <string_view>

#include "pane/row_events.h"
#include "thumbnails/kinds.h"

namespace tf {

// Draws the menu's rows into the current ImGui window (the popup), at least 200 points
// wide; a chosen row writes {row, code} into `slot` and closes the popup. `not_local`: the
// entries are not local files; `read_only`: their location takes no change (no Rename, no
// Delete). Favorites, extraction and video compression are offered for local files of a
// location that takes changes.
void entry_context_menu(std::size_t row, std::string_view extension, bool folder, bool favorite, bool not_local,
                        bool read_only, ContextAction& slot);

}  // namespace tf
