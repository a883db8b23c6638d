#include "shell/function_key_bar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/app.h"
#include "app/drive_list.h"
#include "shell/status_line.h"
#include "ui/draw.h"
#include "ui/icons.h"
#include "ui/item.h"
#include "ui/row_layout.h"
#include "ui/ui_probe.h"
#include "ui/widgets.h"
#include "util/format.h"
#include "util/lang.h"
#include "util/path_compare.h"

namespace tf {
namespace {

using ui::px;

struct LegendEntry {
    std::string_view key, fr, en;
};
constexpr std::array<LegendEntry, 7> kLegend = {{
    {"F3", "Apercu", "Preview"},
    {"F5", "Copier", "Copy"},
    {"F6", "Deplacer", "Move"},
    {"F7", "Dossier", "Folder"},
    {"F8", "Corbeille", "Recycle bin"},
    {"Alt F7", "Rechercher", "Search"},
    {"Ctrl M", "Renommer par lot", "Batch rename"},
}};

ui::Font mono11() { return ui::Font::family(FontFamily::MonoMedium, 11.0f); }

// The size of a legend entry: margins 7, 7, 1, 1 around the key and the word, 5 points apart.
ImVec2 legend_entry_size(const LegendEntry& e) {
    const ui::Font font = mono11();
    const ImVec2 ks = font.measure(e.key), ws = font.measure(tr(e.fr, e.en));
    return ImVec2(std::ceil(px(7.0f) + ks.x + px(5.0f) + ws.x + px(7.0f)),
                  std::ceil(px(1.0f) + std::max(ks.y, ws.y) + px(1.0f)));
}

// One legend entry: a frame (nothing painted) around the key in the accent colour and the
// word in the weak colour. Text only.
void legend_entry(RowPlacer& row, const ui::ThemePalette& palette, const LegendEntry& e) {
    const ui::Font font = mono11();
    const std::string_view word = tr(e.fr, e.en);
    const ImVec2 ks = font.measure(e.key), ws = font.measure(word);
    const ImVec2 size = legend_entry_size(e);
    const ImVec2 min = row.place(size);
    ui::item_size(size, 0.0f);
    ui::item_add(min, ImVec2(min.x + size.x, min.y + size.y), 0);
    ui::ProbeItem* it = ui::probe_add(fmt::format("legend:{}", e.key), min, ImVec2(min.x + size.x, min.y + size.y));
    if (it != nullptr) it->text = std::string(word);
    ui::ProbeScope scope(it);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float inner_h = size.y - px(2.0f);
    const float x = min.x + px(7.0f);
    ui::draw_text(dl, font, ImVec2(x, std::floor(min.y + px(1.0f) + (inner_h - ks.y) * 0.5f)), palette[ui::kSlotAccent],
                  e.key, "key");
    ui::draw_text(dl, font, ImVec2(x + ks.x + px(5.0f), std::floor(min.y + px(1.0f) + (inner_h - ws.y) * 0.5f)),
                  palette[ui::kSlotWeak], word, "word");
}

// A text of the right-hand group placed in `row`.
void row_text(RowPlacer& row, const ui::Font& font, ui::Rgba colour, std::string_view text, std::string_view probe) {
    row.place(font.measure(text));
    ui::label(text, colour, font, probe);
}

ImVec2 zoom_icon_size() {
    ui::ButtonFrame look;
    look.framed = false;
    look.min_size = px(ImVec2(20.0f, 20.0f));
    return ui::button_frame_size(px(ImVec2(13.0f, 13.0f)), look);
}

// A zoom icon button, drawn disabled when it cannot zoom further. True when clicked.
bool zoom_icon(RowPlacer& row, const ui::ThemePalette& palette, ui::IconName icon, bool enabled,
               std::string_view tooltip) {
    row.place(zoom_icon_size());
    if (!enabled) ImGui::BeginDisabled();
    const bool clicked = ui::lucide_icon_image(icon, palette[ui::kSlotWeak]).clicked;
    if (!enabled) ImGui::EndDisabled();
    ui::item_tooltip(tooltip);
    return enabled && clicked;
}

// The scale as a percentage, a frameless button at least 44 x 20. True when clicked.
bool zoom_percent_button(RowPlacer& row, const ui::ThemePalette& palette, float scale) {
    const ui::Font font = mono11();
    const std::string text = zoom_percent_text(scale);
    const ImVec2 ts = font.measure(text);
    ui::ButtonFrame look;
    look.framed = false;
    look.min_size = px(ImVec2(44.0f, 20.0f));
    row.place(ui::button_frame_size(ts, look));
    ImVec2 at;
    const ui::Response r = ui::button_frame(ImGui::GetID("zoom_percent"), ts, look, &at);
    ui::ProbeItem* it = ui::probe_add("button:zoom_percent", r.min, r.max);
    if (it != nullptr) {
        it->text = text;
        it->font = font.name;
        it->size = 11.0f;
        it->color = palette[ui::kSlotWeak];
    }
    {
        ui::ProbeScope scope(it);
        ui::draw_text(ImGui::GetWindowDrawList(), font, at, palette[ui::kSlotWeak], text);
    }
    ui::item_tooltip(zoom_reset_tooltip());
    return r.clicked;
}

}  // namespace

TabFigures tab_figures(const Tab& tab) {
    TabFigures f;
    // Drawn every frame: the selected paths by the hash of their components, so that a row
    // costs a hash and a comparison rather than a walk down the ordered set of paths.
    using Hashed = std::pair<std::size_t, const std::filesystem::path*>;
    std::vector<Hashed> selected;
    selected.reserve(tab.selection.size());
    for (const auto& p : tab.selection) selected.emplace_back(path_hash(path_utf8(p)), &p);
    const auto by_hash = [](const Hashed& a, const Hashed& b) { return a.first < b.first; };
    std::sort(selected.begin(), selected.end(), by_hash);
    auto is_selected = [&](std::string_view path) {
        const auto [first, last] =
            std::equal_range(selected.begin(), selected.end(), Hashed{path_hash(path), nullptr}, by_hash);
        return std::any_of(first, last,
                           [&](const Hashed& s) { return compare_paths(path, path_utf8(*s.second)) == 0; });
    };
    std::string buf;
    for (const RowView e : tab.entries) {
        if (e.is_parent) continue;
        ++f.total;
        if (!e.is_dir) f.files_size += e.size;
        if (!selected.empty() && is_selected(e.path_bytes(buf))) {
            ++f.selected;
            f.selected_size += e.size;
        }
    }
    return f;
}

std::string tab_summary_text(const Tab& tab) {
    const TabFigures f = tab_figures(tab);
    if (f.selected > 0)
        return fmt::format(fmt::runtime(tr("{} / {} selectionnes - {}", "{} / {} selected - {}")), f.selected, f.total,
                           format_byte_size(f.selected_size));
    return fmt::format(fmt::runtime(tr("{} element(s) - {}", "{} item(s) - {}")), f.total,
                       format_byte_size(f.files_size));
}

void function_key_bar(const App& app, const ui::ThemePalette& palette, std::optional<ZoomDirection>& zoom) {
    const RowBand band = take_row(std::max(ImGui::GetContentRegionAvail().y, ui::interact_height()));
    ImGui::PushID("function_key_bar");

    // The right-hand group first, from the right edge inwards; the legend takes what it leaves.
    RowPlacer right(RowPlacer::From::Right, band.right, band.top, band.height, px(8.0f));
    {
        // The zoom controls touch: a placer of their own, then the group goes on left of them.
        const float scale = app.config.scale;
        RowPlacer zoom_row(RowPlacer::From::Right, right.edge(), band.top, band.height, 0.0f);
        ui::ProbeScope scope("zoom");
        if (zoom_icon(zoom_row, palette, "zoom-in", zoom_in_enabled(scale), zoom_in_tooltip()))
            zoom = ZoomDirection::In;
        if (zoom_percent_button(zoom_row, palette, scale)) zoom = ZoomDirection::Reset;
        if (zoom_icon(zoom_row, palette, "zoom-out", zoom_out_enabled(scale), zoom_out_tooltip()))
            zoom = ZoomDirection::Out;
        right.skip(right.edge() - zoom_row.edge());
    }
    place_divider(right, palette);
    row_text(right, mono11(), palette[ui::kSlotWeak], kVersionText, "version");
    if (const auto free_space = active_free_space_text(app)) {
        place_divider(right, palette);
        row_text(right, mono11(), palette[ui::kSlotWeak], *free_space, "free_space");
    }
    const Tab& tab = active_tab(app.panes[static_cast<std::size_t>(side_index(app.active_side))]);
    const std::string summary = tab_summary_text(tab);
    const auto status = visible_status_text(app);
    // The status text goes left of the summary; where the bar has no room for both, the
    // status takes the summary's place.
    const ui::Font body = ui::Font::body();
    const float gap = px(8.0f);
    const bool with_summary = !status || right.fits(divider_width() + gap + body.measure(summary).x + gap +
                                                        divider_width() + gap + body.measure(*status).x,
                                                    band.left);
    place_divider(right, palette);
    if (with_summary) row_text(right, body, palette[ui::kSlotText], summary, "summary");
    if (status) {
        if (with_summary) place_divider(right, palette);
        row_text(right, body, palette[ui::kSlotWeak], *status, "status");
    }

    // The legend from the left, as many entries as fit before the right-hand group.
    const float legend_limit = right.edge() - gap;
    RowPlacer left(RowPlacer::From::Left, band.left, band.top, band.height, px(4.0f));
    for (const LegendEntry& e : kLegend) {
        if (!left.fits(legend_entry_size(e).x, legend_limit)) break;
        legend_entry(left, palette, e);
    }
    ImGui::PopID();
    end_row(band);
}

}  // namespace tf
