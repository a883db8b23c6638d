/*
 * Draws the window that asks about a server's host key, new or changed, and returns the answer
 * given during this frame. host_key_window selects the prompt's alternative, opens an ImGui window
 * and passes one HostKeyAnswer by reference down to the header's cross and the buttons, which set
 * it to true to refuse and false to accept. With no click the answer stays as constructed, so the
 * window has to be drawn again each frame until one arrives. Calls are drawn in the order they are
 * made, so moving a call moves its element on screen. Probe scopes and items record texts, colours
 * and rectangles next to the drawing.
 */
#include "remote/host_key_window.h"

#include <fmt/format.h>
#include <imgui.h>

#include <string>

#include "ui/draw.h"
#include "ui/widgets.h"
#include "util/lang.h"

namespace tf {
namespace {

constexpr ui::Rgba kAbortText = ui::Rgba::rgb(0xff, 0xf3, 0xf1);

ui::Rgba style_colour(ImGuiCol c) {
    const ImVec4 v = ImGui::GetStyleColorVec4(c);
    // Adding 0.5 rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128. The clamp comes first
    // because a component above 1 would not fit in a byte.
    const auto channel = [](float f) { return static_cast<std::uint8_t>(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return ui::Rgba{channel(v.x), channel(v.y), channel(v.z), channel(v.w)};
}

// A label that wraps at the window's right edge.
void host_key_label(std::string_view text, std::string_view probe) {
    ImGui::PushTextWrapPos(0.0f);
    fonts_note_widget_text(text);
    // Passes both ends of the text, since a string_view need not end in a zero byte.
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    // GetItemRectMin and GetItemRectMax describe the last item submitted, so nothing may be drawn
    // between the text and this call. A null result means there is nothing to fill in.
    if (ui::ProbeItem* it = ui::probe_add(probe, ImGui::GetItemRectMin(), ImGui::GetItemRectMax())) {
        it->text = std::string(text);
        it->color = style_colour(ImGuiCol_Text);
    }
}

// The content is at least `points` wide.
void min_width(float points) {
    // The window fits itself to its content, so an invisible item sets the least width. Putting
    // the cursor back afterwards lets the next element start at the same place.
    const ImVec2 at = ImGui::GetCursorPos();
    ImGui::Dummy(ImVec2(ui::px(points), 0.0f));
    ImGui::SetCursorPos(at);
}

// Holds views only, so the strings behind a row must live until framed_rows returns; the prompt's
// fields do.
struct Row {
    std::string_view label;
    std::string_view value;
    float size;
    ui::Rgba colour;
    std::string_view probe;
};

// The framed box with its two-column grid of dimmed labels and monospace values.
void framed_rows(const ui::ThemePalette& palette, std::string_view id, std::initializer_list<Row> rows) {
    ui::ProbeScope scope(id);
    ui::FramedGroup box({.border = palette[ui::kSlotBorder],
                         .border_width = 1.0f,
                         .rounding = 6.0f,
                         .margin = {10.0f, 10.0f, 8.0f, 8.0f},
                         .full_width = true});
    // The id is copied into a std::string because ImGui needs a terminated string. EndTable
    // belongs inside the branch, as it may only follow a BeginTable that returned true.
    if (ImGui::BeginTable(std::string(id).c_str(), 2, ImGuiTableFlags_SizingFixedFit)) {
        const ui::Rgba dim = style_colour(ImGuiCol_TextDisabled);
        for (const Row& r : rows) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ui::label(r.label, dim, ui::Font::body(), fmt::format("{}_label", r.probe));
            ImGui::TableNextColumn();
            ui::label(r.value, r.colour, ui::Font::family(FontFamily::MonoMedium, r.size), r.probe);
        }
        ImGui::EndTable();
    }
    box.end();
}

struct Button {
    std::string_view text;
    ui::OptIcon icon;
    ui::Rgba fill;
    ui::Rgba colour;
    // The value stored in the answer on a click: true refuses the key, false accepts it. It also
    // decides which button gets the focus.
    bool refuses;
};

// A row as tall as the interaction height across the available width; the buttons stand
// from right to left in the given order, centred vertically. The refusing one has the
// keyboard focus when the window appears.
void answer_button_row(const Button& first, const Button& second, HostKeyAnswer& answer) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const ImVec2 start = ImGui::GetCursorPos();
    const float h = std::max(ui::interact_height(), ui::px(26.0f));
    float right = start.x + ImGui::GetContentRegionAvail().x;
    for (const Button* b : {&first, &second}) {
        const ImVec2 size = ui::icon_text_button_size(b->icon, b->text);
        // The width comes off before a button is placed and the spacing after it. With the right
        // edge at 400, widths 100 and 80 and a spacing of 8, the buttons start at 300 and 212.
        right -= size.x;
        // A button 20 high in a row of 26 moves down by 3; the maximum keeps a taller one from
        // starting above the row.
        ImGui::SetCursorPos(ImVec2(right, start.y + std::max(0.0f, (h - size.y) * 0.5f)));
        if (ui::icon_text_button(b->fill, b->colour, b->icon, b->text).clicked) answer = b->refuses;
        // Applies to the item just submitted, so it must directly follow the button. Refusal is
        // thus the keyboard's starting choice, wherever the button stands.
        if (b->refuses) ImGui::SetItemDefaultFocus();
        right -= spacing;
    }
    // Placing the buttons by hand leaves the cursor beside the last one, so it is set below the
    // row at the left. The empty item makes ImGui count the full row height in the window's size.
    ImGui::SetCursorPos(ImVec2(start.x, start.y + h));
    ImGui::Dummy(ImVec2(0.0f, 0.0f));
}

// The remembered fingerprint is drawn in the weak colour and the received one in the danger
// colour, so that the eye goes to the key now being offered.
void host_key_changed_rows(const HostKeyChanged& p, const ui::ThemePalette& palette) {
    framed_rows(palette, "host_key_rows",
                {Row{"type", p.key_type, 12.0f, style_colour(ImGuiCol_Text), "type"},
                 Row{tr("connue", "known"), p.known_fingerprint, 11.5f, palette[ui::kSlotWeak], "known"},
                 Row{tr("recue", "received"), p.received_fingerprint, 11.5f, palette[ui::kSlotDanger], "received"}});
}

// "Abort" comes first and so stands at the far right with a solid fill; replacing the key is the
// transparent button to its left.
void host_key_changed_buttons(const ui::ThemePalette& palette, HostKeyAnswer& answer) {
    answer_button_row(Button{tr("Interrompre", "Abort"), std::nullopt, palette[ui::kSlotDanger], kAbortText, true},
                      Button{tr("Remplacer la cle", "Replace the key"), std::nullopt, ui::Rgba::transparent(),
                             palette[ui::kSlotText], false},
                      answer);
}

void host_key_new_rows(const HostKeyNew& p, const ui::ThemePalette& palette) {
    const ui::Rgba text = style_colour(ImGuiCol_Text);
    framed_rows(palette, "host_key_rows",
                {Row{"type", p.key_type, 12.0f, text, "type"},
                 Row{tr("empreinte", "fingerprint"), p.fingerprint, 11.5f, text, "fingerprint"}});
}

// Here accepting is the filled button at the right, yet "Reject" still takes the focus because
// that follows `refuses`, not the position.
void host_key_new_buttons(const ui::ThemePalette& palette, HostKeyAnswer& answer) {
    answer_button_row(
        Button{tr("Accepter", "Accept"), ui::OptIcon("check"), palette[ui::kSlotAccent], palette[ui::kSlotOnAccent],
               false},
        Button{tr("Refuser", "Reject"), std::nullopt, ui::Rgba::transparent(), palette[ui::kSlotText], true}, answer);
}

// Without a title bar ImGui offers no close button of its own; dialog_header supplies the cross.
// Automatic sizing is what makes min_width effective.
constexpr ImGuiWindowFlags kWindowFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse |
                                          ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                          ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;

// The pivot of 0.5 puts the window's middle, not its corner, on the viewport's middle. The
// position applies to the next Begin only and is set every frame, so the window stays centred when
// either size changes.
void centre_next_window() {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
}

}  // namespace

void host_key_changed_dialog(const HostKeyChanged& prompt, HostKeyAnswer& answer) {
    const ui::ThemePalette palette = ui::current_theme_palette();
    min_width(400.0f);
    // The header's cross refuses, like "Abort".
    if (ui::dialog_header(palette, lucide::IconName("shield-alert"), palette[ui::kSlotDanger],
                          tr("La cle hote a change", "The host key has changed")))
        answer = true;
    host_key_label(tr("Le serveur presente une cle differente de celle memorisee. Cela arrive apres une "
                      "reinstallation du serveur, mais c'est aussi la signature d'une interception.",
                      "The server presented a different key than the one remembered. This happens after a server "
                      "reinstall, but it is also the signature of an interception."),
                   "explanation");
    ui::add_space(6.0f);
    host_key_changed_rows(prompt, palette);
    ui::add_space(4.0f);
    ui::separator();
    ui::add_space(6.0f);
    host_key_changed_buttons(palette, answer);
}

void host_key_new_dialog(std::string_view host_text, const HostKeyNew& prompt, HostKeyAnswer& answer) {
    const ui::ThemePalette palette = ui::current_theme_palette();
    min_width(360.0f);
    if (ui::dialog_header(palette, lucide::IconName("key-round"), palette[ui::kSlotAccent],
                          tr("Nouvelle cle hote", "New host key")))
        answer = true;
    // The formatted text is a temporary that lasts until the call returns, which is enough because
    // the label copies what it records in the probe.
    host_key_label(fmt::format(fmt::runtime(tr("Premiere connexion a {}. Verifie cette empreinte aupres du serveur "
                                               "avant d'accepter.",
                                               "First connection to {}. Verify this fingerprint with the server "
                                               "before accepting.")),
                               host_text),
                   "explanation");
    ui::add_space(6.0f);
    host_key_new_rows(prompt, palette);
    ui::add_space(6.0f);
    ui::label(tr("Sera memorisee dans le known_hosts de l'application.",
                 "Will be remembered in the application's known_hosts."),
              style_colour(ImGuiCol_TextDisabled), ui::Font::body(), "remembered");
    ui::add_space(4.0f);
    ui::separator();
    ui::add_space(6.0f);
    host_key_new_buttons(palette, answer);
}

HostKeyAnswer host_key_window(const HostKeyPrompt& prompt, std::string_view host_text, bool configured_dark) {
    HostKeyAnswer answer;
    centre_next_window();
    if (const auto* changed = std::get_if<HostKeyChanged>(&prompt)) {
        const ui::Rgba border = ui::theme_palette(configured_dark)[ui::kSlotDanger];
        // Begin reads the border width and colour, so both are pushed before it. They are popped
        // straight after, so that the contents are drawn with the normal style.
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
        ImGui::PushStyleColor(ImGuiCol_Border, border.vec4());
        // ImGui derives the window's identity from the part starting at "###", so it remains the
        // same window when the language changes the visible title.
        const char* title =
            ui_is_english() ? "The host key has changed###host_key_changed" : "La cle hote a change###host_key_changed";
        const bool open = ImGui::Begin(title, nullptr, kWindowFlags);
        ImGui::PopStyleColor();
        ImGui::PopStyleVar();
        if (open) {
            ui::ProbeScope scope("host_key_changed");
            if (ui::ProbeItem* it = ui::probe_add("border", ImGui::GetWindowPos(),
                                                  ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowSize().x,
                                                         ImGui::GetWindowPos().y + ImGui::GetWindowSize().y)))
                it->color = border;
            host_key_changed_dialog(*changed, answer);
        }
        // ImGui requires End after every Begin, even one that returned false, so it stands outside
        // the condition.
        ImGui::End();
        return answer;
    }
    // The changed case has already returned, which leaves HostKeyNew as the remaining alternative.
    const auto& fresh = std::get<HostKeyNew>(prompt);
    const char* title = ui_is_english() ? "New host key###host_key_new" : "Nouvelle cle hote###host_key_new";
    if (ImGui::Begin(title, nullptr, kWindowFlags)) {
        ui::ProbeScope scope("host_key_new");
        host_key_new_dialog(host_text, fresh, answer);
    }
    ImGui::End();
    return answer;
}

}  // namespace tf
