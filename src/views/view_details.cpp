/*
 * Draws a pane's entries as a four-column table with clickable sort headings, using Dear ImGui.
 * The table function fixes the column widths, draws the body in a child window, then draws the
 * header shifted by the scroll offset the body returns. The body walks the positions in view and
 * hands them to one row function, which looks up the entry, paints it and writes clicks, drags and
 * drop targets into a RowEvents as entry indices. Hover and drag state outlive a frame in the
 * child window's ImGui storage. Text shortening and scroll centring are free functions that other
 * views can call.
 */
#include "views/view_details.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "ui/draw.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/item.h"
#include "ui/ui_probe.h"
#include "util/format.h"
#include "util/lang.h"
#include "util/path_compare.h"
#include "views/file_icons.h"
#include "views/view_preview.h"

namespace tf {
namespace {

using ui::px;

// The order must match the x and w arrays of DetailsColumns, since the header row uses one index
// for both.
constexpr SortColumn kColumns[4] = {SortColumn::Name, SortColumn::Extension, SortColumn::Size, SortColumn::Modified};

// Rounds down so that items start on whole units: an 11 high item in a 20 high row at 100 gives
// 104.5, so it is placed at 104.
float centre(float top, float height, float item) { return std::floor(top + (height - item) * 0.5f); }

// What every row of one drawing shares.
struct RowContext {
    ui::Font body;
    ui::Font mono;
    // Has to equal the height inside details_row_pitch(), or the rows drift away from the places
    // the clipper computes for them.
    float row_h = 0;
    float gap = 0;
    LocationAllows allows;
    ImU32 select_fill = 0;
    ImU32 hover_fill = 0;
    // Already converted from the UTF-8 strings of the configuration, so that the rows of one table
    // don't convert them again.
    std::vector<std::filesystem::path> favorites;
};

// Reads the current ImGui style and the live configuration, so a context is good for one drawing
// and is not kept between frames.
RowContext make_context(const DetailsInputs& in) {
    RowContext c;
    c.body = ui::Font::body();
    c.mono = ui::Font::family(FontFamily::MonoMedium, 12.0f);
    c.row_h = px(20.0f);
    c.gap = ImGui::GetStyle().ItemSpacing.x;
    c.allows = in.tab.location().allows();
    c.select_fill = ImGui::GetColorU32(ImGuiCol_Header);
    c.hover_fill = ImGui::GetColorU32(ImGuiCol_HeaderHovered);
    c.favorites.reserve(in.app.config.favorites.size());
    for (const std::string& f : in.app.config.favorites) c.favorites.push_back(path_from_utf8(f));
    return c;
}

// A linear scan with paths_equal instead of ==. It runs for each drawn row except "..", so the
// cost grows with rows in view times favourites.
bool is_favourite(const std::vector<std::filesystem::path>& favorites, const std::filesystem::path& p) {
    return std::any_of(favorites.begin(), favorites.end(), [&](const auto& f) { return paths_equal(f, p); });
}

// Per-table memory in the body window's storage.
ImGuiID storage_key(const char* what) { return ImGui::GetID(what); }

// Draws one row and reports what the mouse did to it. `position` counts within the visible list,
// while everything put in `events` uses the entry index found there. `drag_reported` goes in and
// out: once a row sets it, the rows after it and later frames see the same drag as already
// handled. The result is this frame's hover, which the body hands back as `hovered_mark` in the
// next frame.
bool row_impl(const DetailsInputs& in, const RowContext& c, const DetailsColumns& cols, std::size_t position,
              bool hovered_mark, bool& drag_reported, RowEvents& events) {
    const std::size_t i = in.visible[position];
    // An index list that is longer lived than the entries would point past the end; such a row is
    // skipped before any ID is pushed or space claimed.
    if (i >= in.tab.entries.size()) return false;
    const FileEntry e = in.tab.entries[i].entry();
    ImGui::PushID(static_cast<int>(position));
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const ui::ScreenRect bb{pos, ImVec2(pos.x + cols.total, pos.y + c.row_h)};
    // Space is claimed before the visibility test below, so a row that ends early still moves the
    // layout cursor by one pitch.
    ui::item_size(bb.size(), 0.0f);
    const ImGuiID id = ImGui::GetID("row");
    // The early return has to pop the ID pushed above, or the IDs of all later widgets in this
    // window would change.
    if (!ui::item_add(bb.min, bb.max, id)) {
        ImGui::PopID();
        return false;
    }
    const ui::ItemPress press = ui::item_press(bb.min, bb.max, id);
    // While a dialog or an alert is open the rows behind it show no hover highlight and
    // no hover preview.
    const bool dialog_open = in.app.dialog.has_value();
    const bool hovered = press.hovered && !dialog_open, held = press.held;
    hovered_mark = hovered_mark && !dialog_open;
    bool clicked = press.clicked;
    const ImGuiIO& io = ImGui::GetIO();
    // A right click counts on release, and just when the button also went down inside this row.
    // Pressing on one row and releasing on another reports nothing.
    const bool secondary = hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right) &&
                           bb.contains(io.MouseClickedPos[ImGuiMouseButton_Right]);

    // Facts of the row.
    const bool selected = !e.is_parent && in.tab.selection.contains(e.path);
    // The cursor row gets the same fill as a selected one. The parent entry can therefore be
    // highlighted as the cursor, though it is never counted as selected.
    const bool highlighted = selected || i == in.tab.cursor;
    const bool favourite = !e.is_parent && is_favourite(c.favorites, e.path);  // "..": icon and name only
    std::optional<ShellIconTexture> icon;
    // Stays empty for ".." and when no shell icon is available; the name cell then draws a glyph
    // icon instead.
    if (!e.is_parent) icon = shell_icon_texture(in.app.icon_cache, e.is_dir, e.extension, false);
    const ui::Rgba name_colour = (e.is_parent || e.is_dir) ? in.palette[ui::kSlotWeak] : in.palette[ui::kSlotText];

    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Filled before the cells, because a draw list paints in call order and the fill would
    // otherwise cover the text.
    if (highlighted) dl->AddRectFilled(bb.min, bb.max, c.select_fill);
    else if (hovered_mark) dl->AddRectFilled(bb.min, bb.max, c.hover_fill);

    const bool probing = ui::probe_enabled();
    if (probing) {
        std::string name = "row:";
        name += e.name;
        if (ui::ProbeItem* it = ui::probe_add(name, bb.min, bb.max)) {
            it->text = e.name;
            it->selected = selected;
            it->cursor = i == in.tab.cursor;
            // Mirrors the fill chosen above: a highlighted row shows no hover colour, so it isn't
            // reported as hovered either.
            if (hovered_mark && !highlighted) it->hovered = true;
            it->color = name_colour;
            if (!icon) it->icon = std::string(file_icon_name(e.is_dir, e.is_parent, e.extension).name());
        }
    }
    ui::ProbeScope scope(probing ? ui::probe_last_item() : nullptr);

    // Name cell: icon, star, name, clipped to the column.
    {
        const float x0 = pos.x + cols.x[0];
        const float x1 = x0 + cols.w[0];
        // The last argument intersects this rectangle with the current clip, so a cell scrolled
        // partly out of the body cannot paint over its surroundings.
        dl->PushClipRect(ImVec2(x0, bb.min.y), ImVec2(x1, bb.max.y), true);
        // Running left edge: the icon and the star each push it right by their own width plus the
        // gap, and the name starts where it ends up.
        float x = x0;
        if (icon) {
            const float s = px(16.0f);
            const ImVec2 at(x, centre(pos.y, c.row_h, s));
            dl->AddImage(icon->texture, at, ImVec2(at.x + s, at.y + s));
            if (probing)
                if (ui::ProbeItem* it = ui::probe_add("shell_icon", at, ImVec2(at.x + s, at.y + s)))
                    it->text = shell_icon_key(e.is_dir, e.extension, false);
            x += s + c.gap;
        } else {
            const ui::IconImage img = ui::lucide_icon(file_icon_name(e.is_dir, e.is_parent, e.extension), 14.0f,
                                                      file_icon_colour(e.is_dir, e.is_parent, e.extension));
            const ImVec2 at(x, centre(pos.y, c.row_h, img.size_px));
            img.draw(dl, at);
            if (probing)
                if (ui::ProbeItem* it = ui::probe_add("icon", at, ImVec2(at.x + img.size_px, at.y + img.size_px))) {
                    it->icon = std::string(img.icon.name());
                    it->tint = img.tint;
                    it->size = 14.0f;
                }
            x += img.size_px + c.gap;
        }
        if (favourite) {
            const ui::IconImage star = ui::lucide_icon("star", 11.0f, in.palette[ui::kSlotAccent]);
            const ImVec2 at(x, centre(pos.y, c.row_h, star.size_px));
            star.draw(dl, at);
            if (probing)
                if (ui::ProbeItem* it = ui::probe_add("star", at, ImVec2(at.x + star.size_px, at.y + star.size_px))) {
                    it->icon = "star";
                    it->tint = star.tint;
                }
            x += star.size_px + c.gap;
        }
        // The name gets what the icon and star leave over. In a 140 wide cell, a 16 wide icon and
        // a gap of 8 leave 116. The lower bound of 0 covers a cell that is already used up.
        const std::string shown = ellipsize(e.name, std::max(0.0f, x1 - x), c.body.font, c.body.size_px);
        ui::draw_text(dl, c.body, ImVec2(x, centre(pos.y, c.row_h, c.body.size_px)), name_colour, shown, "name");
        dl->PopClipRect();
    }
    // Ext. cell.
    {
        const float x0 = pos.x + cols.x[1];
        // Directories and ".." leave the cell blank, whatever their extension field holds.
        const std::string_view ext = (!e.is_dir && !e.is_parent) ? std::string_view(e.extension) : std::string_view();
        if (!ext.empty()) {
            dl->PushClipRect(ImVec2(x0, bb.min.y), ImVec2(x0 + cols.w[1], bb.max.y), true);
            const std::string shown = ellipsize(ext, cols.w[1], c.mono.font, c.mono.size_px);
            ui::draw_text(dl, c.mono, ImVec2(x0, centre(pos.y, c.row_h, c.mono.size_px)), in.palette[ui::kSlotWeak],
                          shown, "ext");
            dl->PopClipRect();
        }
    }
    // Size cell.
    {
        const float x0 = pos.x + cols.x[2];
        std::string text;
        ui::Rgba colour = in.palette[ui::kSlotWeak];
        // The parent entry keeps an empty text, which the check at the end of this cell turns into
        // no drawing at all.
        if (e.is_parent) {
        } else if (!e.is_dir) {
            text = format_byte_size(e.size);
            colour = in.palette[ui::kSlotText];
        } else if (!c.allows.local_paths) {
            // Without local paths no folder size is requested; the cell shows a plain word
            // instead.
            text = tr("dossier", "folder");
        } else {
            std::optional<std::uint64_t> size;
            // Asked again at each drawing of the row. Because the table builds just the rows the
            // clipper picks, folders far out of view cause no request. A missing hook or an empty
            // answer both show as "...".
            if (in.app.pane_views.hooks.request_folder_size)
                size = in.app.pane_views.hooks.request_folder_size(in.app, e.path);
            text = size ? format_byte_size(*size) : std::string("...");
        }
        if (!text.empty())
            ui::draw_text(dl, c.mono, ImVec2(x0, centre(pos.y, c.row_h, c.mono.size_px)), colour, text, "size");
    }
    // Modified cell.
    if (e.modified) {
        const float x0 = pos.x + cols.x[3];
        ui::draw_text(dl, c.mono, ImVec2(x0, centre(pos.y, c.row_h, c.mono.size_px)), in.palette[ui::kSlotWeak],
                      format_local_datetime(*e.modified), "modified");
    }

    // Events, as entry indices.
    if (clicked && drag_reported) clicked = false;  // the release that ends a drag is no click
    if (clicked) events.clicked = i;
    if (secondary) events.secondary_clicked = i;
    // The count of the last click stays valid after the button is released, which is when it is
    // read here. A double click sets both `clicked` and `double_clicked`; a third quick click
    // counts 3 and is a plain click again.
    if (clicked && io.MouseClickedLastCount[ImGuiMouseButton_Left] == 2) events.double_clicked = i;
    // Reported once per press, after the mouse has moved past ImGui's drag threshold. Dragging
    // ".." sets the flag too, so its release is not taken for a click, but no drag starts from it.
    if (held && !drag_reported && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
        drag_reported = true;
        if (!e.is_parent) events.drag_started = i;
    }
    if (e.is_dir) {
        const float k = 1.0f / px(1.0f);  // ImGui units to points
        // Collected for the directories drawn in this frame, in points. With px(1) equal to 1.5, a
        // 30 unit high row becomes 20 points.
        events.drop_targets.push_back(DropTarget{i, bb.min.x * k, bb.min.y * k, bb.width() * k, bb.height() * k});
    }
    attach_entry_menu_and_preview(in.app, id, hovered, secondary, !e.is_parent, !e.is_dir, in.palette, i, e, favourite,
                                  c.allows, events.context_action);
    ImGui::PopID();
    return hovered;
}

}  // namespace

// Must equal the distance a row really moves the layout cursor: its height plus the item spacing
// ImGui adds. The clipper and the scroll calculations multiply by it, so even a small mismatch
// grows with the row number.
float details_row_pitch() { return px(20.0f) + ImGui::GetStyle().ItemSpacing.y; }

DetailsColumns details_columns(float width) {
    DetailsColumns c;
    const float sp = ImGui::GetStyle().ItemSpacing.x;
    c.w[1] = px(56.0f);
    c.w[2] = px(86.0f);
    c.w[3] = px(140.0f);
    // Name takes the remainder after the three fixed columns and three gaps. At scale 1 with a
    // spacing of 8, a width of 600 gives 600 - 282 - 24 = 294, and a width of 300 would give -6,
    // so the minimum of 140 applies.
    c.w[0] = std::max(px(140.0f), std::floor(width - (c.w[1] + c.w[2] + c.w[3]) - 3 * sp));
    c.x[0] = 0;
    // Each offset is the previous column's end plus one gap: a 294 wide Name puts the others at
    // 302, 366 and 460, for a total of 600. With Name held at 140 the total is 446 even when 300
    // was asked for, which is what makes the body scroll sideways.
    for (int k = 1; k < 4; ++k) c.x[k] = c.x[k - 1] + c.w[k - 1] + sp;
    c.total = c.x[3] + c.w[3];
    return c;
}

std::string_view sort_header_text(SortColumn column) {
    switch (column) {
        case SortColumn::Name: return tr("Nom", "Name");
        case SortColumn::Extension: return "Ext.";
        case SortColumn::Size: return tr("Taille", "Size");
        case SortColumn::Modified: return tr("Modifie", "Modified");
    }
    // Reached just for a value outside the four enumerators, and yields an empty label.
    return {};
}

// Measures the whole text first, then searches by halving for a prefix that fits beside the
// ellipsis. Positions are bytes, moved back to the start of a UTF-8 character before they are
// measured. A null font means the current ImGui font.
std::string ellipsize(std::string_view text, float max_width, ImFont* font, float size_px) {
    if (font == nullptr) font = ImGui::GetFont();
    auto width = [&](std::string_view s) {
        return font->CalcTextSizeA(size_px, FLT_MAX, 0.0f, s.data(), s.data() + s.size()).x;
    };
    if (width(text) <= max_width) return std::string(text);
    static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
    // Negative when even the ellipsis is too wide. No prefix with a width fits then and the result
    // is the ellipsis alone, so callers still clip what they draw.
    const float room = max_width - width(kEllipsis);
    // The longest prefix on a character boundary that fits.
    std::size_t lo = 0, hi = text.size();
    // Steps back over UTF-8 continuation bytes, which have the bits 10 on top. In a two-byte
    // character at the start of the text, position 1 moves to 0, so the character is kept whole or
    // dropped whole.
    auto boundary = [&](std::size_t n) {
        while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
        return n;
    };
    // `lo` is a prefix known to fit and `hi` the largest still possible. For ten one-byte
    // characters with room for six, the tries are 5 (fits), 8 (too wide), 6 (fits) and 7 (too
    // wide), ending at 6.
    while (lo < hi) {
        // Rounding up makes the middle land above `lo` when the two are one apart, so the loop
        // can't repeat the same try.
        const std::size_t mid = boundary((lo + hi + 1) / 2);
        // Moving back to a character start can bring the middle down to `lo` or below; stopping
        // here prevents an endless loop.
        if (mid <= lo) break;
        if (width(text.substr(0, mid)) <= room) lo = mid;
        else hi = mid - 1;
    }
    lo = boundary(lo);
    std::string out(text.substr(0, lo));
    out += kEllipsis;
    return out;
}

bool sort_column_header(const ui::ThemePalette& palette, std::string_view label, SortColumn column, SortColumn current,
                        SortOrder order, ImVec2 cell_min, float cell_width, float height) {
    const bool sorted = column == current;
    const ui::Font font = ui::Font::family(FontFamily::Proportional, 11.5f);
    const ui::Rgba colour = sorted ? palette[ui::kSlotText] : palette[ui::kSlotWeak];
    const ImVec2 ts = font.measure(label);
    std::optional<ui::IconImage> chevron;
    if (sorted)
        chevron = ui::lucide_icon(order == SortOrder::Asc ? ui::IconName("chevron-up") : ui::IconName("chevron-down"),
                                  11.0f, palette[ui::kSlotAccent]);
    const float gap = px(4.0f);
    // The clickable part ends with the label and its chevron, not with the cell. A 30 wide label,
    // a gap of 4 and an 11 wide chevron give 45 of an 86 wide cell, and a long label is capped at
    // the cell width.
    const float content_w = std::min(cell_width, ts.x + (chevron ? gap + chevron->size_px : 0.0f));
    const ImVec2 max(cell_min.x + content_w, cell_min.y + height);

    ImGui::PushID("sort");
    // The ID is built from the label text, so the labels within one window have to differ, and a
    // language change gives the headings new IDs.
    const ImGuiID id = ImGui::GetID(label.data(), label.data() + label.size());
    ImGui::PopID();
    const ui::Response r = ui::click_target(id, cell_min, max, /*allow_overlap=*/false);

    ImDrawList* dl = ImGui::GetWindowDrawList();
    std::string name = "sort_header:";
    name += label;
    ui::ProbeItem* it = ui::probe_add(name, cell_min, max);
    if (it != nullptr) {
        it->text = std::string(label);
        it->font = font.name;
        it->size = font.points;
        it->color = colour;
        it->selected = sorted;
        if (chevron) {
            it->icon = std::string(chevron->icon.name());
            it->tint = chevron->tint;
        }
    }
    ui::ProbeScope scope(it);
    // The chevron is placed after the full label width, so in a narrow cell this clip is what
    // keeps it out of the next column.
    dl->PushClipRect(cell_min, ImVec2(cell_min.x + cell_width, cell_min.y + height), true);
    ui::draw_text(dl, font, ImVec2(cell_min.x, centre(cell_min.y, height, ts.y)), colour, label, "label");
    if (chevron) {
        const ImVec2 at(cell_min.x + ts.x + gap, centre(cell_min.y, height, chevron->size_px));
        chevron->draw(dl, at);
        if (ui::ProbeItem* c = ui::probe_add("icon", at, ImVec2(at.x + chevron->size_px, at.y + chevron->size_px))) {
            c->icon = std::string(chevron->icon.name());
            c->tint = chevron->tint;
            c->size = 11.0f;
        }
    }
    dl->PopClipRect();
    return r.clicked;
}

// Uses the same offsets and widths as the rows, which keeps headings and cells aligned. Without a
// click `header_click` keeps the value it came in with.
void pane_header_row(const ui::ThemePalette& palette, SortColumn current, SortOrder order,
                     std::optional<SortColumn>& header_click, const DetailsColumns& columns, ImVec2 origin,
                     float height) {
    for (int k = 0; k < 4; ++k) {
        const SortColumn col = kColumns[k];
        if (sort_column_header(palette, sort_header_text(col), col, current, order,
                               ImVec2(origin.x + columns.x[k], origin.y), columns.w[k], height))
            header_click = col;
    }
}

bool pane_details_row(const DetailsInputs& in, const DetailsColumns& columns, std::size_t position, bool hovered_mark,
                      RowEvents& events) {
    // Built afresh for each call, favourites included; the table body shares one context between
    // its rows instead.
    const RowContext c = make_context(in);
    bool drag_reported = true;  // a lone row starts no drag
    return row_impl(in, c, columns, position, hovered_mark, drag_reported, events);
}

// Finds the entry's place in the visible list, turns it into a band and centres that band in the
// view. Place 30 with one entry per band and a pitch of 24 has its centre at 732, so a 200 high
// view scrolls to 632. With 8 entries per band the same place lies in band 3.
float band_scroll_offset(const std::vector<std::size_t>& visible, std::size_t index, std::size_t per_band, float pitch,
                         float content_h, float view_h) {
    std::size_t t = 0;
    if (!visible.empty()) {
        const auto at = std::find(visible.begin(), visible.end(), index);
        // An entry filtered out of view has no place of its own, so its number is used, limited to
        // the last place. An empty list keeps place 0.
        t = at != visible.end() ? static_cast<std::size_t>(at - visible.begin()) : std::min(index, visible.size() - 1);
    }
    const std::size_t band = t / std::max<std::size_t>(per_band, 1);
    const float band_centre = static_cast<float>(band) * pitch + pitch * 0.5f;
    // The inner maximum keeps the upper limit from falling below 0, which std::clamp requires,
    // when the content is shorter than the view.
    return std::clamp(band_centre - view_h * 0.5f, 0.0f, std::max(0.0f, content_h - view_h));
}

float pane_details_body(const DetailsInputs& in, const DetailsColumns& columns, ImVec2 size, RowEvents& events) {
    const std::size_t rows = in.visible.size();
    const float pitch = details_row_pitch();
    const float spacing_y = ImGui::GetStyle().ItemSpacing.y;
    // The last row has no spacing below it: 10 rows at a pitch of 24 with a spacing of 4 are 236
    // high, not 240.
    const float content_h = rows > 0 ? static_cast<float>(rows) * pitch - spacing_y : 0.0f;
    // Columns wider than the body: the body scrolls sideways, and its scroll bar takes
    // height from the rows.
    const float vertical_bar = content_h > size.y ? ImGui::GetStyle().ScrollbarSize : 0.0f;
    // The half unit absorbs rounding, so columns cut to fit exactly don't bring up a horizontal
    // scroll bar.
    const bool wide = columns.total > size.x - vertical_bar + 0.5f;
    const float view_h = std::max(1.0f, size.y - (wide ? ImGui::GetStyle().ScrollbarSize : 0.0f));
    // Content size and scroll position apply to the next window begun, so both must be set before
    // BeginChild. A width of 0 leaves the horizontal size to ImGui.
    ImGui::SetNextWindowContentSize(ImVec2(wide ? columns.total : 0.0f, content_h));
    if (in.scroll_request)
        ui::set_next_window_scroll_y(band_scroll_offset(in.visible, *in.scroll_request, 1, pitch, content_h, view_h));
    // Without padding the first cell starts at the child's own corner, in line with the header.
    // The style is popped right after BeginChild, which has read it by then, so popups opened from
    // rows keep their normal padding.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoNavInputs | (wide ? ImGuiWindowFlags_HorizontalScrollbar : 0);
    const bool open = ImGui::BeginChild("details_body", size, false, flags);
    ImGui::PopStyleVar();
    float scroll_x = 0.0f;
    if (open) {
        scroll_x = ImGui::GetScrollX();
        ImGuiStorage* storage = ImGui::GetStateStorage();
        const ImGuiID hover_key = storage_key("hover_memory");
        const ImGuiID drag_key = storage_key("drag_reported");
        // -1 stands for no row and matches no position, as positions start at 0.
        const int remembered = storage->GetInt(hover_key, -1);
        int hovered_now = -1;
        bool drag_reported = storage->GetBool(drag_key, false);
        const RowContext c = make_context(in);
        ImGuiListClipper clipper;
        // Giving the clipper the pitch spares it from measuring a row, and relies on all rows
        // having that height.
        clipper.Begin(static_cast<int>(rows), pitch);
        while (clipper.Step()) {
            for (int p = clipper.DisplayStart; p < clipper.DisplayEnd; ++p)
                if (row_impl(in, c, columns, static_cast<std::size_t>(p), p == remembered, drag_reported, events))
                    hovered_now = p;
        }
        clipper.End();
        storage->SetInt(hover_key, hovered_now);
        // Cleared after the rows have run. In the frame of the release they still see the flag and
        // can drop the click that ends the drag; clearing it earlier would let that click through.
        if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) drag_reported = false;
        storage->SetBool(drag_key, drag_reported);
    }
    // Needed even when BeginChild returned false, as ImGui demands the pair in either case.
    ImGui::EndChild();
    return scroll_x;
}

void pane_details_table(const DetailsInputs& in, std::optional<SortColumn>& header_click, RowEvents& events) {
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const float margin = px(8.0f);
    const float header_h = px(22.0f);
    const float spacing_y = ImGui::GetStyle().ItemSpacing.y;
    // At least 1, because BeginChild reads a size of 0 or less as relative to the remaining space.
    const float body_w = std::max(1.0f, avail.x - 2 * margin);
    const float body_h = std::max(1.0f, avail.y - header_h - spacing_y);
    const std::size_t rows = in.visible.size();
    // The same formula as in the body. The two must agree, or the columns are sized for a scroll
    // bar that isn't there.
    const float content_h = rows > 0 ? static_cast<float>(rows) * details_row_pitch() - spacing_y : 0.0f;
    const bool scrollbar = content_h > body_h;
    // The vertical bar's width is taken off before the columns are laid out. With a 600 wide body
    // and a 14 wide bar they fill 586; columns of 600 would make the body scroll sideways whenever
    // it scrolls down.
    const DetailsColumns cols = details_columns(body_w - (scrollbar ? ImGui::GetStyle().ScrollbarSize : 0.0f));

    // Header band (filled with slot 1, margins 8 left and right).
    ImGui::GetWindowDrawList()->AddRectFilled(pos, ImVec2(pos.x + avail.x, pos.y + header_h),
                                              ui::col(in.palette[ui::kSlotPanelBg]));
    ui::item_size(ImVec2(avail.x, header_h), 0.0f);
    const ImVec2 body_pos(pos.x + margin, ImGui::GetCursorScreenPos().y);
    ImGui::SetCursorScreenPos(body_pos);
    const float scroll_x = pane_details_body(in, cols, ImVec2(body_w, body_h), events);
    // The header follows the body's sideways scroll, so it is drawn after it; it is cut to
    // the band between the margins.
    const ImVec2 after = ImGui::GetCursorScreenPos();
    // ImGui's own clip rather than the draw list's, since it limits mouse hits as well: a heading
    // scrolled past the margin can't be clicked there.
    ImGui::PushClipRect(ImVec2(pos.x + margin, pos.y), ImVec2(pos.x + margin + body_w, pos.y + header_h), true);
    {
        ui::ProbeScope scope("header");
        pane_header_row(in.palette, in.tab.sort_column, in.tab.sort_order, header_click, cols,
                        ImVec2(pos.x + margin - scroll_x, pos.y), header_h);
    }
    ImGui::PopClipRect();
    // Puts the cursor back below the body, so that whatever the window lays out next doesn't
    // depend on the header having been drawn last.
    ImGui::SetCursorScreenPos(after);
}

}  // namespace tf
