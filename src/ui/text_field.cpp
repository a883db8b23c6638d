#include "ui/text_field.h"

#include <imgui_internal.h>

namespace tf::ui {
namespace {

int resize_callback(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* s = static_cast<std::string*>(data->UserData);
        s->resize(static_cast<std::size_t>(data->BufTextLen));
        data->Buf = s->data();
    }
    return 0;
}

bool key_pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false); }

}  // namespace

TextFieldResult text_field(std::string_view id, std::string& text, const TextFieldOptions& o) {
    TextFieldResult r;
    ImGui::PushID(id.data(), id.data() + id.size());
    const ImGuiID iid = ImGui::GetID("##text_field");
    const bool was_active = ImGui::GetActiveID() == iid;
    r.escaped = was_active && key_pressed(ImGuiKey_Escape);
    r.submitted = was_active && (key_pressed(ImGuiKey_Enter) || key_pressed(ImGuiKey_KeyPadEnter));
    const std::string before = r.escaped && o.keep_edit_on_escape ? text : std::string();

    // Asked for while nothing holds the pointer (no item, or another text field that has
    // the keyboard with no button down), the keyboard is taken in this very frame, as the
    // toolkit's own activation from the keyboard takes it (the text selected when the field
    // had no state yet): the keys of the next frame already reach the field and nothing
    // else. While an item is held with the pointer the toolkit grants the request once it
    // is let go.
    // A field that holds the keyboard does not take it from another window that has it
    // (a question shown over this one).
    const bool asked = o.request_focus ||
                       (o.hold_focus && !was_active && ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows));
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const bool pointer_free = g.ActiveId == 0 || (g.ActiveId == g.InputTextState.ID && !ImGui::IsAnyMouseDown());
    const bool take_now = asked && !was_active && pointer_free;
    if (asked && !take_now) ImGui::SetKeyboardFocusHere();
    const ImGuiID saved_input_id = g.NavActivateInputId;
    const ImGuiActivateFlags saved_flags = g.NavActivateFlags;
    if (take_now) {
        // The toolkit's keyboard focus first: a window measured in its first frame clips
        // its items, all but the one with the focus.
        ImGui::SetFocusID(iid, ImGui::GetCurrentWindow());
        g.NavActivateInputId = iid;
        g.NavActivateFlags = ImGuiActivateFlags_PreferInput | ImGuiActivateFlags_TryToPreserveState;
    }
    ImGui::SetNextItemWidth(o.width < 0 ? ImGui::GetContentRegionAvail().x : o.width);
    const ImGuiInputTextFlags flags = o.flags | ImGuiInputTextFlags_CallbackResize;
    std::string hint(o.hint);
    r.changed = ImGui::InputTextWithHint("##text_field", hint.c_str(), text.data(), text.capacity() + 1, flags,
                                         resize_callback, &text);
    if (take_now) {
        g.NavActivateInputId = saved_input_id;
        g.NavActivateFlags = saved_flags;
        // The window's keyboard navigation starts from the field, not from the first item
        // of a window that has just appeared.
        if (g.ActiveId == iid) {
            g.NavInitRequest = false;
            g.NavInitResultId = 0;
        }
    }
    // InputText works on the buffer up to its terminating zero: keep the size in step.
    text.resize(std::char_traits<char>::length(text.c_str()));
    // The field drew its text (typed and pasted characters included) or its hint.
    fonts_note_widget_text(text.empty() ? std::string_view(hint) : std::string_view(text));
    if (r.escaped && o.keep_edit_on_escape && text != before) {
        text = before;
        r.changed = false;
    }
    r.active = ImGui::IsItemActive();
    r.deactivated = ImGui::IsItemDeactivated();
    r.response.id = iid;
    r.response.min = ImGui::GetItemRectMin();
    r.response.max = ImGui::GetItemRectMax();
    r.response.hovered = ImGui::IsItemHovered();
    r.response.clicked = ImGui::IsItemClicked();
    ImGui::PopID();

    std::string name = "text_field:";
    name += id;
    if (ProbeItem* it = probe_add(name, r.response.min, r.response.max)) {
        it->text = text;
        it->font = font_family_name(FontFamily::Proportional);
        it->cursor = r.active;
    }
    return r;
}

}  // namespace tf::ui
