/*
 * Draws the same sample panel of shared widgets twice, side by side over the whole display, once
 * per theme. draw_test_gallery is called for each frame and gives each side its own persistent
 * state; half pushes that side's colours, opens a fixed window, submits the widgets and restores
 * the style stack. ImGui works in immediate mode, so the layout follows from the order of the
 * calls and from SameLine between them. test_gallery_requested only reads the environment and
 * leaves the choice to its caller.
 */
#include "ui/gallery.h"

#include <imgui.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "ui/icon_names.h"
#include "ui/icons.h"
#include "ui/palette.h"
#include "ui/style.h"
#include "ui/ui_probe.h"
#include "ui/widgets.h"
#include "util/format.h"

namespace tf::ui {
namespace {

struct HalfState {
    // The initial value is that of SFTP in kProtocols.
    std::uint8_t protocol = 1;
    int clicks = 0;
};

void half(const char* id, Theme theme, ImVec2 pos, ImVec2 size, HalfState& st) {
    const bool dark = theme == Theme::Dark;
    const ThemePalette p = theme_palette(dark);
    const ImGuiStyle& ts = theme_style(theme);
    // The theme's own colours for what ImGui draws itself (separators, outlines, text).
    for (int c : {ImGuiCol_Text, ImGuiCol_TextDisabled, ImGuiCol_Border, ImGuiCol_Separator, ImGuiCol_PopupBg})
        ImGui::PushStyleColor(c, ts.Colors[c]);
    // Begin uses the background, rounding and border of its window, so these are pushed before it;
    // without rounding and border the two halves meet with no gap.
    ImGui::PushStyleColor(ImGuiCol_WindowBg, p[kSlotPanelBg].vec4());
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::SetNextWindowPos(pos);
    ImGui::SetNextWindowSize(size);
    ImGui::Begin(id, nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    ProbeScope scope(dark ? "gallery/dark" : "gallery/light");

    dialog_header(p, "info", p[kSlotAccent], dark ? "Gallery - dark" : "Gallery - light");

    section_title(p[kSlotWeak], "Boutons");
    toolbar_icon_button(p[kSlotClear], p[kSlotText], "git-compare-arrows", "Compare");
    ImGui::SameLine();
    toolbar_divider(p);
    ImGui::SameLine();
    toolbar_icon_button(p[kSlotClear], p[kSlotText], "sun-moon", "Theme");
    ImGui::SameLine();
    if (lucide_icon_image("pause", p[kSlotWeak]).clicked) ++st.clicks;
    icon_text_button(p[kSlotAccent], p[kSlotOnAccent], "plug", "Connect");
    ImGui::SameLine();
    icon_text_button(p[kSlotClear], p[kSlotText], {}, "Cancel");
    ImGui::SameLine();
    delete_confirm_button(p[kSlotDanger], "Delete");

    section_title(p[kSlotWeak], "Menu");
    menu_item_row(p, "copy", "Copy", "Ctrl+C");
    menu_item_row(p, "scissors", "Cut", "Ctrl+X");
    menu_item_row(p, "pencil", "Rename", "F2");
    menu_item_row(p, "info", "Properties", std::nullopt);

    section_title(p[kSlotWeak], "Favoris");
    sidebar_item(p, "house", "Home", true);
    sidebar_item(p, "folder", "Documents", false);
    sidebar_item(p, "hard-drive", "/mnt/data", false);

    section_title(p[kSlotWeak], "Commandes et choix");
    command_box(p, "Search or command");
    static constexpr SegmentOption kProtocols[] = {{0, "FTP"}, {1, "SFTP"}, {2, "WebDAV"}};
    bool changed = false;
    segmented_choice(kProtocols, st.protocol, p, changed);
    status_badge("lock", "Read only", p[kSlotWarning], p[kSlotWarning].with_alpha(40));
    ImGui::SameLine();
    status_badge("filter", "12 / 40", p[kSlotAccent], p[kSlotAccentFill]);
    ImGui::SameLine();
    status_badge({}, "waiting", p[kSlotWeak], p[kSlotWeak].with_alpha(30));
    coloured_text_label(p[kSlotDanger], "Access denied");
    // 1536 is 1.5 x 1024, 5368709120 is 5 x 1024^3 and 3725 seconds are 1 h 2 min 5 s, which makes
    // the printed texts easy to check by hand.
    coloured_text_label(p[kSlotSuccess], format_byte_size(1536) + "  " + format_byte_size(5368709120ULL) + "  " +
                                             format_duration(3725.0) + "  " +
                                             format_local_datetime_ticks(133'548'000'000'000'000LL));

    section_title(p[kSlotWeak], "Icones");
    const float avail = ImGui::GetContentRegionAvail().x;
    float x = 0;
    for (std::size_t i = 0; i < lucide::kIconCount; ++i) {
        // x is the width used so far on the row. With 100 available and a step of 24, four icons
        // take 96; for the fifth, 96 + 24 passes 100, so SameLine is left out, ImGui starts a new
        // row and x restarts at 0.
        const float step = px(16.0f) + ImGui::GetStyle().ItemSpacing.x;
        if (i > 0 && x + step <= avail) ImGui::SameLine();
        else if (i > 0) x = 0;
        x += step;
        lucide_icon(IconName::named(lucide::kIconNames[i]), 16.0f, i % 11 == 0 ? p[kSlotAccent] : p[kSlotText]).show();
    }
    // The two sizes of one icon.
    probe_next_name("folder_14");
    lucide_icon("folder", 14.0f, p[kSlotText]).show();
    ImGui::SameLine();
    probe_next_name("folder_61.6");
    lucide_icon("folder", 61.6f, p[kSlotAccent]).show();

    ImGui::End();
    ImGui::PopStyleVar(2);
    // Five colours from the loop plus WindowBg. The count must follow a change to the pushes, or
    // this theme leaks into the other half.
    ImGui::PopStyleColor(6);
}

}  // namespace

bool test_gallery_requested() {
    const char* v = std::getenv("TARNWICKFILER_TEST_GALLERY");
    // Only emptiness is tested, so a value of 0 turns the gallery on as well.
    return v != nullptr && *v != '\0';
}

void draw_test_gallery() {
    static HalfState dark_state, light_state;
    const ImVec2 d = ImGui::GetIO().DisplaySize;
    // Rounded down so that the right window starts on a whole pixel; it takes the rest, so a width
    // of 1281 gives 640 and 641.
    const float w = std::floor(d.x * 0.5f);
    half("##gallery_dark", Theme::Dark, ImVec2(0, 0), ImVec2(w, d.y), dark_state);
    half("##gallery_light", Theme::Light, ImVec2(w, 0), ImVec2(d.x - w, d.y), light_state);
}

}  // namespace tf::ui
