#include "views/view_area.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

#include "app/actions/clipboard.h"
#include "app/actions/drag_drop.h"
#include "app/actions/interactions.h"
#include "app/app.h"
#include "pane/listing.h"
#include "pane/navigation.h"
#include "ui/draw.h"
#include "ui/item.h"
#include "ui/style.h"
#include "ui/ui_probe.h"
#include "util/path_compare.h"
#include "views/view_details.h"
#include "views/view_grid.h"
#include "views/view_path_bar.h"
#include "views/view_tab_strip.h"
#include "views/view_toolbar.h"

namespace tf {
namespace {

using ui::px;

float g_last_split_points = 0;

std::size_t idx(PaneSide side) { return static_cast<std::size_t>(side_index(side)); }

// A line one point high across the whole width, filled with `colour`.
void full_width_line(ui::Rgba colour) {
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    const ImVec2 size(width, std::max(1.0f, px(1.0f)));
    ui::item_size(size, 0.0f);
    ImGui::GetWindowDrawList()->AddRectFilled(pos, ImVec2(pos.x + size.x, pos.y + size.y), ui::col(colour));
    if (ui::ProbeItem* it = ui::probe_add("line", pos, ImVec2(pos.x + size.x, pos.y + size.y))) it->color = colour;
}

struct Box {
    ImVec2 min, max;
};

// One pane's child window at [min, max]. The rectangle its opaque fill covers, when drawn.
std::optional<Box> pane_window(App& app, PaneSide side, ImVec2 min, ImVec2 max) {
    ImGui::SetCursorScreenPos(min);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    const ImVec2 size(std::max(1.0f, max.x - min.x), std::max(1.0f, max.y - min.y));
    const bool open = ImGui::BeginChild(side == PaneSide::Left ? "pane_left" : "pane_right", size, false,
                                        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleVar();
    if (open) {
        const char* name = side == PaneSide::Left ? "pane_left" : "pane_right";
        ui::probe_add(name, min, ImVec2(min.x + size.x, min.y + size.y));  // the pane's own rectangle
        ui::ProbeScope scope(name);
        pane_frame_colours(app, side);
    }
    ImGui::EndChild();
    if (!open) return std::nullopt;
    return Box{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
}

struct PathEvent {
    std::optional<std::filesystem::path> clicked, secondary, double_clicked, drag;
    std::optional<std::filesystem::path> context_row;
    std::vector<std::pair<std::filesystem::path, DropTarget>> drops;
};

std::optional<std::filesystem::path> path_of(const Tab& tab, const std::optional<std::size_t>& row) {
    if (row && *row < tab.entries.size()) return tab.entries[*row].path();
    return std::nullopt;
}

std::optional<std::size_t> index_of(const Tab& tab, const std::optional<std::filesystem::path>& p) {
    if (!p) return std::nullopt;
    for (std::size_t i = 0; i < tab.entries.size(); ++i)
        if (tab.entries[i].path_is(*p)) return i;
    return std::nullopt;
}

}  // namespace

SplitRange pane_split_range(float width) {
    SplitRange r;
    r.lo = 220.0f;
    r.hi = std::max(width - 220.0f, 220.0f);
    r.initial = std::clamp(width * 0.5f, r.lo, r.hi);
    return r;
}

float pane_split_width_points() { return g_last_split_points; }

std::size_t entries_without_parent(const Tab& tab) {
    return tab.entries.size() - ((!tab.entries.empty() && tab.entries.front().is_parent) ? 1 : 0);
}

const std::vector<std::size_t>& pane_visible_indices(App& app, PaneSide side) {
    const Tab& tab = active_tab(app.pane(side));
    PaneViewState& v = app.pane_views;
    const std::size_t s = idx(side);
    if (v.visible_tab[s] != &tab || !paths_equal(v.visible_path[s], tab.path)) {
        v.visible[s] = VisibleIndexCache{};
        v.visible_tab[s] = &tab;
        v.visible_path[s] = tab.path;
    }
    return v.visible[s].get(tab);
}

bool size_resort(App& app, PaneSide side) {
    Tab& tab = active_tab(app.pane(side));
    if (!tab.location().allows().local_paths || tab.sort_column != SortColumn::Size) return false;
    Listing& rows = tab.entries;
    const std::size_t n = rows.size();
    const std::size_t start = (n > 0 && rows[0].is_parent) ? 1 : 0;
    const bool desc = tab.sort_order == SortOrder::Desc;
    const auto& request = app.pane_views.hooks.request_folder_size;
    SizeResortMemo& memo = app.pane_views.resort[idx(side)];
    const bool known = memo.valid && memo.tab == &tab && memo.generation == tab.listing_generation &&
                       memo.order == tab.sort_order && memo.rows == n;

    // The rows of [from, to) by entry_compare with folders first, the Size column and the
    // folder sizes in `key`: stably sorted again unless they already are in order (a stable
    // sort of an ordered range changes nothing). True when the order changed.
    std::vector<std::uint64_t> key;
    auto sort_range = [&](std::size_t from, std::size_t to) {
        auto less = [&](std::size_t a, std::size_t b) {
            if (rows.is_dir_at(a) != rows.is_dir_at(b)) return rows.is_dir_at(a);
            return desc ? key[b - from] < key[a - from] : key[a - from] < key[b - from];
        };
        bool ordered = true;
        for (std::size_t i = from + 1; i < to && ordered; ++i) ordered = !less(i, i - 1);
        if (ordered) return false;
        std::vector<std::size_t> perm(to - from);
        std::iota(perm.begin(), perm.end(), from);
        std::stable_sort(perm.begin(), perm.end(), less);
        // The cursor stays on its entry (the first row with its path; paths are unique).
        std::size_t new_cursor = tab.cursor;
        for (std::size_t k = 0; k < perm.size(); ++k)
            if (perm[k] == tab.cursor) new_cursor = from + k;
        rows.reorder_range(from, perm);
        tab.cursor = new_cursor;
        ++tab.listing_generation;  // entries re-ordered outside the listing steps (filter.h)
        return true;
    };
    auto folder_key = [&](const RowView& e) -> std::uint64_t {
        return request ? request(app, e.path()).value_or(0) : 0;  // asks, and may start a computation
    };

    std::size_t folders_end = start;  // listings hold their folders first
    while (folders_end < n && rows.is_dir_at(folders_end)) ++folders_end;
    bool changed = false;
    if (known && folders_end == memo.folders_end) {
        // Only the folders can have moved: their sizes arrive; the files were checked.
        const std::size_t end = folders_end;
        key.resize(end - start);
        for (std::size_t i = start; i < end; ++i) key[i - start] = folder_key(rows[i]);
        changed = end - start >= 2 && sort_range(start, end);
    } else {
        // The whole listing: every folder asked for, files keyed by their sizes.
        key.resize(n - start);
        for (std::size_t i = start; i < n; ++i)
            key[i - start] = rows.is_dir_at(i) ? folder_key(rows[i]) : rows.size_at(i);
        changed = n - start >= 2 && sort_range(start, n);
        folders_end = start;
        while (folders_end < n && rows.is_dir_at(folders_end)) ++folders_end;
    }
    memo = SizeResortMemo{&tab, tab.listing_generation, tab.sort_order, n, folders_end, true};
    return changed;
}

void apply_header_click(Tab& tab, SortColumn column, bool show_hidden, RowEvents& events) {
    PathEvent pe;
    pe.clicked = path_of(tab, events.clicked);
    pe.secondary = path_of(tab, events.secondary_clicked);
    pe.double_clicked = path_of(tab, events.double_clicked);
    pe.drag = path_of(tab, events.drag_started);
    if (events.context_action.action != EntryAction::None) pe.context_row = path_of(tab, events.context_action.row);
    if (pe.drag)
        for (const DropTarget& t : events.drop_targets)
            if (t.row < tab.entries.size()) pe.drops.emplace_back(tab.entries[t.row].path(), t);

    if (tab.sort_column == column) {
        tab.sort_order = tab.sort_order == SortOrder::Asc ? SortOrder::Desc : SortOrder::Asc;
    } else {
        tab.sort_column = column;
        tab.sort_order = SortOrder::Asc;
    }
    tab_reload_listing(tab, show_hidden);

    events.clicked = index_of(tab, pe.clicked);
    events.secondary_clicked = index_of(tab, pe.secondary);
    events.double_clicked = index_of(tab, pe.double_clicked);
    events.drag_started = index_of(tab, pe.drag);
    if (events.context_action.action != EntryAction::None) {
        if (auto i = index_of(tab, pe.context_row)) events.context_action.row = *i;
        else events.context_action = ContextAction{};
    }
    events.drop_targets.clear();
    if (events.drag_started)
        for (auto& [p, t] : pe.drops)
            if (auto i = index_of(tab, p)) {
                DropTarget moved = t;
                moved.row = *i;
                events.drop_targets.push_back(moved);
            }
}

DragSurface pane_drag_surface() { return DragSurface{ui::px(1.0f), ui::release_active_item_and_mouse}; }

void pane_area(App& app, ImVec2 min, ImVec2 max) {
    const ImVec2 size(std::max(1.0f, max.x - min.x), std::max(1.0f, max.y - min.y));
    ImGui::SetNextWindowPos(min);
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                   ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoNav |
                                   ImGuiWindowFlags_NoBackground;
    // Its background is the window's clear colour (the same colour): software rendering
    // pays for every pixel drawn, and this window lies under the whole pane area.
    const bool open = ImGui::Begin("##pane_area", nullptr, flags);
    ImGui::PopStyleVar(3);
    if (!open) {
        ImGui::End();
        return;
    }
    ui::ProbeScope area_scope("pane_area");
    const float unit = px(1.0f);
    const float width_pts = size.x / unit;
    const SplitRange range = pane_split_range(width_pts);
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID key = ImGui::GetID("pane_split_width");
    // The width the user gave the left pane, kept as given: a zoom or a smaller window that
    // narrows the range only clamps what is drawn, and the split comes back when the room
    // does.
    float wanted = storage->GetFloat(key, -1.0f);
    if (wanted < 0) wanted = range.initial;
    float w_pts = std::clamp(wanted, range.lo, range.hi);

    // The resizable edge: a thin handle on the separator line.
    const float handle = px(6.0f);
    {
        const float edge_x = min.x + w_pts * unit;
        const ImVec2 hmin(edge_x - handle * 0.5f, min.y), hmax(edge_x + handle * 0.5f, max.y);
        const ImGuiID hid = ImGui::GetID("pane_split_handle");
        ui::item_add(hmin, hmax, hid);
        const ui::ItemPress press = ui::item_press(hmin, hmax, hid);
        if (press.hovered || press.held) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
        if (press.held) {
            w_pts = std::clamp(w_pts + ImGui::GetIO().MouseDelta.x / unit, range.lo, range.hi);
            wanted = w_pts;
        }
    }
    storage->SetFloat(key, wanted);
    g_last_split_points = w_pts;

    const float split_x = min.x + w_pts * unit;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The panel under the left pane goes below the separator line; it is drawn once the
    // pane's own rectangle is known, so the split keeps the order of the two.
    ImDrawListSplitter layers;
    layers.Split(dl, 2);
    layers.SetCurrentChannel(dl, 1);
    dl->AddLine(ImVec2(split_x, min.y), ImVec2(split_x, max.y), ImGui::GetColorU32(ImGuiCol_Separator),
                std::max(1.0f, px(1.0f)));
    if (ui::ProbeItem* it = ui::probe_add("pane_split", ImVec2(split_x, min.y), ImVec2(split_x, max.y)))
        it->size = w_pts;
    const float mx = px(8.0f), my = px(2.0f);
    const std::optional<Box> left =
        pane_window(app, PaneSide::Left, ImVec2(min.x + mx, min.y + my), ImVec2(split_x - mx, max.y - my));
    pane_window(app, PaneSide::Right, ImVec2(split_x + mx, min.y + my), ImVec2(max.x - mx, max.y - my));
    // The side panel of the left pane: the toolkit's panel colour, margins 8 and 2. Only
    // the margins around the pane are filled: the pane's opaque fill covers the rest.
    layers.SetCurrentChannel(dl, 0);
    const ImU32 panel = ImGui::ColorConvertFloat4ToU32(ui_style().colors.panel_bg);
    const Box whole{min, ImVec2(split_x, max.y)};
    Box hole = left.value_or(Box{});
    hole.min = ImVec2(std::max(hole.min.x, whole.min.x), std::max(hole.min.y, whole.min.y));
    hole.max = ImVec2(std::min(hole.max.x, whole.max.x), std::min(hole.max.y, whole.max.y));
    if (!left || hole.max.x <= hole.min.x || hole.max.y <= hole.min.y) {
        dl->AddRectFilled(whole.min, whole.max, panel);
    } else {
        dl->AddRectFilled(whole.min, ImVec2(whole.max.x, hole.min.y), panel);                       // above
        dl->AddRectFilled(ImVec2(whole.min.x, hole.max.y), whole.max, panel);                       // below
        dl->AddRectFilled(ImVec2(whole.min.x, hole.min.y), ImVec2(hole.min.x, hole.max.y), panel);  // left
        dl->AddRectFilled(ImVec2(hole.max.x, hole.min.y), ImVec2(whole.max.x, hole.max.y), panel);  // right
    }
    layers.Merge(dl);
    ImGui::End();
}

void pane_frame_colours(App& app, PaneSide side) {
    const ui::ThemePalette palette = ui::theme_palette(style_is_dark());
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    ImGui::GetWindowDrawList()->AddRectFilled(pos, ImVec2(pos.x + size.x, pos.y + size.y),
                                              ui::col(palette[ui::kSlotPaneBg]));
    pane_pair_view(app, side, palette, app.active_side == side);
}

void pane_pair_view(App& app, PaneSide side, const ui::ThemePalette& palette, bool active) {
    const bool show_hidden = app.config.show_hidden;
    const std::size_t s = idx(side);

    // The tab strip (margins 4 left and right), the line under it, its slots.
    TabStripSlots strip;
    {
        ui::ProbeScope scope("tab_strip");
        const ImVec2 p = ImGui::GetCursorScreenPos();
        const float width = ImGui::GetContentRegionAvail().x - px(8.0f);
        ImGui::SetCursorScreenPos(ImVec2(p.x + px(4.0f), p.y));
        pane_tab_strip(app, side, active, palette, strip, width);
        ImGui::SetCursorScreenPos(ImVec2(p.x, ImGui::GetCursorScreenPos().y));
    }
    full_width_line(palette[ui::kSlotBorder]);
    apply_tab_strip_slots(app, side, strip);

    // The toolbar (margins 6 and 2, slot 1): its buttons act at once.
    {
        const Tab& tab = active_tab(app.pane(side));
        // The row inside the frame's margins of 6 left and right.
        const ToolbarFit fit = toolbar_fit(ImGui::GetContentRegionAvail().x - px(12.0f));
        ui::ProbeScope scope("toolbar");
        ui::FramedGroup frame({.fill = palette[ui::kSlotPanelBg], .margin = {6, 6, 2, 2}, .full_width = true});
        pane_toolbar(app, side, palette, !tab.back.empty(), !tab.forward.empty(), show_hidden, fit,
                     other_pane_name(side));
        frame.end();
    }

    // Path focus, the path bar (margins 10 and 0, slot 0) and its slots.
    bool focus_now = false;
    if (app.path_edit_request && *app.path_edit_request == side) {
        app.path_edit_request.reset();
        focus_now = true;
    }
    PathBarSlots path_slots;
    {
        ui::ProbeScope scope("path_bar");
        ui::FramedGroup frame({.fill = palette[ui::kSlotPaneBg], .margin = {10, 10, 0, 0}, .full_width = true});
        pane_path_bar(app, side, entries_without_parent(active_tab(app.pane(side))), focus_now, show_hidden, palette,
                      path_slots);
        frame.end();
    }
    if (path_slots.activate_pane) app.active_side = side;
    if (path_slots.path_alert)
        show_alert(app, std::move(path_slots.path_alert->first), std::move(path_slots.path_alert->second));

    // The filter badge.
    Tab& tab = active_tab(app.pane(side));
    const std::size_t n = entries_without_parent(tab);
    if (tab.focus_filter) {
        const std::vector<std::size_t>& visible = pane_visible_indices(app, side);
        std::size_t shown = visible.size();
        if (shown > 0 && tab.entries[visible.front()].is_parent) --shown;
        ui::ProbeScope scope("filter");
        pane_filter_box(tab, shown, n, palette);
    }

    // The listing.
    if ((n == 0 && !tab.focus_filter) || tab.listing_error) {
        PlaceholderSlots ph;
        {
            ui::ProbeScope scope("placeholder");
            empty_folder_placeholder(tab.listing_error, !tab.entries.empty() && tab.entries.front().is_parent,
                                     !tab.location().allows().write, tab_listing_pending(tab), palette, ph);
        }
        app.pane_views.last[s] = PaneFrameRecord{{}, std::nullopt, ImGui::GetFrameCount()};
        if (ph.go_parent) tab_go_parent(active_tab(app.pane(side)), show_hidden);
        if (ph.new_folder) {
            app.active_side = side;
            request_new_folder(app);
        }
        return;
    }
    if (app.config.view_mode != ViewMode::List) {
        ui::ProbeScope scope("grid");
        icon_grid_view(app, side, app.config.view_mode == ViewMode::LargeIcons ? kLargeIconsGrid : kIconsGrid, palette);
        return;
    }

    // The details table.
    const bool ctrl = ImGui::GetIO().KeyCtrl;
    const bool shift = ImGui::GetIO().KeyShift;
    size_resort(app, side);
    std::optional<SortColumn> header_click;
    RowEvents events;
    const bool scroll = tab.scroll_to_cursor;
    const Tab* drawn_tab = &tab;
    const std::uint64_t drawn_generation = tab.listing_generation;
    {
        const std::vector<std::size_t>& visible = pane_visible_indices(app, side);
        ui::ProbeScope scope("details");
        const DetailsInputs in{app,     side,    tab,
                               visible, palette, scroll ? std::optional<std::size_t>(tab.cursor) : std::nullopt};
        pane_details_table(in, header_click, events);
    }
    app.pane_views.last[s] = PaneFrameRecord{events, header_click, ImGui::GetFrameCount()};
    // The sort first (the row events follow their entries), then the row events, the
    // scroll request served, the drag.
    if (header_click) apply_header_click(active_tab(app.pane(side)), *header_click, show_hidden, events);
    apply_pane_interactions(app, side, ctrl, shift, events);
    // Served: cleared, unless the events moved the tab to another listing, whose own
    // request (a navigation puts the cursor on its first row) is for the next frame.
    Tab& after = active_tab(app.pane(side));
    if (scroll && &after == drawn_tab && after.listing_generation == drawn_generation) after.scroll_to_cursor = false;
    if (events.drag_started) drag_and_drop(app, side, *events.drag_started, events.drop_targets, pane_drag_surface());
}

}  // namespace tf
