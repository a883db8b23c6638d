#pragma once
// What a pane view collects while it draws one pane in one frame; applied right after
// the rows are drawn. Row indices index the active tab's `entries`, never the filtered view.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tf {

// The code of an action chosen in the entry context menu.
enum class EntryAction : std::uint8_t {
    Open = 0,
    Edit = 1,
    Rename = 2,
    Delete = 3,
    Properties = 4,
    ToggleFavorite = 5,
    ExtractHere = 6,
    ExtractTo = 7,
    CompressVideo = 8,
    None = 255,
};

// A folder row drawn this frame, with its rectangle in window points.
struct DropTarget {
    std::size_t row = 0;
    float x = 0, y = 0, w = 0, h = 0;
};

struct ContextAction {
    std::size_t row = 0;
    EntryAction action = EntryAction::None;
};

struct RowEvents {
    std::optional<std::size_t> clicked;
    std::optional<std::size_t> secondary_clicked;
    std::optional<std::size_t> double_clicked;
    std::optional<std::size_t> drag_started;  // never the parent row
    std::vector<DropTarget> drop_targets;
    ContextAction context_action;
};

}  // namespace tf
