/*
 * Shows a pane's visible entries as a grid of icon cells in a scrolling child window. The view
 * works out columns and rows, lets a list clipper pick the rows in view and calls one cell
 * function per entry, which paints icon and name and gathers mouse events as entry indices. All
 * cells share one context, whose drag flag is carried between frames in the child's ImGui storage.
 * After the child has ended, the events are recorded for the pane and applied, the scroll request
 * is cleared if it still belongs to the same listing, and a drag is started last.
 */
#include "views/view_grid.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/actions/drag_drop.h"
#include "app/actions/interactions.h"
#include "app/app.h"
#include "thumbnails/kinds.h"
#include "ui/draw.h"
#include "ui/icons.h"
#include "ui/item.h"
#include "ui/ui_probe.h"
#include "util/path_compare.h"
#include "views/file_icons.h"
#include "views/view_area.h"
#include "views/view_details.h"
#include "views/view_preview.h"

namespace tf {
namespace {

using ui::px;

// Lives for one call of the view and holds references, so it must not outlast the tab, metrics and
// palette it was built from. The view fills it by position: a member added or moved here needs the
// same change there.
struct CellContext {
    App& app;
    const Tab& tab;
    const GridMetrics& m;
    const ui::ThemePalette& palette;
    std::vector<std::filesystem::path> favorites;
    LocationAllows allows;
    ui::Font name_font;
    // Loaded from the child window's storage before the cells run and written back after them. It
    // stays set from the moment a drag is noticed until the left button is up.
    bool drag_reported = false;
};

// The icon of a cell, centred in the square [sq_min, sq_min + s].
void cell_icon(CellContext& c, const FileEntry& e, ImDrawList* dl, ImVec2 sq_min, float s, bool probing) {
    auto centred = [&](float w, float h) {
        return ImVec2(std::floor(sq_min.x + (s - w) * 0.5f), std::floor(sq_min.y + (s - h) * 0.5f));
    };
    // Tries a thumbnail, then the shell icon, then a glyph icon; the first one available is drawn.
    // The parent entry goes straight to the glyph.
    if (!e.is_parent) {
        if (!e.is_dir && c.m.large && is_previewable(e.extension)) {
            // Requested at each drawing of the cell. Until the thumbnail is ready, with a texture
            // and a real size, the code falls through to the ordinary icon; the size checks also
            // keep the divisions below from dividing by zero.
            const auto t = preview_seam::request_thumbnail(c.app, e.path, e.extension, static_cast<int>(c.m.icon));
            if (t.kind == preview_seam::ThumbState::Kind::Ready && t.texture != nullptr && t.width > 0 &&
                t.height > 0) {
                // The smaller ratio makes the whole picture fit with its proportions kept. A 400
                // by 200 picture in a square of 100 gets 0.25 and is drawn 100 by 50, 25 below the
                // top. A smaller picture is enlarged, as the factor may exceed 1.
                const float k = std::min(s / static_cast<float>(t.width), s / static_cast<float>(t.height));
                const float w = t.width * k, h = t.height * k;
                const ImVec2 at = centred(w, h);
                dl->AddImage(t.texture, at, ImVec2(at.x + w, at.y + h));
                if (probing) ui::probe_add("thumbnail", at, ImVec2(at.x + w, at.y + h));
                return;
            }
        }
        if (auto tex = shell_icon_texture(c.app.icon_cache, e.is_dir, e.extension, true)) {
            const float side = 0.85f * s;
            const ImVec2 at = centred(side, side);
            dl->AddImage(tex->texture, at, ImVec2(at.x + side, at.y + side));
            if (probing)
                if (ui::ProbeItem* it = ui::probe_add("shell_icon", at, ImVec2(at.x + side, at.y + side)))
                    it->text = shell_icon_key(e.is_dir, e.extension, true);
            return;
        }
    }
    // The glyph's size is given in points, so it uses the unscaled metric and not `s`, which is
    // already in ImGui units.
    const ui::IconImage img = ui::lucide_icon(file_icon_name(e.is_dir, e.is_parent, e.extension), 0.55f * c.m.icon,
                                              file_icon_colour(e.is_dir, e.is_parent, e.extension));
    const ImVec2 at = centred(img.size_px, img.size_px);
    img.draw(dl, at);
    if (probing)
        if (ui::ProbeItem* it = ui::probe_add("icon", at, ImVec2(at.x + img.size_px, at.y + img.size_px))) {
            it->icon = std::string(img.icon.name());
            it->tint = img.tint;
            it->size = img.points;
        }
}

// `i` is an entry index and has to lie within the tab's entries. The cell leaves the layout cursor
// alone: the view has already claimed the space of the whole row, and passes the corner in `pos`.
void grid_cell(CellContext& c, std::size_t i, ImVec2 pos, RowEvents& events) {
    const FileEntry e = c.tab.entries[i].entry();
    const float cw = px(c.m.cell_w), ch = px(c.m.cell_h);
    const ui::ScreenRect bb{pos, ImVec2(pos.x + cw, pos.y + ch)};
    // Keyed by entry index rather than grid place, so a cell keeps its ID when a change of width
    // moves it to another column.
    ImGui::PushID(static_cast<int>(i));
    const ImGuiID id = ImGui::GetID("cell");
    if (!ui::item_add(bb.min, bb.max, id)) {
        ImGui::PopID();
        return;
    }
    const ui::ItemPress press = ui::item_press(bb.min, bb.max, id);
    // While a dialog or an alert is open the cells behind it show no hover highlight and
    // no hover preview.
    const bool hovered = press.hovered && !c.app.dialog.has_value(), held = press.held;
    bool clicked = press.clicked;
    const ImGuiIO& io = ImGui::GetIO();
    // The right button must have gone down in this same cell, so a press that slides in from a
    // neighbour opens nothing here.
    const bool secondary = hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right) &&
                           bb.contains(io.MouseClickedPos[ImGuiMouseButton_Right]);

    const bool selected = !e.is_parent && c.tab.selection.contains(e.path);
    const bool favourite = !e.is_parent && std::any_of(c.favorites.begin(), c.favorites.end(),
                                                       [&](const auto& f) { return paths_equal(f, e.path); });
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Cells touch sideways, so the fill is drawn 2 points smaller on each side, which leaves 4
    // points between two highlighted neighbours.
    const ImVec2 in2(px(2.0f), px(2.0f));
    if (selected || i == c.tab.cursor)
        dl->AddRectFilled(ImVec2(bb.min.x + in2.x, bb.min.y + in2.y), ImVec2(bb.max.x - in2.x, bb.max.y - in2.y),
                          ui::col(c.palette[ui::kSlotAccentFill]), px(4.0f));
    else if (hovered && c.palette[ui::kSlotClear].a > 0)
        dl->AddRectFilled(ImVec2(bb.min.x + in2.x, bb.min.y + in2.y), ImVec2(bb.max.x - in2.x, bb.max.y - in2.y),
                          ui::col(c.palette[ui::kSlotClear]), px(4.0f));

    const bool probing = ui::probe_enabled();
    const ui::Rgba name_colour = (e.is_dir || e.is_parent) ? c.palette[ui::kSlotWeak] : c.palette[ui::kSlotText];
    if (probing) {
        std::string name = "cell:";
        name += e.name;
        if (ui::ProbeItem* it = ui::probe_add(name, bb.min, bb.max)) {
            it->text = e.name;
            it->selected = selected;
            it->cursor = i == c.tab.cursor;
            if (hovered && !selected && i != c.tab.cursor) it->hovered = true;
            it->color = name_colour;
        }
    }
    ui::ProbeScope scope(probing ? ui::probe_last_item() : nullptr);

    const float pad = px(8.0f);
    const ImVec2 inner_min(bb.min.x + pad, bb.min.y + pad);
    const float inner_w = std::max(0.0f, cw - 2 * pad);
    const float s = px(c.m.icon);
    // Centres the icon between the side paddings. At scale 1 a cell 96 wide has 80 inside, so an
    // icon of 48 is moved in by 16. An icon wider than the inside starts at the padding instead of
    // left of it.
    const ImVec2 sq_min(inner_min.x + std::max(inner_w - s, 0.0f) * 0.5f, inner_min.y);
    dl->PushClipRect(sq_min, ImVec2(sq_min.x + s, sq_min.y + s), true);
    cell_icon(c, e, dl, sq_min, s, probing);
    dl->PopClipRect();

    // The name line: 16 points high, 4 below the icon, left to right, centred vertically.
    const float line_top = sq_min.y + s + px(4.0f);
    const float line_h = px(16.0f);
    std::optional<ui::IconImage> star;
    if (favourite) star = ui::lucide_icon("star", 10.0f, c.palette[ui::kSlotAccent]);
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    // The star's room is taken off before the name is shortened, because the star is drawn after
    // the text and would otherwise be cut away.
    const float name_room = std::max(0.0f, inner_w - (star ? star->size_px + gap : 0.0f));
    const std::string shown = ellipsize(e.name, name_room, c.name_font.font, c.name_font.size_px);
    const bool cut = shown.size() != e.name.size();
    dl->PushClipRect(ImVec2(inner_min.x, line_top), ImVec2(inner_min.x + inner_w, line_top + line_h), true);
    const ImVec2 ts = c.name_font.measure(shown);
    ui::draw_text(dl, c.name_font, ImVec2(inner_min.x, std::floor(line_top + (line_h - ts.y) * 0.5f)), name_colour,
                  shown, "name");
    if (star) {
        // Follows the measured width of the shortened name, so the star sits right behind the text
        // instead of at the cell's edge.
        const ImVec2 at(inner_min.x + ts.x + gap, std::floor(line_top + (line_h - star->size_px) * 0.5f));
        star->draw(dl, at);
        if (probing)
            if (ui::ProbeItem* it = ui::probe_add("star", at, ImVec2(at.x + star->size_px, at.y + star->size_px))) {
                it->icon = "star";
                it->tint = star->tint;
            }
    }
    dl->PopClipRect();

    // The flag is still set in the frame of the release, so letting go after a drag doesn't also
    // select or open the entry.
    if (clicked && c.drag_reported) clicked = false;
    if (clicked) events.clicked = i;
    if (secondary) events.secondary_clicked = i;
    if (clicked && io.MouseClickedLastCount[ImGuiMouseButton_Left] == 2) events.double_clicked = i;
    // One report per press. A drag on the parent entry sets the flag without starting anything,
    // which still keeps its release from being a click.
    if (held && !c.drag_reported && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
        c.drag_reported = true;
        if (!e.is_parent) events.drag_started = i;
    }
    if (e.is_dir) {
        // Turns ImGui units back into points, the unit in which drop targets are stored.
        const float k = 1.0f / px(1.0f);
        events.drop_targets.push_back(DropTarget{i, bb.min.x * k, bb.min.y * k, bb.width() * k, bb.height() * k});
    }
    attach_entry_menu_and_preview(c.app, id, hovered, secondary, !e.is_parent, !e.is_dir, c.palette, i, e, favourite,
                                  c.allows, events.context_action);
    // A cut name shows whole in a tooltip (files show it in their hover preview).
    if (cut && e.is_dir && hovered && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) {
        fonts_note_widget_text(e.name);
        // The name goes in as an argument and not as the format, so a percent sign in a folder
        // name is shown as it is.
        ImGui::SetTooltip("%s", e.name.c_str());
    }
    ImGui::PopID();
}

}  // namespace

std::size_t grid_column_count(float available_width, float cell_width) {
    // Written as a negation so that NaN is caught along with zero and negative widths.
    if (!(cell_width > 0)) return 1;
    // Whole cells that fit: 500 wide with cells of 96 gives 5. Raising the width to one cell first
    // means a very narrow pane still gets one column.
    const float n = std::floor(std::max(available_width, cell_width) / cell_width);
    return std::max<std::size_t>(1, static_cast<std::size_t>(n));
}

void icon_grid_view(App& app, PaneSide side, const GridMetrics& m, const ui::ThemePalette& palette) {
    RowEvents events;
    const bool ctrl = ImGui::GetIO().KeyCtrl;
    const bool shift = ImGui::GetIO().KeyShift;
    // Kept with the generation number below to tell, after the events are applied, whether the
    // pane still shows the listing that was drawn.
    const Tab* drawn_tab = &active_tab(app.pane(side));
    const bool scroll = drawn_tab->scroll_to_cursor;
    const std::uint64_t drawn_generation = drawn_tab->listing_generation;
    {
        // The references to the tab and its index list end with this block, before the events are
        // applied and may change either.
        const Tab& tab = *drawn_tab;
        const std::vector<std::size_t>& visible = pane_visible_indices(app, side);
        if (visible.empty()) {
            // Replaces the previous record with an empty one for this frame, so old events and
            // drop targets don't linger. Returning here also leaves a scroll request pending.
            app.pane_views.last[static_cast<std::size_t>(side_index(side))] =
                PaneFrameRecord{{}, std::nullopt, ImGui::GetFrameCount()};
            return;
        }
        const float cw = px(m.cell_w);
        const std::size_t columns = grid_column_count(ImGui::GetContentRegionAvail().x, cw);
        // Division rounded up: 23 entries in 5 columns need 5 rows, the last one holding 3.
        const std::size_t rows = (visible.size() + columns - 1) / columns;

        CellContext c{
            app,  tab, m, palette, {}, tab.location().allows(), ui::Font::family(FontFamily::Proportional, 11.0f),
            false};
        for (const std::string& f : app.config.favorites) c.favorites.push_back(path_from_utf8(f));

        const float ch = px(m.cell_h);
        const float pitch = ch + ImGui::GetStyle().ItemSpacing.y;
        const ImVec2 area = ImGui::GetContentRegionAvail();
        // The cursor's row comes into view, centred, as in the details table.
        if (scroll) {
            const float content_h = static_cast<float>(rows) * pitch - ImGui::GetStyle().ItemSpacing.y;
            // Rows are the bands here, with one column count of entries in each. The offset is set
            // before BeginChild because it applies to the next window begun.
            ui::set_next_window_scroll_y(band_scroll_offset(visible, tab.cursor, columns, pitch, content_h, area.y));
        }
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        // Each side has its own child name, so the two panes keep separate scroll positions and
        // drag flags.
        const bool open = ImGui::BeginChild(side == PaneSide::Left ? "icon_grid_left" : "icon_grid_right", area, false,
                                            ImGuiWindowFlags_NoNavInputs);
        ImGui::PopStyleVar();
        if (open) {
            ImGuiStorage* storage = ImGui::GetStateStorage();
            const ImGuiID drag_key = ImGui::GetID("drag_reported");
            c.drag_reported = storage->GetBool(drag_key, false);
            ImGuiListClipper clipper;
            clipper.Begin(static_cast<int>(rows), pitch);
            while (clipper.Step()) {
                for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
                    const ImVec2 pos = ImGui::GetCursorScreenPos();
                    // One item for the whole row moves the cursor by the cell height plus the
                    // spacing, which is the pitch given to the clipper. Claiming space per cell
                    // would break that match.
                    ui::item_size(ImVec2(cw * static_cast<float>(columns), ch), 0.0f);
                    for (std::size_t col = 0; col < columns; ++col) {
                        const std::size_t at = static_cast<std::size_t>(r) * columns + col;
                        // The last row may be short: with 23 entries in 5 columns it starts at 20
                        // and stops at 23.
                        if (at >= visible.size()) break;
                        grid_cell(c, visible[at], ImVec2(pos.x + cw * static_cast<float>(col), pos.y), events);
                    }
                }
            }
            clipper.End();
            // Done after the cells, which need the flag once more in the frame of the release.
            if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) c.drag_reported = false;
            storage->SetBool(drag_key, c.drag_reported);
        }
        ImGui::EndChild();
    }
    // Stored before the events are applied, so the record describes the grid as it was drawn.
    app.pane_views.last[static_cast<std::size_t>(side_index(side))] =
        PaneFrameRecord{events, std::nullopt, ImGui::GetFrameCount()};
    apply_pane_interactions(app, side, ctrl, shift, events);
    // Served: cleared, unless the events moved the tab to another listing, whose own
    // request is for the next frame.
    Tab& after = active_tab(app.pane(side));
    // The old pointer is compared and not read, since applying the events may have replaced the
    // tab it pointed to.
    if (scroll && &after == drawn_tab && after.listing_generation == drawn_generation) after.scroll_to_cursor = false;
    // Uses the drop targets gathered while drawing, so just the folders whose cells were drawn in
    // this frame are among them.
    if (events.drag_started) drag_and_drop(app, side, *events.drag_started, events.drop_targets, pane_drag_surface());
}

}  // namespace tf
