#pragma once
// A multi-line text field over a std::string on ImGui's InputTextMultiline, with the one
// adapter that puts a cursor and a selection on the field: a requested selection (byte
// offsets) makes the field take the keyboard, and the first frame it is active the
// selection is set through the field's callback. The field reports its cursor (a byte
// offset) in every frame it is active. A text changed from outside is pushed into the
// field the same way. Recorded in the probe as "text_area:<id>".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <imgui.h>

#include "ui/draw.h"

namespace tf::ui {

using ByteRange = std::pair<std::uint64_t, std::uint64_t>;

struct TextAreaOptions {
    ImVec2 size{0, 0};  // ImGui units
    bool read_only = false;
    // In: a selection to put on the field (start, end; the cursor goes to the end). Cleared
    // once it has been applied.
    std::optional<ByteRange>* select_request = nullptr;
    // In: the text was changed from outside the field (replace). An active field, which
    // works on its own copy, takes the new text in this frame; the field's undo history is
    // dropped. Cleared once handled.
    bool* push_text = nullptr;
};

struct TextAreaResult {
    bool changed = false;                 // the text changed in this frame
    bool active = false;                  // the field has the keyboard
    std::optional<std::uint64_t> cursor;  // byte offset of the cursor while active
    std::optional<ByteRange> selection;   // selected bytes (start <= end) while active
    Response response;
};

TextAreaResult text_area(std::string_view id, std::string& text, const TextAreaOptions& options);

}  // namespace tf::ui
