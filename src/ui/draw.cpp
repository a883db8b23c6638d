/*
 * Drawing and widget helpers on top of Dear ImGui's internal window API. Text goes through Font,
 * which measures and draws with the same pixel size; the clickable helpers add an item for a
 * rectangle and hand it to behave, which fills the Response their callers read. Many of them also
 * report to the probe what they placed, even where nothing is drawn. FramedGroup wraps content
 * whose size is known only afterwards, so its frame is painted at the end but lies underneath.
 */
#include "ui/draw.h"

#include <imgui_internal.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/style.h"

namespace tf::ui {

float px(float points) { return ui_style().px(points); }
ImVec2 px(ImVec2 p) { return ImVec2(px(p.x), px(p.y)); }

// Colours passed directly to a draw list do not get ImGui's global alpha, so it is applied here:
// alpha 200 under a style alpha of 0.5 becomes 100. Without a context the colour keeps its own
// alpha.
ImU32 col(Rgba c) {
    const float alpha = ImGui::GetCurrentContext() != nullptr ? ImGui::GetStyle().Alpha : 1.0f;
    const float a = std::clamp(c.a * alpha, 0.0f, 255.0f);
    return c.with_alpha(static_cast<std::uint8_t>(std::lround(a))).u32();
}

Font Font::body() {
    Font f;
    f.font = font_for(TextStyle::Body);
    f.points = ui_style().text_sizes.body;
    f.size_px = px(f.points);
    f.name = font_family_name(FontFamily::Proportional);
    return f;
}

Font Font::family(FontFamily family, float points) {
    Font f;
    f.font = named_font(family, points);
    f.points = points;
    f.size_px = px(points);
    f.name = font_family_name(family);
    return f;
}

// Empty text still has the height of one line, so a row does not collapse. The width is rounded up
// to whole pixels so that the last glyph fits.
ImVec2 Font::measure(std::string_view text) const {
    ImFont* fnt = font != nullptr ? font : ImGui::GetFont();
    if (fnt == nullptr) return ImVec2(0, size_px);
    ImVec2 s = fnt->CalcTextSizeA(size_px, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
    s.y = std::max(s.y, size_px);
    return ImVec2(std::ceil(s.x), s.y);
}

// A null draw list skips only the drawing; the probe still gets the text, its rectangle and its
// font size in points rather than pixels.
void draw_text(ImDrawList* dl, const Font& font, ImVec2 pos, Rgba colour, std::string_view text,
               std::string_view probe_name) {
    ImFont* fnt = font.font != nullptr ? font.font : ImGui::GetFont();
    if (dl != nullptr && fnt != nullptr && !text.empty()) {
        fonts_note_text(fnt, text);
        dl->AddText(fnt, font.size_px, pos, col(colour), text.data(), text.data() + text.size());
    }
    if (!probe_name.empty()) {
        const ImVec2 s = font.measure(text);
        if (ProbeItem* it = probe_add(probe_name, pos, ImVec2(pos.x + s.x, pos.y + s.y))) {
            it->text = std::string(text);
            it->font = font.name;
            it->size = font.points;
            it->color = colour;
        }
    }
}

void label(std::string_view text, Rgba colour, const Font& font, std::string_view probe_name) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    const ImVec2 size = font.measure(text);
    const ImVec2 pos = w->DC.CursorPos;
    const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    ImGui::ItemSize(size, 0.0f);
    // False when the item is clipped. The space is already taken by then, and the null list passed
    // below still lets the probe record the label.
    const bool visible = ImGui::ItemAdd(bb, 0);
    std::string name;
    if (probe_name.empty()) {
        name = "label:";
        name += text;
    } else {
        name = probe_name;
    }
    draw_text(visible ? w->DrawList : nullptr, font, pos, colour, text, name);
}

// Moves the cursor directly instead of adding an item, so ImGui puts no item spacing around the
// gap.
void add_space(float points) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    const float d = px(points);
    w->DC.CursorPos.y += d;
    // ImGui derives the content size from CursorMaxPos; without this a gap at the very end would
    // not count. A negative gap moves the cursor up and leaves the maximum alone.
    w->DC.CursorMaxPos.y = std::max(w->DC.CursorMaxPos.y, w->DC.CursorPos.y);
}

void separator(float spacing_points) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    const float h = px(spacing_points);
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const ImVec2 pos = w->DC.CursorPos;
    const ImRect bb(pos, ImVec2(pos.x + width, pos.y + h));
    ImGui::ItemSize(ImVec2(width, h), 0.0f);
    if (!ImGui::ItemAdd(bb, 0)) return;
    // The line sits on a whole pixel in the middle of the space: at y 10 with height 7 the middle
    // is 13.5, drawn at 13.
    const float y = std::floor(pos.y + h * 0.5f);
    w->DrawList->AddLine(ImVec2(bb.Min.x, y), ImVec2(bb.Max.x, y), ImGui::GetColorU32(ImGuiCol_Separator),
                         std::max(1.0f, px(1.0f)));
}

float interact_height() { return ui_style().min_interact_height; }

namespace {
// Works on an item that ItemAdd has already accepted; callers return an idle Response for a
// clipped one without coming here.
Response behave(ImGuiID id, const ImRect& bb, ImGuiButtonFlags flags) {
    Response r;
    r.id = id;
    r.min = bb.Min;
    r.max = bb.Max;
    bool hovered = false, held = false;
    r.clicked = ImGui::ButtonBehavior(bb, id, &hovered, &held, flags | ImGuiButtonFlags_MouseButtonLeft);
    r.hovered = hovered;
    r.held = held;
    // The keyboard's focus, moved here by the toolkit's navigation, is drawn around it.
    ImGui::RenderNavHighlight(bb, id);
    if (probe_enabled()) {
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        if (g.NavId == id && !g.NavDisableHighlight) probe_add("nav_focus", bb.Min, bb.Max);
    }
    // These two queries know only the mouse button, not the item, so without the hover test a
    // click anywhere would count for each target.
    if (hovered) {
        r.secondary_clicked = ImGui::IsMouseClicked(ImGuiMouseButton_Right);
        r.double_clicked = ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    }
    return r;
}
}  // namespace

Response item_click_target(ImGuiID id, ImVec2 min, ImVec2 max, bool allow_overlap) {
    const ImRect bb(min, max);
    if (!ImGui::ItemAdd(bb, id)) {
        Response r;
        r.id = id;
        r.min = min;
        r.max = max;
        return r;
    }
    if (!allow_overlap) return behave(id, bb, 0);
    Response r = behave(id, bb, ImGuiButtonFlags_AllowItemOverlap);
    // Lets an item submitted later over the same area take the hover, for example a small button
    // inside a clickable row.
    ImGui::SetItemAllowOverlap();
    return r;
}

Response click_target(ImGuiID id, ImVec2 min, ImVec2 max, bool allow_overlap) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    // Keep the layout as it is: ItemAdd without ItemSize.
    const ImVec2 cursor = w->DC.CursorPos;
    Response r = item_click_target(id, min, max, allow_overlap);
    w->DC.CursorPos = cursor;
    return r;
}

ImU32 outline_colour(const Response& r) {
    const UiStyle& u = ui_style();
    // Held is tested before hovered, since a pressed widget is usually both.
    const WidgetVisuals& v = u.widget(r.held      ? WidgetState::Pressed
                                      : r.hovered ? WidgetState::Hovered
                                                  : WidgetState::AtRest);
    return ImGui::GetColorU32(v.outline);
}

Response button_in(ImGuiID id, ImVec2 min, ImVec2 max, const ButtonFrame& look) {
    const ImRect bb(min, max);
    if (!ImGui::ItemAdd(bb, id)) {
        Response r;
        r.id = id;
        r.min = bb.Min;
        r.max = bb.Max;
        return r;
    }
    // The behaviour runs before the drawing, so the outline shows this frame's state. The caller
    // draws its content after this returns, on top of the fill.
    Response r = behave(id, bb, 0);
    if (look.framed) {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const UiStyle& u = ui_style();
        if (look.fill.a > 0) dl->AddRectFilled(bb.Min, bb.Max, col(look.fill), look.rounding);
        // The width comes from the resting state whatever the button is doing, so only the
        // outline's colour changes.
        const float t = u.widget(WidgetState::AtRest).outline_width;
        if (t > 0) dl->AddRect(bb.Min, bb.Max, outline_colour(r), look.rounding, 0, t);
    }
    return r;
}

namespace {
ImVec2 frame_padding(const ButtonFrame& look) {
    if (!look.framed) return ImVec2(0, 0);
    ImVec2 pad = ui_style().button_padding;
    // A negative padding_x keeps the style's horizontal padding; 0 is a real value and removes it.
    if (look.padding_x >= 0.0f) pad.x = look.padding_x;
    return pad;
}
}  // namespace

// The minimum size applies to the padded size. Content 20.4 x 14 with padding 4 x 3 gives 28.4 x
// 20, rounded up to 29 x 20.
ImVec2 button_frame_size(ImVec2 content, const ButtonFrame& look) {
    const ImVec2 pad = frame_padding(look);
    ImVec2 size(content.x + 2 * pad.x, content.y + 2 * pad.y);
    size.x = std::max(size.x, look.min_size.x);
    size.y = std::max(size.y, look.min_size.y);
    return ImVec2(std::ceil(size.x), std::ceil(size.y));
}

Response button_frame(ImGuiID id, ImVec2 content, const ButtonFrame& look, ImVec2* content_pos) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    const ImVec2 pad = frame_padding(look);
    const ImVec2 size = button_frame_size(content, look);
    const ImVec2 pos = w->DC.CursorPos;
    // Passing the vertical padding as the baseline offset lines the button's text up with other
    // text on the same row. The position was read before this call because ItemSize moves the
    // cursor.
    ImGui::ItemSize(size, pad.y);
    if (content_pos != nullptr)
        *content_pos =
            ImVec2(std::floor(pos.x + (size.x - content.x) * 0.5f), std::floor(pos.y + (size.y - content.y) * 0.5f));
    return button_in(id, pos, ImVec2(pos.x + size.x, pos.y + size.y), look);
}

FramedGroup::FramedGroup(const FrameLook& look) : look_(look) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    dl_ = w->DrawList;
    start_ = w->DC.CursorPos;
    avail_w_ = ImGui::GetContentRegionAvail().x;
    // Two channels, because the frame's size is known only in end(): the content records into
    // channel 1, the frame later goes into channel 0, and merging puts channel 0 underneath.
    splitter_.Split(dl_, 2);
    splitter_.SetCurrentChannel(dl_, 1);
    ImGui::BeginGroup();  // outer: the whole frame
    // The margin's four values are used as x left, y right, z top and w bottom, all in points.
    ImGui::SetCursorScreenPos(ImVec2(start_.x + px(look_.margin.x), start_.y + px(look_.margin.z)));
    ImGui::BeginGroup();  // inner: the content
    if (look_.full_width) ImGui::PushItemWidth(std::max(1.0f, avail_w_ - px(look_.margin.x) - px(look_.margin.y)));
}

FramedGroup::~FramedGroup() {
    if (!ended_) end();
}

std::pair<ImVec2, ImVec2> FramedGroup::end() {
    // A second call must not pop the groups again; it returns an empty rectangle at the start
    // position.
    if (ended_) return {start_, start_};
    ended_ = true;
    // Undoes the constructor in reverse order: item width, inner group, outer group. The inner
    // group's rectangle has to be read straight after its EndGroup, while it is still the last
    // item.
    if (look_.full_width) ImGui::PopItemWidth();
    ImGui::EndGroup();
    const ImVec2 inner_min = ImGui::GetItemRectMin();
    ImVec2 inner_max = ImGui::GetItemRectMax();
    inner_max.x = std::max(inner_max.x, inner_min.x + px(look_.min_inner.x));
    inner_max.y = std::max(inner_max.y, inner_min.y + px(look_.min_inner.y));
    ImVec2 max(inner_max.x + px(look_.margin.y), inner_max.y + px(look_.margin.w));
    if (look_.full_width) max.x = std::max(max.x, start_.x + avail_w_);
    // The outer group takes the whole frame: a zero-height item at its bottom right.
    ImGui::SetCursorScreenPos(ImVec2(start_.x, max.y));
    ImGui::Dummy(ImVec2(max.x - start_.x, 0.0f));
    ImGui::EndGroup();
    splitter_.SetCurrentChannel(dl_, 0);
    const float rounding = px(look_.rounding);
    if (look_.fill.a > 0) dl_->AddRectFilled(start_, max, col(look_.fill), rounding);
    if (look_.border_width > 0 && look_.border.a > 0)
        dl_->AddRect(start_, max, col(look_.border), rounding, 0, px(look_.border_width));
    splitter_.Merge(dl_);
    return {start_, max};
}

// The root locale keeps the result independent of the user's language, so "i" becomes "I" even
// under Turkish. The text can grow, as "ß" becomes "SS", so callers cannot assume equal lengths.
std::string to_upper(std::string_view text) {
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.toUpper(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

}  // namespace tf::ui
