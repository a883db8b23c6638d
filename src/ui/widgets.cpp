/*
 * Draws the interface's composite widgets in immediate mode. The usual path through one is to
 * measure the content, reserve its space in the ImGui layout, test for a click, record a probe
 * item and paint, with a probe scope on the item so that whatever is recorded inside is named
 * below it. The widgets keep no state of their own: choices live in the caller's variables, and
 * clicks come back as return values for the current frame. The size functions share helpers with
 * the drawing code, so a caller can plan a row before drawing it.
 */
#include "ui/widgets.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/style.h"
#include "util/repaint.h"

namespace tf::ui {
namespace {

constexpr Rgba kWarmWhite = Rgba::rgb(255, 243, 241);

std::string named(std::string_view kind, std::string_view what) {
    std::string s(kind);
    s += ':';
    s += what;
    return s;
}

// Hashes the text inside a temporary ID level for the kind, so two kinds of widget with one label
// do not share an ID. The result still depends on the caller's ID stack. Both views are passed as
// ranges because they need not end in a null.
ImGuiID id_of(std::string_view kind, std::string_view text) {
    ImGui::PushID(kind.data(), kind.data() + kind.size());
    const ImGuiID id = ImGui::GetID(text.data(), text.data() + text.size());
    ImGui::PopID();
    return id;
}

// Floors to a whole coordinate: an item 15 high in a row 26 high at 10 gives 10 + 5.5, so 15. An
// item taller than the row starts above its top.
float centre_y(float top, float height, float item) { return std::floor(top + (height - item) * 0.5f); }

// The content of a button holding [icon +] text: the icon, 4 points, the text.
ImVec2 icon_and_text_content(float icon_px, std::string_view text, ImVec2 ts) {
    // The gap counts only between an icon and a text. At scale 1 a 16 icon with a 40 x 15 text
    // gives 60 x 16. For an empty text the caller must pass ts as zero, since its width is added
    // in any case.
    const float gap = (icon_px > 0 && !text.empty()) ? px(4.0f) : 0.0f;
    return ImVec2(icon_px + gap + ts.x, std::max(icon_px, text.empty() ? 0.0f : ts.y));
}

// `min_width_pts` and `padding_x` (units, < 0: the style's) narrow the toolbar's buttons.
ButtonFrame icon_and_text_look(Rgba fill, float min_height_pts, float min_width_pts = 0.0f, float padding_x = -1.0f) {
    ButtonFrame look;
    look.fill = fill;
    look.rounding = px(4.0f);
    look.min_size = ImVec2(px(min_width_pts), px(min_height_pts));
    look.padding_x = padding_x;
    return look;
}

// Measures what icon_and_text_button will draw by going through the same content and look helpers.
// A change to gap, padding or minimum size belongs in those helpers, or layouts planned beforehand
// drift from the drawn button.
ImVec2 icon_and_text_size(OptIcon icon, float icon_pts, std::string_view text, float min_height_pts,
                          float min_width_pts = 0.0f, float padding_x = -1.0f) {
    const ImVec2 ts = text.empty() ? ImVec2(0, 0) : Font::body().measure(text);
    const float iw = icon ? px(icon_pts) : 0.0f;
    return button_frame_size(icon_and_text_content(iw, text, ts),
                             icon_and_text_look(Rgba::transparent(), min_height_pts, min_width_pts, padding_x));
}

// A button holding [icon +] text, both in `colour`.
Response icon_and_text_button(std::string_view kind, Rgba fill, Rgba colour, OptIcon icon, float icon_pts,
                              std::string_view text, float min_height_pts, float min_width_pts = 0.0f,
                              float padding_x = -1.0f) {
    const Font font = Font::body();
    const ImVec2 ts = text.empty() ? ImVec2(0, 0) : font.measure(text);
    std::optional<IconImage> img;
    if (icon) img = lucide_icon(*icon, icon_pts, colour);
    const float gap = (img && !text.empty()) ? px(4.0f) : 0.0f;
    const float iw = img ? img->size_px : 0.0f;
    const ImVec2 content = icon_and_text_content(iw, text, ts);

    // The ID is the text plus the icon's name, such as "Delete##trash-2", which keeps icon-only
    // buttons apart although their text is empty. Two buttons with the same text and icon under
    // one ID stack would share an ID, so the caller must push an ID around repeated ones.
    std::string id_text(text);
    if (icon) {
        id_text += "##";
        id_text += (*icon).name();
    }
    ImVec2 at;
    const Response r = button_frame(id_of(kind, id_text), content,
                                    icon_and_text_look(fill, min_height_pts, min_width_pts, padding_x), &at);

    ProbeItem* it = probe_add(named("button", text.empty() && icon ? (*icon).name() : text), r.min, r.max);
    if (it != nullptr) {
        if (!text.empty()) {
            it->text = std::string(text);
            it->font = font.name;
            it->size = font.points;
        }
        it->color = colour;
        if (icon) {
            it->icon = std::string((*icon).name());
            it->tint = colour;
        }
    }
    // Opened after the fields are set, because recording further items may move this one in
    // memory. When the scope ends, the button is again the last item at its depth, so an
    // item_tooltip call after it lands on the button.
    ProbeScope scope(it);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (img) img->draw(dl, ImVec2(at.x, centre_y(at.y, content.y, img->size_px)));
    if (!text.empty()) draw_text(dl, font, ImVec2(at.x + iw + gap, centre_y(at.y, content.y, ts.y)), colour, text);
    return r;
}

}  // namespace

// The minimum of 24 x 24 points also holds for icon-only buttons. toolbar_icon_button_size repeats
// these numbers and must change with them.
Response toolbar_icon_button(Rgba fill, Rgba colour, IconName icon, std::string_view text, float padding_x) {
    return icon_and_text_button("toolbar_icon_button", fill, colour, icon, 16.0f, text, 24.0f, 24.0f, padding_x);
}

Response icon_text_button(Rgba fill, Rgba colour, OptIcon icon, std::string_view text, float icon_points) {
    return icon_and_text_button("icon_text_button", fill, colour, icon, icon_points, text, 26.0f);
}

ImVec2 toolbar_icon_button_size(IconName icon, std::string_view text, float padding_x) {
    return icon_and_text_size(icon, 16.0f, text, 24.0f, 24.0f, padding_x);
}

ImVec2 icon_text_button_size(OptIcon icon, std::string_view text) {
    return icon_and_text_size(icon, 14.0f, text, 26.0f);
}

Response delete_confirm_button(Rgba fill, std::string_view text) {
    return icon_and_text_button("delete_confirm_button", fill, kWarmWhite, IconName("trash-2"), 14.0f, text, 26.0f);
}

void toolbar_divider(const ThemePalette& palette) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    // 4 points before: the caller is on a row (SameLine); the line is placed 4 points
    // after the cursor and 4 points are kept after it.
    const ImVec2 cursor = w->DC.CursorPos;
    // After SameLine the current line already has the row's height; on a fresh line it is 0 and
    // the previous line's height stands in.
    const float line_h = w->DC.CurrLineSize.y > 0 ? w->DC.CurrLineSize.y : w->DC.PrevLineSize.y;
    const ImVec2 size(px(1.0f), px(18.0f));
    const ImVec2 total(px(4.0f) + size.x + px(4.0f), size.y);
    // Centres the line in the row without moving above it: a row 24 high gives floor((24 - 18) /
    // 2) = 3 below the cursor, while a row lower than 18 gives 0.
    const float top = cursor.y + std::max(0.0f, std::floor((std::max(line_h, total.y) - total.y) * 0.5f));
    const ImVec2 min(cursor.x + px(4.0f), top);
    const ImVec2 max(min.x + size.x, min.y + size.y);
    ImGui::ItemSize(total, 0.0f);
    // Its own identity, unique per position (several dividers on one row).
    const ImGuiID id = ImGui::GetID(reinterpret_cast<void*>(static_cast<std::intptr_t>(std::lround(min.x * 4.0f))));
    // ItemAdd is false for a clipped item, which saves the painting; the probe item below is
    // recorded either way.
    if (ImGui::ItemAdd(ImRect(min, max), id)) {
        (void)ImGui::ItemHoverable(ImRect(min, max), id);  // senses hovering only
        w->DrawList->AddRectFilled(min, max, col(palette[kSlotBorder]));
    }
    if (ProbeItem* it = probe_add("toolbar_divider", min, max)) it->color = palette[kSlotBorder];
}

bool dialog_header(const ThemePalette& palette, IconName icon, Rgba icon_colour, std::string_view title) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    const ImVec2 pos = w->DC.CursorPos;
    const float width = std::max(ImGui::GetContentRegionAvail().x, px(20.0f));
    const float h = interact_height();
    const ImRect row(pos, ImVec2(pos.x + width, pos.y + h));
    // The whole row is reserved at once, and everything inside it is then placed by absolute
    // positions. ID 0 leaves the row itself without interaction.
    ImGui::ItemSize(row.GetSize(), 0.0f);
    ImGui::ItemAdd(row, 0);

    ProbeItem* it = probe_add(named("dialog_header", title), row.Min, row.Max);
    if (it != nullptr) {
        it->text = std::string(title);
        it->icon = std::string(icon.name());
        it->tint = icon_colour;
    }
    bool closed = false;
    {
        ProbeScope scope(it);
        ImDrawList* dl = w->DrawList;
        const IconImage img = lucide_icon(icon, 15.0f, icon_colour);
        img.draw(dl, ImVec2(pos.x, centre_y(pos.y, h, img.size_px)));
        const Font tf = Font::family(FontFamily::SansSemiBold, 14.0f);
        const ImVec2 ts = tf.measure(title);
        draw_text(dl, tf, ImVec2(pos.x + img.size_px + px(9.0f), centre_y(pos.y, h, ts.y)), palette[kSlotText], title,
                  "title");

        // The close button, right to left: at the right end of the row, centred.
        const IconImage x = lucide_icon("x", 14.0f, palette[kSlotWeak]);
        const ImVec2 bs(std::max(px(20.0f), x.size_px), std::max(px(20.0f), x.size_px));
        const ImVec2 bmin(row.Max.x - bs.x, centre_y(pos.y, h, bs.y));
        ButtonFrame look;
        look.framed = false;
        // The button lies in space the row already took, so it gets an explicit rectangle: flush
        // with the right end and 20 points square around a 14 point icon.
        const Response r = button_in(id_of("dialog_header", "close"), bmin, ImVec2(bmin.x + bs.x, bmin.y + bs.y), look);
        // Kept until the end instead of returning here, so the frame of the click still lays out
        // the space and separator below.
        closed = r.clicked;
        ProbeItem* c = probe_add("close", r.min, r.max);
        if (c != nullptr) {
            c->icon = "x";
            c->tint = palette[kSlotWeak];
            c->size = 14.0f;
        }
        ProbeScope cs(c);
        x.draw(dl,
               ImVec2(std::floor(bmin.x + (bs.x - x.size_px) * 0.5f), std::floor(bmin.y + (bs.y - x.size_px) * 0.5f)));
    }
    add_space(8.0f);
    separator(6.0f);
    add_space(6.0f);
    return closed;
}

Response menu_item_row(const ThemePalette& palette, IconName icon, std::string_view label,
                       std::optional<std::string_view> hint) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    const ImVec2 pos = w->DC.CursorPos;
    const Font body = Font::body();
    const Font hf = Font::family(FontFamily::MonoMedium, 11.0f);
    const IconImage img = lucide_icon(icon, 14.0f, palette[kSlotWeak]);
    const ImVec2 ls = body.measure(label);
    const ImVec2 hs = hint ? hf.measure(*hint) : ImVec2(0, 0);
    const float gap = px(10.0f);
    // The width the content needs: at scale 1, an icon of 14, a label of 60 and a hint of 30 give
    // 14 + 10 + 60 + 10 + 30 = 124. The row stretches to the available width when that is larger.
    // Without a hint, neither its gap nor its width counts.
    const float natural = img.size_px + gap + ls.x + (hint ? gap + hs.x : 0.0f);
    const float width = std::max(ImGui::GetContentRegionAvail().x, natural);
    const float h = std::max(interact_height(), std::max(ls.y, hs.y));
    const ImVec2 max(pos.x + width, pos.y + h);
    // pos had to be read before this call, because ItemSize moves the cursor on; the positions
    // below are all based on pos.
    ImGui::ItemSize(ImVec2(width, h), 0.0f);

    // Only the label sets rows apart within this ID level, so two rows with the same label in one
    // menu need an ID pushed by the caller.
    ImGui::PushID("menu_item");
    const ImGuiID id = ImGui::GetID(label.data(), label.data() + label.size());
    ImGui::PopID();
    const Response r = item_click_target(id, pos, max, /*allow_overlap=*/false);

    ProbeItem* it = probe_add(named("menu_item", label), pos, max);
    if (it != nullptr) {
        it->text = std::string(label);
        it->icon = std::string(icon.name());
        it->tint = palette[kSlotWeak];
        it->color = palette[kSlotText];
    }
    ProbeScope scope(it);
    ImDrawList* dl = w->DrawList;
    img.draw(dl, ImVec2(pos.x, centre_y(pos.y, h, img.size_px)));
    draw_text(dl, body, ImVec2(pos.x + img.size_px + gap, centre_y(pos.y, h, ls.y)), palette[kSlotText], label,
              "label");
    if (hint) draw_text(dl, hf, ImVec2(max.x - hs.x, centre_y(pos.y, h, hs.y)), palette[kSlotWeak], *hint, "hint");
    return r;
}

Response sidebar_item(const ThemePalette& palette, IconName icon, std::string_view label, bool selected) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    const ImVec2 pos = w->DC.CursorPos;
    const Font body = Font::body();
    const Rgba colour = selected ? palette[kSlotAccent] : palette[kSlotText];
    const IconImage img = lucide_icon(icon, 14.0f, colour);
    const ImVec2 ls = body.measure(label);
    const float margin = px(8.0f);
    const float gap = px(9.0f);
    // Margins on both sides, icon, gap and label: at scale 1 a label 50 wide gives 16 + 14 + 9 +
    // 50 = 89. It is a lower bound, so in a narrower sidebar the row runs past the edge and its
    // parts do not overlap.
    const float width = std::max(ImGui::GetContentRegionAvail().x, margin * 2 + img.size_px + gap + ls.x);
    const float h = std::max(px(26.0f), std::max(ls.y, img.size_px));
    const ImVec2 max(pos.x + width, pos.y + h);
    ImGui::ItemSize(ImVec2(width, h), 0.0f);

    ImGui::PushID("sidebar_item");
    const ImGuiID id = ImGui::GetID(label.data(), label.data() + label.size());
    ImGui::PopID();
    const Response r = item_click_target(id, pos, max);

    ImDrawList* dl = w->DrawList;
    // Painted before the icon and label, since a draw list stacks in call order and the fill would
    // otherwise cover them.
    if (selected) dl->AddRectFilled(pos, max, col(palette[kSlotAccentFill]), px(4.0f));
    ProbeItem* it = probe_add(named("sidebar_item", label), pos, max);
    if (it != nullptr) {
        it->text = std::string(label);
        it->icon = std::string(icon.name());
        it->tint = colour;
        it->color = colour;
        it->selected = selected;
    }
    ProbeScope scope(it);
    img.draw(dl, ImVec2(pos.x + margin, centre_y(pos.y, h, img.size_px)));
    draw_text(dl, body, ImVec2(pos.x + margin + img.size_px + gap, centre_y(pos.y, h, ls.y)), colour, label, "label");
    return r;
}

void section_title(Rgba colour, std::string_view text) {
    add_space(6.0f);
    const std::string upper = to_upper(text);
    // The upper-case form is for display only; the probe name keeps the text as given, such as
    // "section_title:Places".
    label(upper, colour, Font::family(FontFamily::MonoMedium, 10.5f), named("section_title", text));
    add_space(4.0f);
}

namespace {
constexpr std::string_view kCommandBoxHint = "Ctrl K";
struct CommandBoxMetrics {
    ImVec2 ts, hs;
    float area_h = 0;
    ImVec2 size;
};
// Shared by command_box_size and command_box so that both use one calculation. At scale 1 an icon
// of 13, a text of 100 and a hint of 40 need 13 + 6 + 100 + 6 + 40 = 165, which the minimum raises
// to 200; with the 9 point margins the box is 218 wide.
CommandBoxMetrics command_box_metrics(float icon_px, std::string_view text) {
    CommandBoxMetrics m;
    m.ts = Font::body().measure(text);
    m.hs = Font::family(FontFamily::MonoMedium, 11.0f).measure(kCommandBoxHint);
    const float gap = px(6.0f);
    const float area_w = std::max(px(200.0f), icon_px + gap + m.ts.x + gap + m.hs.x);
    m.area_h = std::max(px(24.0f), std::max(m.ts.y, m.hs.y));
    m.size = ImVec2(std::ceil(px(9.0f) * 2 + area_w), std::ceil(m.area_h));
    return m;
}
}  // namespace

// The 13 points must stay equal to the icon size command_box asks for, or the measured box differs
// from the drawn one.
ImVec2 command_box_size(std::string_view text) { return command_box_metrics(px(13.0f), text).size; }

Response command_box(const ThemePalette& palette, std::string_view text) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    const ImVec2 pos = w->DC.CursorPos;
    const Font body = Font::body();
    const Font hf = Font::family(FontFamily::MonoMedium, 11.0f);
    constexpr std::string_view kHint = kCommandBoxHint;
    const IconImage img = lucide_icon("search", 13.0f, palette[kSlotWeak]);
    const CommandBoxMetrics metrics = command_box_metrics(img.size_px, text);
    const ImVec2 ts = metrics.ts;
    const ImVec2 hs = metrics.hs;
    const float gap = px(6.0f);
    const float margin = px(9.0f);
    const float area_h = metrics.area_h;
    const ImVec2 size = metrics.size;
    const ImVec2 max(pos.x + size.x, pos.y + size.y);
    ImGui::ItemSize(size, 0.0f);
    const Response r = item_click_target(id_of("command_box", "box"), pos, max, /*allow_overlap=*/false);

    ImDrawList* dl = w->DrawList;
    const float rounding = px(4.0f);
    if (palette[kSlotClear].a > 0) dl->AddRectFilled(pos, max, col(palette[kSlotClear]), rounding);
    dl->AddRect(pos, max, col(palette[kSlotBorder]), rounding, 0, std::max(1.0f, px(1.0f)));
    ProbeItem* it = probe_add("command_box", pos, max);
    if (it != nullptr) {
        it->text = std::string(text);
        it->icon = "search";
        it->tint = palette[kSlotWeak];
        it->color = palette[kSlotWeak];
    }
    ProbeScope scope(it);
    const float x0 = pos.x + margin;
    img.draw(dl, ImVec2(x0, centre_y(pos.y, area_h, img.size_px)));
    draw_text(dl, body, ImVec2(x0 + img.size_px + gap, centre_y(pos.y, area_h, ts.y)), palette[kSlotWeak], text,
              "text");
    // Placed back from the right margin, so spare width falls between text and hint. The hint only
    // shows the shortcut; no key press is read here.
    draw_text(dl, hf, ImVec2(max.x - margin - hs.x, centre_y(pos.y, area_h, hs.y)), palette[kSlotWeak], kHint, "hint");
    return r;
}

// Draws one chip per option on a single row and writes a clicked value to selected. changed is set
// but never cleared, so the caller must initialise it and may pass one flag to several controls.
// An empty list draws nothing.
void segmented_choice(std::span<const SegmentOption> options, std::uint8_t& selected, const ThemePalette& palette,
                      bool& changed) {
    const Font font = Font::family(FontFamily::MonoMedium, 12.5f);
    ImGui::PushID("segmented_choice");
    bool first = true;
    for (const SegmentOption& o : options) {
        if (!first) ImGui::SameLine(0.0f, px(2.0f));
        first = false;
        // Decided before this chip's click is read, so a newly chosen chip lights up from the next
        // frame.
        const bool on = o.value == selected;
        const ImVec2 ts = font.measure(o.label);
        ButtonFrame look;
        look.fill = on ? palette[kSlotAccentFill] : Rgba::transparent();
        look.rounding = px(4.0f);
        look.min_size = ImVec2(0.0f, px(26.0f));
        ImVec2 at;
        // The value is part of the ID, so options may share a label as long as their values
        // differ.
        ImGui::PushID(static_cast<int>(o.value));
        const Response r = button_frame(ImGui::GetID(o.label.data(), o.label.data() + o.label.size()), ts, look, &at);
        ImGui::PopID();
        const Rgba colour = on ? palette[kSlotText] : palette[kSlotWeak];
        ProbeItem* it = probe_add(named("chip", o.label), r.min, r.max);
        if (it != nullptr) {
            it->text = std::string(o.label);
            it->font = font.name;
            it->size = font.points;
            it->color = colour;
            it->selected = on;
        }
        {
            ProbeScope scope(it);
            draw_text(ImGui::GetWindowDrawList(), font, at, colour, o.label, "text");
        }
        if (r.clicked && o.value != selected) {
            selected = o.value;
            changed = true;
        }
    }
    ImGui::PopID();
}

void spinner(float radius, Rgba colour) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    const float r = px(radius);
    const ImVec2 pos = w->DC.CursorPos;
    const ImVec2 max(pos.x + 2 * r, pos.y + 2 * r);
    ImGui::ItemSize(ImVec2(2 * r, 2 * r), 0.0f);
    if (ImGui::ItemAdd(ImRect(pos, max), 0)) {
        // One turn per second: at time 2.25 the start angle is 0.25 * 2 pi, a quarter turn. fmod
        // runs on the double before the cast to float, so the motion keeps its precision when the
        // running time has grown large.
        const float start = static_cast<float>(std::fmod(ImGui::GetTime(), 1.0) * 2.0 * IM_PI);
        const float thickness = std::max(1.0f, r * 0.25f);
        const ImVec2 centre(pos.x + r, pos.y + r);
        // The path runs half a stroke inside the radius, so the stroke stays in its square: r = 8
        // gives a thickness of 2, a path at 7 and an outer edge at 8. The arc spans 1.5 pi, three
        // quarters of the circle.
        w->DrawList->PathArcTo(centre, r - thickness * 0.5f, start, start + IM_PI * 1.5f, 24);
        w->DrawList->PathStroke(col(colour), 0, thickness);
    }
    if (ProbeItem* it = probe_add("spinner", pos, max)) it->color = colour;
    // Asks for another frame at each call, even when the spinner is clipped, because the angle
    // moves on only when a frame is drawn.
    request_repaint();
}

void coloured_text_label(Rgba colour, std::string_view text) { label(text, colour, Font::body()); }

bool check_box(std::string_view text, std::string_view id, bool& value) {
    // ImGui shows what precedes "##" and hashes the whole, so equal texts with different ids stay
    // separate. The text is part of the hash too: if it changes, ImGui sees a new checkbox.
    std::string label(text);
    label += "##";
    label += id;
    const bool changed = ImGui::Checkbox(label.c_str(), &value);
    std::string name = "checkbox:";
    name += id;
    // The rectangle is that of the last item, so nothing may be submitted between Checkbox and
    // here. The probe name uses the id, which stays the same when the text changes, and value is
    // already the state after a click.
    if (ProbeItem* it = probe_add(name, ImGui::GetItemRectMin(), ImGui::GetItemRectMax())) {
        it->text = std::string(text);
        it->selected = value;
    }
    return changed;
}

void status_badge(OptIcon icon, std::string_view text, Rgba text_colour, Rgba fill) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    const ImVec2 pos = w->DC.CursorPos;
    const Font font = Font::family(FontFamily::Proportional, 11.5f);
    const ImVec2 ts = font.measure(text);
    std::optional<IconImage> img;
    if (icon) img = lucide_icon(*icon, 10.0f, text_colour);
    const float gap = img ? px(5.0f) : 0.0f;
    const float iw = img ? img->size_px : 0.0f;
    const float row_h = std::max(interact_height(), ts.y);
    const ImVec2 m(px(7.0f), px(1.0f));
    const ImVec2 size(std::ceil(m.x * 2 + iw + gap + ts.x), std::ceil(m.y * 2 + row_h));
    const ImVec2 max(pos.x + size.x, pos.y + size.y);
    ImGui::ItemSize(size, 0.0f);
    const bool visible = ImGui::ItemAdd(ImRect(pos, max), 0);
    // A clipped badge gets a null draw list but still runs through the rest, so its probe item is
    // recorded as well.
    ImDrawList* dl = visible ? w->DrawList : nullptr;
    if (dl != nullptr && fill.a > 0) dl->AddRectFilled(pos, max, col(fill), px(9.0f));
    ProbeItem* it = probe_add(named("badge", text), pos, max);
    if (it != nullptr) {
        it->text = std::string(text);
        it->font = font.name;
        it->size = font.points;
        it->color = text_colour;
        if (icon) {
            it->icon = std::string((*icon).name());
            it->tint = text_colour;
        }
    }
    ProbeScope scope(it);
    const float top = pos.y + m.y;
    if (img) img->draw(dl, ImVec2(pos.x + m.x, centre_y(top, row_h, img->size_px)));
    draw_text(dl, font, ImVec2(pos.x + m.x + iw + gap, centre_y(top, row_h, ts.y)), text_colour, text, "text");
}

// Belongs directly after the widget it describes: both the probe's last item and IsItemHovered
// refer to what came last. The probe gets the text whether or not the mouse is there, so a test
// can read it without hovering.
void item_tooltip(std::string_view text) {
    probe_set_tooltip(text);
    if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        fonts_note_widget_text(text);
        ImGui::TextUnformatted(text.data(), text.data() + text.size());
        ImGui::EndTooltip();
    }
}

std::optional<std::size_t> confirm_band(const ThemePalette& palette, std::string_view id, const BandText& band,
                                        std::span<const BandButton> buttons) {
    std::optional<std::size_t> pressed;
    // Everything inside hashes below the band's id, so two bands with the same button texts do not
    // clash. Within one band the button texts must differ, because nothing else sets those IDs
    // apart.
    ImGui::PushID(ImGui::GetID(std::string(id).c_str()));
    const std::string name = "band:" + std::string(id);
    ProbeScope scope(name);
    FramedGroup frame({.fill = palette[kSlotPanelBg],
                       .border = palette[kSlotBorder],
                       .border_width = 1,
                       .rounding = 4,
                       .margin = {10, 10, 8, 8},
                       .full_width = true});
    const float wrap = ImGui::GetContentRegionAvail().x;
    if (band.icon || !band.title.empty()) {
        if (band.icon) {
            lucide_icon(*band.icon, 14.0f, band.icon_colour).show();
            if (!band.title.empty()) ImGui::SameLine(0, px(6.0f));
        }
        if (!band.title.empty())
            label(band.title, palette[kSlotText], Font::family(FontFamily::SansSemiBold, 12.5f), "title");
    }
    if (!band.text.empty()) {
        const Font font = Font::family(FontFamily::Proportional, 12.0f);
        ImGui::PushFont(font.font);
        // The wrap position is an x coordinate in the window, not a width, so the cursor's x is
        // added.
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap);
        ImGui::PushStyleColor(ImGuiCol_Text, palette[kSlotText].vec4());
        const ImVec2 at = ImGui::GetCursorScreenPos();
        fonts_note_widget_text(band.text);
        // The precision passes the view's length, as it need not end in a null, and the fixed
        // format keeps percent signs in the text from being interpreted.
        ImGui::TextWrapped("%.*s", static_cast<int>(band.text.size()), band.text.data());
        ImGui::PopStyleColor();
        ImGui::PopTextWrapPos();
        ImGui::PopFont();
        if (ProbeItem* it = probe_add("text", at, ImGui::GetItemRectMax())) {
            it->text = std::string(band.text);
            it->font = font.name;
            it->size = font.points;
            it->color = palette[kSlotText];
        }
    }
    if (!band.detail.empty())
        label(band.detail, palette[kSlotWeak], Font::family(FontFamily::MonoMedium, 11.0f), "detail");
    add_space(2.0f);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (i > 0) ImGui::SameLine(0, px(6.0f));
        const BandButton& b = buttons[i];
        const Rgba fill = b.fill.value_or(palette[kSlotPaneBg]);
        const Rgba text_colour = b.fill ? palette[kSlotOnAccent] : palette[kSlotText];
        // The loop goes on after a click, so the remaining buttons are still drawn in that frame.
        if (icon_text_button(fill, text_colour, std::nullopt, b.text).clicked) pressed = i;
    }
    // Ends the group before the ID level opened ahead of it is popped, which keeps the nesting in
    // order.
    frame.end();
    ImGui::PopID();
    return pressed;
}

}  // namespace tf::ui
