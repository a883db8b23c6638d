/*
 * Lays out the row of buttons at the top of the window and carries out their clicks immediately.
 * One placer fills the row from the left with the icon and the compare button, the other from the
 * right with everything else, so the right part appears on screen in the reverse of the code's
 * order. Settings held in the configuration are saved by the click that changes them. The
 * application icon is decoded once per texture generation and kept in static variables between
 * frames.
 */
#include "shell/top_bar.h"

#include <imgui.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/actions/compare_actions.h"
#include "app/app.h"
#include "app/config_write.h"
#include "resources/embedded.h"
#include "shell/palette.h"
#include "shell/shell_commands.h"
#include "ui/draw.h"
#include "ui/icons.h"
#include "ui/row_layout.h"
#include "ui/style.h"
#include "ui/texture.h"
#include "ui/ui_probe.h"
#include "ui/widgets.h"
#include "util/lang.h"

namespace tf {
namespace {

using ui::px;

// Edge length of the texture, and also the smallest width and height accepted for the embedded
// picture.
constexpr int kAppIconPixels = 32;

// The application icon as a 32 x 32 texture, made once per texture factory from the
// embedded picture (averaged down, alpha-weighted, so the edges keep their colour).
ImTextureID app_icon_texture() {
    static ImTextureID texture = nullptr;
    static std::uint64_t generation = ~std::uint64_t{0};
    static bool failed = false;
    // Also returns a null kept from a failed attempt, so a failure isn't repeated on every frame.
    if (generation == ui::texture_generation()) return texture;
    // Recorded before any work is done, so the early returns below count as this generation's
    // attempt too.
    generation = ui::texture_generation();
    texture = nullptr;
    // A failure is final, since the embedded picture doesn't change and decoding it again would
    // end the same way.
    if (failed) return nullptr;
    const auto png = tf_res::app_icon_png();
    int w = 0, h = 0, channels = 0;
    // The final 4 asks for RGBA output whatever channels the picture has, which the pixel
    // arithmetic below depends on. The buffer belongs to stb_image and is given back with
    // stbi_image_free.
    unsigned char* rgba = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels, 4);
    // With fewer than 32 source pixels in a direction, some target pixels would cover none at all
    // and the count n below would be zero.
    if (rgba == nullptr || w < kAppIconPixels || h < kAppIconPixels) {
        if (rgba != nullptr) stbi_image_free(rgba);
        failed = true;
        return nullptr;
    }
    // The vector starts filled with zeros, which is what fully transparent pixels keep as their
    // colour.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(kAppIconPixels) * kAppIconPixels * 4);
    for (int y = 0; y < kAppIconPixels; ++y) {
        for (int x = 0; x < kAppIconPixels; ++x) {
            // The bounds are rounded down so that neighbouring blocks meet without a gap or
            // overlap. For a width of 100, pixel 0 covers 0 to 3, pixel 1 covers 3 to 6 and pixel
            // 31 covers 96 to 100, each end excluded.
            const int x0 = x * w / kAppIconPixels, x1 = (x + 1) * w / kAppIconPixels;
            const int y0 = y * h / kAppIconPixels, y1 = (y + 1) * h / kAppIconPixels;
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = y0; sy < y1; ++sy) {
                for (int sx = x0; sx < x1; ++sx) {
                    const unsigned char* p = rgba + (static_cast<std::size_t>(sy) * w + sx) * 4;
                    const double alpha = p[3];
                    // Weighting by alpha keeps transparent pixels from darkening the colour. One
                    // opaque red and one transparent black pixel give r = 255 * 255 and a = 255,
                    // so red stays 255, while a plain average would halve it.
                    r += p[0] * alpha, g += p[1] * alpha, b += p[2] * alpha, a += alpha;
                }
            }
            // Alpha is averaged over all pixels of the block, unlike the colours, which are
            // divided by the sum of alpha. The two pixels above give 255 / 2 = 127.5, stored as
            // 128.
            const double n = static_cast<double>((x1 - x0) * (y1 - y0));
            std::uint8_t* q = out.data() + (static_cast<std::size_t>(y) * kAppIconPixels + x) * 4;
            // Avoids dividing by zero for a fully transparent block.
            if (a > 0) {
                // The cast cuts off the fraction, so adding 0.5 first rounds to the nearest value.
                q[0] = static_cast<std::uint8_t>(std::clamp(r / a + 0.5, 0.0, 255.0));
                q[1] = static_cast<std::uint8_t>(std::clamp(g / a + 0.5, 0.0, 255.0));
                q[2] = static_cast<std::uint8_t>(std::clamp(b / a + 0.5, 0.0, 255.0));
            }
            q[3] = static_cast<std::uint8_t>(std::clamp(a / n + 0.5, 0.0, 255.0));
        }
    }
    stbi_image_free(rgba);
    texture = ui::texture_factory().create_rgba(kAppIconPixels, kAppIconPixels, out, "app_icon");
    return texture;
}

// An icon-only toolbar button (16 points, radius 4, at least 24 high) placed in `row`; a
// toggle shows its state by its colours. True when clicked.
bool bar_button(RowPlacer& row, const ui::ThemePalette& palette, ui::IconName icon, std::string_view tooltip,
                std::optional<bool> toggled_on = std::nullopt) {
    // A button without a state looks like a toggle that is off, but it reports no selected state
    // to the probe.
    const bool on = toggled_on.value_or(false);
    row.place(ui::toolbar_icon_button_size(icon, {}));
    const ui::Response r = ui::toolbar_icon_button(on ? palette[ui::kSlotAccentFill] : palette[ui::kSlotClear],
                                                   on ? palette[ui::kSlotAccent] : palette[ui::kSlotText], icon, {});
    // Has to come straight after the button, while that is still the last probed item.
    if (toggled_on)
        if (ui::ProbeItem* it = ui::probe_last_item()) it->selected = on;
    ui::item_tooltip(tooltip);
    return r.clicked;
}

// Saves even if the mode was already active. Clicking the lit button leaves the mode as it is,
// since these buttons select and don't toggle.
void set_view_mode(App& app, ViewMode mode) {
    app.config.view_mode = mode;
    save_config_unreported(app.config, app.config_save);
}

}  // namespace

void top_bar(const ui::ThemePalette& palette, App& app) {
    const RowBand band = take_row(ImGui::GetContentRegionAvail().y);
    const float gap = px(2.0f);

    // Left part: the application icon, a divider, the compare button.
    RowPlacer left(RowPlacer::From::Left, band.left, band.top, band.height, gap);
    {
        const ImVec2 size = px(ImVec2(18.0f, 18.0f));
        const ImVec2 at = left.place(size);
        // Without a texture an empty item of the same size takes its place, so the layout stays
        // the same.
        if (ImTextureID tex = app_icon_texture()) ImGui::Image(tex, size);
        else ImGui::Dummy(size);
        if (ui::ProbeItem* it = ui::probe_add("image:app_icon", at, ImVec2(at.x + size.x, at.y + size.y)))
            it->size = 18.0f;
    }
    place_divider(left, palette);
    {
        left.place(ui::toolbar_icon_button_size("git-compare-arrows", {}));
        if (ui::toolbar_icon_button(palette[ui::kSlotClear], palette[ui::kSlotText], "git-compare-arrows", {}).clicked)
            open_compare_sync(app);
        ui::probe_set_tooltip(
            tr("Comparer/synchroniser les panneaux (Ctrl+Maj+S)", "Compare/sync the panes (Ctrl+Shift+S)"));
    }

    // Right part, placed from the right edge inwards; each click acts at once.
    RowPlacer right(RowPlacer::From::Right, band.right, band.top, band.height, gap);
    ImGui::PushID("top_bar");
    if (bar_button(right, palette, "circle-help", tr("Aide (F1)", "Help (F1)"))) open_shortcuts_help(app);

    // Read once, so the icon shown and the theme switched to agree. The icon stands for the
    // current theme: a sun while it is light.
    const bool light = app.config.theme == Theme::Light;
    const std::string_view theme_tip = tr("Changer de theme", "Switch theme");
    if (light ? bar_button(right, palette, "sun", theme_tip) : bar_button(right, palette, "moon", theme_tip)) {
        app.config.theme = light ? Theme::Dark : Theme::Light;
        // Changing the setting alone doesn't restyle the interface, so the style is applied again
        // with the font size and scale unchanged.
        apply_style(app.config.theme, app.config.font_size, app.config.scale);
        save_config_unreported(app.config, app.config_save);
    }

    {
        // Shows the language in use, not the one a click switches to.
        const std::string_view code = ui_is_english() ? "EN" : "FR";
        right.place(ui::toolbar_icon_button_size("languages", code));
        const ui::Response r =
            ui::toolbar_icon_button(palette[ui::kSlotClear], palette[ui::kSlotText], "languages", code);
        ui::item_tooltip(tr("Changer de langue (Francais/English)", "Switch language (French/English)"));
        if (r.clicked) {
            app.config.lang = ui_is_english() ? Lang::Fr : Lang::En;
            const auto flag = static_cast<std::uint8_t>(app.config.lang);
            // The configuration holds the value that is saved, and this flag the one for the
            // running interface, so both are set.
            ui_language_flag.store(flag);
            save_config_unreported(app.config, app.config_save);
        }
    }

    if (bar_button(right, palette, "panel-left",
                   tr("Afficher/masquer la barre laterale (F9)", "Show/hide the sidebar (F9)"), app.sidebar_visible))
        app.sidebar_visible = !app.sidebar_visible;
    // The three view buttons work as one choice: each compares the current mode with its own, so
    // no two are lit together.
    if (bar_button(right, palette, "grid-2x2",
                   tr("Vue grandes icones (apercu des images)", "Large icons view (image preview)"),
                   app.config.view_mode == ViewMode::LargeIcons))
        set_view_mode(app, ViewMode::LargeIcons);
    if (bar_button(right, palette, "layout-grid", tr("Vue icones", "Icons view"),
                   app.config.view_mode == ViewMode::Icons))
        set_view_mode(app, ViewMode::Icons);
    if (bar_button(right, palette, "list", tr("Vue liste", "List view"), app.config.view_mode == ViewMode::List))
        set_view_mode(app, ViewMode::List);
    if (bar_button(right, palette, "eye-off",
                   tr("Afficher/masquer les fichiers caches (Ctrl+H)", "Show/hide hidden files (Ctrl+H)"),
                   app.config.show_hidden))
        toggle_show_hidden(app);
    if (bar_button(right, palette, "shield-check",
                   tr("Verifier apres copie : relit la destination et compare son empreinte SHA-256 a la source "
                      "(~40% de temps en plus)",
                      "Verify after copy: re-reads the destination and compares its SHA-256 hash to the source "
                      "(~40% more time)"),
                   app.config.verify_after_copy)) {
        app.config.verify_after_copy = !app.config.verify_after_copy;
        save_config_unreported(app.config, app.config_save);
    }

    {
        const std::string_view text = tr("Rechercher ou commande", "Search or command");
        // Placed last from the right, so the command box ends up as the leftmost item of this
        // group.
        right.place(ui::command_box_size(text));
        const ui::Response r = ui::command_box(palette, text);
        ui::item_tooltip(tr("Palette de commandes (Ctrl+K)", "Command palette (Ctrl+K)"));
        if (r.clicked) open_command_palette(app);
    }
    // Matches the PushID made before the first button on the right.
    ImGui::PopID();
    end_row(band);
}

}  // namespace tf
