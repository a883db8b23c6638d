// The disk-usage window: drawn every frame from `App.disk_usage`; its buttons, links, rows
// and treemap cells only record requests, applied by the UI step after the window.
#include "disk_usage/disk_usage_window.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <string>

#include "app/actions/disk_usage_actions.h"
#include "app/app.h"
#include "disk_usage/disk_usage_scan.h"
#include "disk_usage/treemap.h"
#include "ui/draw.h"
#include "ui/file_icon.h"
#include "ui/icons.h"
#include "ui/palette.h"
#include "ui/ui_probe.h"
#include "ui/widgets.h"
#include "util/format.h"
#include "util/lang.h"
#include "util/lossy_utf8.h"
#include "util/path_utf8.h"

namespace tf {
namespace {

constexpr ui::Rgba kAreaFill = ui::Rgba::rgb(11, 12, 14);
// Partly transparent black, so the leaf colours under a folder's outline still show through.
constexpr ui::Rgba kCellOutline{0, 0, 0, 180};

// The fill under texts, the list's and the centred message's: the dark area fill, on
// which the dark theme's texts read; the light theme's texts are dark and stand on the
// light pane background instead.
ui::Rgba text_area_fill(const ui::ThemePalette& palette) { return palette.dark ? kAreaFill : palette[ui::kSlotPaneBg]; }

ui::Rgba rgba(TreemapColour c) { return ui::Rgba::rgb(c.r, c.g, c.b); }

ui::Font mono(float points) { return ui::Font::family(FontFamily::MonoMedium, points); }
ui::Font text_font(float points) { return ui::Font::family(FontFamily::Proportional, points); }

// A filled panel over the rectangle with a centred muted message.
void centred_message(ImVec2 min, ImVec2 size, std::string_view text, const ui::ThemePalette& palette) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 max(min.x + size.x, min.y + size.y);
    const ui::Rgba fill = text_area_fill(palette);
    dl->AddRectFilled(min, max, ui::col(fill), ui::px(3.0f));
    // The probe may give no item, so its pointer is tested before the colour is recorded; the same
    // holds for the other probe items below.
    if (ui::ProbeItem* it = ui::probe_add("message_area", min, max)) it->color = fill;
    const ui::Font font = text_font(13.0f);
    const ImVec2 ts = font.measure(text);
    // Half of the space left over on each axis goes before the text, which centres it: a text 100
    // wide in an area of 300 starts 100 from the left.
    ui::draw_text(dl, font, ImVec2(min.x + (size.x - ts.x) * 0.5f, min.y + (size.y - ts.y) * 0.5f),
                  palette[ui::kSlotWeak], text, "message");
    // Drawing through the draw list does not move the ImGui cursor; the Dummy reserves the area in
    // the layout.
    ImGui::Dummy(size);
}

// Shows one of three states: a running scan with its counters and Cancel, an error, or the totals
// of a finished tree. A running scan returns early, so Rescan is offered only when none runs, and
// an error hides the totals even if a tree is present.
void status_row(const DiskUsageState& s, DiskUsageRequests& req, const ui::ThemePalette& palette) {
    const ui::Rgba strong = palette[ui::kSlotText];
    if (s.scanning) {
        ui::spinner(7.0f, palette[ui::kSlotAccent]);
        ImGui::SameLine(0, ui::px(8.0f));
        // The format text is picked by language at run time, so it needs fmt::runtime; both
        // languages must keep the same placeholders in the same order.
        ui::label(fmt::format(fmt::runtime(tr("Analyse en cours... {} fichier(s), {}", "Scanning... {} file(s), {}")),
                              s.files, format_byte_size(s.bytes)),
                  strong, ui::Font::body(), "status");
        ImGui::SameLine(0, ui::px(12.0f));
        if (ui::icon_text_button(ui::Rgba::transparent(), strong, std::nullopt, tr("Annuler", "Cancel")).clicked)
            req.cancel = true;
        return;
    }
    if (s.error) {
        ui::label(*s.error, palette[ui::kSlotDanger], ui::Font::body(), "status");
        ImGui::SameLine(0, ui::px(12.0f));
    } else if (s.tree) {
        ui::label(fmt::format(fmt::runtime(tr("{} utilises sur le disque - {} element(s) analyse(s)",
                                              "{} used on disk - {} item(s) scanned")),
                              format_byte_size(s.tree->root_node().size), s.tree->node_count()),
                  strong, ui::Font::body(), "status");
        // Called only after a label was drawn, to put the button beside it; with neither error nor
        // tree the button starts the line itself.
        ImGui::SameLine(0, ui::px(12.0f));
    }
    if (ui::icon_text_button(ui::Rgba::transparent(), strong, std::nullopt, tr("Reanalyser", "Rescan")).clicked)
        req.rescan = true;
}

// Draws the root and then one name per index of zoom. For zoom {2, 0} that is three names: the
// first two are links, the last is plain text because it is the folder shown. The indices must
// exist in this tree, since each step goes straight to the child's position.
void breadcrumb(const DiskTree& tree, const std::vector<std::uint32_t>& zoom, DiskUsageRequests& req,
                const ui::ThemePalette& palette) {
    const ui::Font font = ui::Font::body();
    std::uint32_t at = tree.root;
    for (std::size_t k = 0; k <= zoom.size(); ++k) {
        if (k > 0) {
            ImGui::SameLine(0, ui::px(4.0f));
            ui::label(">", palette[ui::kSlotWeak], font, "crumb_separator");
            ImGui::SameLine(0, ui::px(4.0f));
            // Index k - 1 leads from the node of the previous crumb to this one, so at has to be
            // carried along from turn to turn.
            at = tree.nodes[at].first_child + zoom[k - 1];
        }
        const std::string name = disk_node_display_name(tree, at);
        const std::string probe = fmt::format("crumb:{}", k);
        if (k == zoom.size()) {
            ui::label(name, palette[ui::kSlotText], font, probe);
            break;
        }
        const ImVec2 pos = ImGui::GetCursorScreenPos();
        const ImVec2 ts = font.measure(name);
        // All links use the same "crumb" label; the pushed number keeps their ids apart.
        ImGui::PushID(static_cast<int>(k));
        const ui::Response r = ui::button_in(ImGui::GetID("crumb"), pos, ImVec2(pos.x + ts.x, pos.y + ts.y),
                                             ui::ButtonFrame{.framed = false});
        ImGui::PopID();
        const ui::Rgba link = palette[ui::kSlotAccent];
        ImDrawList* dl = ImGui::GetWindowDrawList();
        ui::draw_text(dl, font, pos, link, name, probe);
        if (r.hovered) dl->AddLine(ImVec2(pos.x, pos.y + ts.y), ImVec2(pos.x + ts.x, pos.y + ts.y), ui::col(link));
        // The link was placed at fixed coordinates, so its size is given to the layout here for
        // the next SameLine to follow.
        ImGui::Dummy(ts);
        // Crumb k keeps the first k indices. The root's crumb gives an empty list, which is still
        // a request, unlike an unset zoom_path.
        if (r.clicked) req.zoom_path = std::vector<std::uint32_t>(zoom.begin(), zoom.begin() + static_cast<long>(k));
    }
}

// One row of the list panel.
void list_row(const DiskTree& tree, const DiskNode& shown, std::uint32_t i, const std::vector<std::uint32_t>& zoom,
              DiskUsageRequests& req, const ui::ThemePalette& palette) {
    // i is the position among the shown folder's children, largest first, and must be below its
    // child_count.
    const DiskNode& child = tree.nodes[shown.first_child + i];
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float width = ImGui::GetContentRegionAvail().x;
    const float h = ui::px(24.0f);
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + width, min.y + h);
    // The position serves as id, so every row can use the label "row" within the list.
    ImGui::PushID(static_cast<int>(i));
    const ui::Response r = ui::click_target(ImGui::GetID("row"), min, max, false);
    ImGui::PopID();
    ui::ProbeScope scope(fmt::format("row:{}", i));
    if (r.hovered) {
        dl->AddRectFilled(min, max, ui::col(palette[ui::kSlotSelectedRow]));
        if (ui::ProbeItem* it = ui::probe_add("hover", min, max)) it->color = palette[ui::kSlotSelectedRow];
    }

    ui::Rgba icon_colour = rgba(kTreemapNoExtensionColour);
    lucide::IconName icon("file-text");
    // Folders get no extension even if their name has a full stop, so "photos.old" keeps the
    // folder icon.
    const auto ext = child.is_dir ? std::nullopt : name_extension(tree.raw_name(child));
    if (child.is_dir) {
        icon = lucide::IconName("folder");
        icon_colour = palette[ui::kSlotWarning];
    } else if (ext && !ext->empty()) {
        icon = file_icon_name(false, false, *ext);
        icon_colour = rgba(extension_colour(*ext));
    }
    const float pad = ui::px(6.0f), gap = ui::px(5.0f);
    const ui::IconImage img = ui::lucide_icon(icon, 13.0f, icon_colour);
    const float mid = min.y + h * 0.5f;
    const ImVec2 icon_pos(min.x + pad, mid - img.size_px * 0.5f);
    img.draw(dl, icon_pos);
    ui::probe_add("target", min, max);
    if (ui::ProbeItem* it =
            ui::probe_add("icon", icon_pos, ImVec2(icon_pos.x + img.size_px, icon_pos.y + img.size_px))) {
        it->icon = std::string(icon.name());
        it->tint = icon_colour;
    }

    // From the right edge leftwards: size, bar, percentage.
    const float share = shown.size == 0 ? 0.0f : static_cast<float>(child.size) / static_cast<float>(shown.size);
    const std::string size_text = format_byte_size(child.size);
    const std::string percent = fmt::format("{:.1f}%", share * 100.0f);
    const ui::Font size_font = mono(11.0f), pct_font = mono(10.5f);
    // x marks the left edge of what has been placed so far. The size text comes first because its
    // width varies, and each later part is set off from x.
    float x = max.x - pad - size_font.measure(size_text).x;
    ui::draw_text(dl, size_font, ImVec2(x, mid - size_font.measure(size_text).y * 0.5f), palette[ui::kSlotText],
                  size_text, "size");
    // A gap of 6 and the full bar width of 44 are taken off even when the bar is short, so the
    // percentage does not shift with the share.
    x -= ui::px(6.0f) + ui::px(44.0f);
    const ImVec2 bar_min(x, mid - ui::px(4.0f)), bar_max(x + ui::px(44.0f), mid + ui::px(4.0f));
    // A share of 0.25 fills 11 of the 44 units.
    const float fill_w = ui::px(44.0f) * std::clamp(share, 0.0f, 1.0f);
    if (fill_w > 0)
        dl->AddRectFilled(bar_min, ImVec2(bar_min.x + fill_w, bar_max.y), ui::col(icon_colour), ui::px(1.0f));
    if (ui::ProbeItem* it = ui::probe_add("bar", bar_min, ImVec2(bar_min.x + fill_w, bar_max.y)))
        it->color = icon_colour;
    x -= ui::px(6.0f) + pct_font.measure(percent).x;
    ui::draw_text(dl, pct_font, ImVec2(x, mid - pct_font.measure(percent).y * 0.5f), palette[ui::kSlotWeak], percent,
                  "percent");

    const float name_x = min.x + pad + img.size_px + gap;
    const ui::Font name_font = text_font(12.0f);
    const std::string name = disk_node_display_name(tree, shown.first_child + i);
    // The name gets what is left between the icon and the percentage, and a longer one is cut off
    // there. The max keeps the rectangle from turning inside out when the row is too narrow.
    dl->PushClipRect(ImVec2(name_x, min.y), ImVec2(std::max(name_x, x - gap), max.y), true);
    ui::draw_text(dl, name_font, ImVec2(name_x, mid - name_font.measure(name).y * 0.5f), palette[ui::kSlotText], name,
                  "name");
    dl->PopClipRect();
    // Reserves exactly the row's height, which must stay equal to the height given to the clipper
    // in list_panel.
    ImGui::Dummy(ImVec2(width, h));
    // Only folders can be opened. The request holds the whole path from the root, so this row's
    // index is added to a copy of the current one.
    if (r.clicked && child.is_dir) {
        std::vector<std::uint32_t> path = zoom;
        path.push_back(i);
        req.zoom_path = std::move(path);
    }
}

void list_panel(const DiskTree& tree, const DiskNode& shown, const std::vector<std::uint32_t>& zoom, ImVec2 size,
                DiskUsageRequests& req, const ui::ThemePalette& palette) {
    const ui::Rgba fill = text_area_fill(palette);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, fill.vec4());
    // ImGui reads the child's rounding and padding in BeginChild, so these styles have to be
    // pushed before it.
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, ui::px(3.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(ui::px(2.0f), ui::px(2.0f)));
    // Without spacing, rows follow each other at exactly 24 units, the step the clipper reckons
    // with.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::BeginChild("disk_usage_list", size, false, ImGuiWindowFlags_AlwaysUseWindowPadding);
    ui::ProbeScope scope("list");
    if (ui::ProbeItem* it = ui::probe_add("fill", at, ImVec2(at.x + size.x, at.y + size.y))) it->color = fill;
    ImGuiListClipper clipper;
    // Only rows in view are built, so the cost of a frame does not grow with the number of
    // children.
    clipper.Begin(static_cast<int>(shown.child_count), ui::px(24.0f));
    while (clipper.Step())
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
            list_row(tree, shown, static_cast<std::uint32_t>(i), zoom, req, palette);
    // ImGui wants EndChild after every BeginChild, whatever that returned. The pops then match the
    // three style variables and the one colour pushed above.
    ImGui::EndChild();
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor();
}

// Draws the shown folder as nested cells and handles the pointer over them. The whole area is a
// single ImGui item; which cell is meant is found by testing the mouse position against the cell
// rectangles, which are laid out anew in each call.
void treemap_area(const DiskTree& tree, std::uint32_t shown, const std::vector<std::uint32_t>& zoom, ImVec2 size,
                  DiskUsageRequests& req) {
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + size.x, min.y + size.y);
    ImGui::InvisibleButton("disk_usage_treemap", size);
    const bool hovered = ImGui::IsItemHovered();
    // True only in the frame the button goes down, so a held button does not zoom again and again.
    const bool pressed = ImGui::IsItemActivated();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(min, max, ui::col(kAreaFill), ui::px(3.0f));
    ui::ProbeScope scope("treemap");
    if (ui::ProbeItem* it = ui::probe_add("area", min, max)) it->color = kAreaFill;

    std::vector<TreemapCell> cells;
    disk_usage_layout(tree, shown, zoom, TreemapRect{min.x, min.y, max.x, max.y}, cells);
    for (const TreemapCell& c : cells) {
        const DiskNode& n = tree.nodes[c.node];
        // Cells with children are left to the next loop; an empty folder has none and is filled
        // like a file.
        if (n.child_count != 0) continue;
        const ui::Rgba fill = rgba(treemap_leaf_colour(tree, n));
        dl->AddRectFilled(ImVec2(c.rect.min_x, c.rect.min_y), ImVec2(c.rect.max_x, c.rect.max_y), ui::col(fill),
                          ui::px(1.0f));
    }
    // A second pass, so that the folder outlines lie on top of the leaf fills and are not painted
    // over by them. Cells of depth 0 get no outline.
    for (const TreemapCell& c : cells) {
        const DiskNode& n = tree.nodes[c.node];
        if (c.depth == 0 || !n.is_dir || n.child_count == 0) continue;
        dl->AddRect(ImVec2(c.rect.min_x, c.rect.min_y), ImVec2(c.rect.max_x, c.rect.max_y), ui::col(kCellOutline), 0.0f,
                    0, 1.0f);
    }
    if (ui::ProbeItem* it = ui::probe_add("cells", min, max)) it->text = std::to_string(cells.size());

    const ImVec2 mouse = ImGui::GetIO().MousePos;
    // Percentages in the tooltip are of the folder shown, not of the whole scan, as in the list.
    const double shown_size = static_cast<double>(tree.nodes[shown].size);
    if (hovered) {
        // Fills were drawn in list order, so going backwards finds the topmost leaf under the
        // pointer first.
        for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
            const DiskNode& n = tree.nodes[it->node];
            if (n.child_count != 0 || !it->rect.contains(mouse.x, mouse.y)) continue;
            const double share = shown_size == 0 ? 0.0 : static_cast<double>(n.size) / shown_size * 100.0;
            ui::item_tooltip(fmt::format("{}\n{} ({:.1f} %)\n{}", disk_node_display_name(tree, it->node),
                                         format_byte_size(n.size), share,
                                         lossy_utf8(disk_node_path(tree, it->index_path))));
            break;
        }
    }
    if (pressed) {
        for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
            // Files are passed over, so a press on a file's cell opens the last folder in the list
            // whose rectangle contains the pointer.
            if (!tree.nodes[it->node].is_dir || !it->rect.contains(mouse.x, mouse.y)) continue;
            // The cell's path counts from the tree's root, as zoom_path does, so it replaces the
            // current path and is not added to it.
            req.zoom_path = it->index_path;
            break;
        }
    }
}

}  // namespace

// Takes 32 % of the width, kept within 220 and 380, but leaves 200 for the treemap unless that
// would push the list under 150. A width of 900 gives 288, 480 gives 220, 400 gives 200 and 300
// gives 150.
float disk_usage_list_width(float w) {
    return std::min(std::clamp(0.32f * w, 220.0f, 380.0f), std::max(w - 200.0f, 150.0f));
}

// Reads the state without changing it and notes each click in req; the caller applies the notes
// once drawing is over.
void disk_usage_window_body(const DiskUsageState& s, DiskUsageRequests& req) {
    const ui::ThemePalette palette = ui::current_theme_palette();
    const std::string title =
        fmt::format(fmt::runtime(tr("Espace disque - {}", "Disk usage - {}")), path_display(s.root));
    if (ui::dialog_header(palette, lucide::IconName("hard-drive"), palette[ui::kSlotAccent], title)) req.close = true;
    status_row(s, req, palette);
    if (s.tree) breadcrumb(*s.tree, s.zoom_path, req, palette);
    ui::add_space(4.0f);
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // A very small window can leave no room or less than none; the lower limit keeps the sizes
    // positive, which InvisibleButton needs.
    const ImVec2 area(std::max(avail.x, ui::px(10.0f)), std::max(avail.y, ui::px(10.0f)));
    if (!s.tree) {
        // The order of the tests matters: the error is read only when no scan runs and an error is
        // set.
        centred_message(ImGui::GetCursorScreenPos(), area,
                        s.scanning || !s.error ? tr("Analyse en cours...", "Scanning...") : std::string_view(*s.error),
                        palette);
        return;
    }
    const auto shown = disk_node_at(*s.tree, s.zoom_path);
    // Covers an index path that does not fit the tree, an empty folder, and a root that is a
    // single file. After this test shown can be used freely.
    if (!shown || s.tree->nodes[*shown].child_count == 0 || !s.tree->nodes[*shown].is_dir) {
        centred_message(ImGui::GetCursorScreenPos(), area,
                        tr("Ce dossier ne contient rien a afficher.", "This folder has nothing to show."), palette);
        return;
    }
    // List, separator, treemap; widths in ImGui units of the points formula.
    const float list_w = ui::px(disk_usage_list_width(area.x / ui::px(1.0f)));
    list_panel(*s.tree, s.tree->nodes[*shown], s.zoom_path, ImVec2(list_w, area.y), req, palette);
    ImGui::SameLine(0, ui::px(4.0f));
    const ImVec2 line = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddLine(line, ImVec2(line.x, line.y + area.y), ui::col(palette[ui::kSlotBorder]));
    ImGui::Dummy(ImVec2(ui::px(1.0f), area.y));
    ImGui::SameLine(0, ui::px(4.0f));
    // Measured after the list and the separator are placed, so the treemap takes exactly the rest
    // of the line.
    const float map_w = std::max(ui::px(10.0f), ImGui::GetContentRegionAvail().x);
    treemap_area(*s.tree, *shown, s.zoom_path, ImVec2(map_w, area.y), req);
}

// Close wins over everything else, and a rescan drops a zoom request of the same frame, whose
// indices were chosen in the old tree.
void apply_disk_usage_requests(App& app, DiskUsageRequests& req) {
    if (!app.disk_usage) return;
    if (req.close) {
        // The worker is detached and ignores failed sends, so dropping the state would not stop
        // it; the flag has to be set while the state still exists.
        cancel_disk_usage(*app.disk_usage);
        app.disk_usage.reset();
        return;
    }
    if (req.cancel) cancel_disk_usage(*app.disk_usage);
    if (req.rescan) {
        // A copy of the root is passed, so the argument does not refer into the state held by app.
        spawn_disk_usage_scan(app, std::filesystem::path(app.disk_usage->root));
        return;
    }
    if (req.zoom_path) app.disk_usage->zoom_path = std::move(*req.zoom_path);
}

void disk_usage_window_step(App& app) {
    if (!app.disk_usage) return;
    DiskUsageRequests req;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The pivot of one half puts the window's centre, not its corner, on the middle of the
    // viewport. Position and size are set only on appearing, so the user can move and resize the
    // window afterwards.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ui::px(ImVec2(900.0f, 620.0f)), ImGuiCond_Appearing);
    ImGui::SetNextWindowSizeConstraints(ui::px(ImVec2(480.0f, 340.0f)), ImVec2(FLT_MAX, FLT_MAX));
    if (ImGui::Begin("disk_usage_window", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings)) {
        ui::ProbeScope scope("disk_usage_window");
        disk_usage_window_body(*app.disk_usage, req);
    }
    // ImGui requires End for every Begin, also when Begin returns false and the body is skipped.
    ImGui::End();
    // Has to come after the body, which holds a reference to the state that a close destroys.
    apply_disk_usage_requests(app, req);
}

}  // namespace tf
