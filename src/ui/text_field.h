#pragma once
// A single-line text field on ImGui's InputText with the program's rule for Escape:
// ImGui reverts the edit on Escape, which the program never wants, so by default the edit is
// kept (the field only loses the keyboard). Recorded in the probe as "text_field:<id>".
#include <string>
#include <string_view>

#include <imgui.h>

#include "ui/draw.h"

namespace tf::ui {

struct TextFieldOptions {
    std::string_view hint;  // shown greyed while empty
    float width = -1.0f;    // ImGui units; < 0: the available width
    bool keep_edit_on_escape = true;
    // Take the keyboard in this frame (when another item holds the pointer or the keyboard,
    // once it lets go).
    bool request_focus = false;
    // Take the keyboard in every frame the field does not have it.
    bool hold_focus = false;
    ImGuiInputTextFlags flags = 0;
};

struct TextFieldResult {
    bool changed = false;    // the text changed in this frame
    bool submitted = false;  // Enter was pressed while it had the keyboard
    bool escaped = false;    // Escape was pressed while it had the keyboard
    bool active = false;     // it has the keyboard after this frame
    bool deactivated = false;
    Response response;
};

TextFieldResult text_field(std::string_view id, std::string& text, const TextFieldOptions& options = {});

}  // namespace tf::ui
