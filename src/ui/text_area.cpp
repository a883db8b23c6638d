#include "ui/text_area.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include <imgui_internal.h>

#include "ui/fonts.h"
#include "ui/key_events.h"
#include "ui/ui_probe.h"

namespace tf::ui {
namespace {

struct CallbackContext {
    std::string* text = nullptr;
    const std::string* pushed = nullptr;  // a text the active field takes instead of its own
    std::optional<ByteRange>* select_request = nullptr;
    std::optional<std::uint64_t> cursor;
    std::optional<ByteRange> selection;
};

int clamp_offset(std::uint64_t v, int length) {
    return static_cast<int>(std::min<std::uint64_t>(v, static_cast<std::uint64_t>(length)));
}

int callback(ImGuiInputTextCallbackData* data) {
    auto* ctx = static_cast<CallbackContext*>(data->UserData);
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        ctx->text->resize(static_cast<std::size_t>(data->BufTextLen));
        data->Buf = ctx->text->data();
        return 0;
    }
    if (ctx->pushed != nullptr) {
        // The cursor and the selection stay where they were, kept inside the new text and
        // on a character boundary.
        const int cursor = data->CursorPos, sel_start = data->SelectionStart, sel_end = data->SelectionEnd;
        data->DeleteChars(0, data->BufTextLen);
        data->InsertChars(0, ctx->pushed->data(), ctx->pushed->data() + ctx->pushed->size());
        ctx->pushed = nullptr;
        auto keep = [&](int at) {
            at = std::min(at, data->BufTextLen);
            while (at > 0 && (static_cast<unsigned char>(data->Buf[at]) & 0xC0) == 0x80) --at;
            return at;
        };
        data->CursorPos = keep(cursor);
        data->SelectionStart = keep(sel_start);
        data->SelectionEnd = keep(sel_end);
    }
    if (ctx->select_request != nullptr && ctx->select_request->has_value()) {
        const ByteRange r = **ctx->select_request;
        data->SelectionStart = clamp_offset(r.first, data->BufTextLen);
        data->SelectionEnd = clamp_offset(r.second, data->BufTextLen);
        data->CursorPos = data->SelectionEnd;
        ctx->select_request->reset();
    }
    ctx->cursor = static_cast<std::uint64_t>(data->CursorPos);
    const auto a = static_cast<std::uint64_t>(std::min(data->SelectionStart, data->SelectionEnd));
    const auto b = static_cast<std::uint64_t>(std::max(data->SelectionStart, data->SelectionEnd));
    ctx->selection = ByteRange{a, b};
    return 0;
}

}  // namespace

TextAreaResult text_area(std::string_view id, std::string& text, const TextAreaOptions& options) {
    TextAreaResult out;
    const std::string label = "##" + std::string(id);
    const ImGuiID widget_id = ImGui::GetID(label.c_str());
    const bool pending = options.select_request != nullptr && options.select_request->has_value();
    if (pending && ImGui::GetActiveID() != widget_id) ImGui::SetKeyboardFocusHere(0);

    CallbackContext ctx;
    ctx.text = &text;
    std::string pushed;
    if (options.push_text != nullptr && *options.push_text) {
        *options.push_text = false;
        if (ImGuiInputTextState* state = ImGui::GetInputTextState(widget_id)) {
            // The undo history speaks of the old text: replaying it on the new one would
            // edit past its end.
            state->Stb.undostate.undo_point = 0;
            state->Stb.undostate.undo_char_point = 0;
            state->Stb.undostate.redo_point = STB_TEXTEDIT_UNDOSTATECOUNT;
            state->Stb.undostate.redo_char_point = STB_TEXTEDIT_UNDOCHARCOUNT;
        }
        // An inactive field shows `text` and reads it when it takes the keyboard; an active
        // one holds its own copy, which is replaced through the callback.
        if (ImGui::GetActiveID() == widget_id) {
            pushed = text;
            ctx.pushed = &pushed;
        }
    }
    ctx.select_request = options.select_request;
    // The toolkit's Escape puts back the text the area had when it took the keyboard: the
    // edits typed since would be lost without a word. Escape is never the area's.
    if (ImGui::GetActiveID() == widget_id) hide_key_from_toolkit(ImGui::GetKeyIndex(ImGuiKey_Escape));
    ImGuiInputTextFlags flags =
        ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_CallbackAlways | ImGuiInputTextFlags_AllowTabInput;
    if (options.read_only) flags |= ImGuiInputTextFlags_ReadOnly;
    out.changed =
        ImGui::InputTextMultiline(label.c_str(), text.data(), text.capacity() + 1, options.size, flags, callback, &ctx);
    // The characters it drew, looked at when the text is new to the field or was edited
    // (a long text is not scanned at every frame).
    {
        struct Seen {
            const ImGuiContext* context;
            const char* data;
            std::size_t size;
        };
        static std::unordered_map<ImGuiID, Seen> seen;
        auto it = seen.find(widget_id);
        if (out.changed || !pushed.empty() || it == seen.end() || it->second.context != ImGui::GetCurrentContext() ||
            it->second.data != text.data() || it->second.size != text.size()) {
            fonts_note_widget_text(text);
            seen[widget_id] = Seen{ImGui::GetCurrentContext(), text.data(), text.size()};
        }
    }
    out.active = ImGui::IsItemActive();
    if (out.active) {
        out.cursor = ctx.cursor;
        out.selection = ctx.selection;
    }
    out.response.id = widget_id;
    out.response.min = ImGui::GetItemRectMin();
    out.response.max = ImGui::GetItemRectMax();
    out.response.hovered = ImGui::IsItemHovered();
    if (ProbeItem* item = probe_add("text_area:" + std::string(id), out.response.min, out.response.max)) {
        item->text = text.size() <= 4096 ? text : text.substr(0, 4096);
        item->selected = out.active;
    }
    return out;
}

}  // namespace tf::ui
