#pragma once
// The drawing vocabulary under the shared widgets, on Dear ImGui 1.86. Every later panel
// may use it too. Rules that hold for all UI of the program:
//  - sizes are in points; `px(points)` turns them into ImGui units (pixels at the zoom);
//  - colours are Rgba; `col()` applies ImGui's current alpha (disabled blocks);
//  - texts go through `Font` (a family at a size) so that the probe knows what was drawn;
//  - whole-rectangle click targets are `click_target()` (an invisible button that allows
//    overlap); inner buttons are added after it and take the click where they are;
//  - never ImGui::ImageButton (its id is the texture: two identical icons collide).
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <imgui.h>

#include "ui/fonts.h"
#include "ui/palette.h"
#include "ui/ui_probe.h"

namespace tf::ui {

// Points to ImGui units at the zoom of the live style.
float px(float points);
ImVec2 px(ImVec2 points);

// The colour packed for a draw list, with ImGui's current alpha applied.
ImU32 col(Rgba c);

// A font family at a size in points. `family` nullopt-like "body" = the body text style.
struct Font {
    ImFont* font = nullptr;
    float size_px = 0;      // drawn size, ImGui units
    float points = 0;       // requested size in points
    const char* name = "";  // probe name: "proportional", "GeistMono-Medium", ...

    static Font body();                                   // proportional at the body size
    static Font family(FontFamily family, float points);  // any family at any size
    ImVec2 measure(std::string_view text) const;
};

// The toolkit's response of an interactive item.
struct Response {
    ImGuiID id = 0;
    ImVec2 min{}, max{};
    bool hovered = false;
    bool held = false;
    bool clicked = false;            // primary click (or keyboard activation)
    bool secondary_clicked = false;  // right click
    bool double_clicked = false;

    ImVec2 size() const { return ImVec2(max.x - min.x, max.y - min.y); }
};

// Draws `text` with its top-left corner at `pos` (no layout) and records a probe item
// named `probe_name` (nothing recorded when empty).
void draw_text(ImDrawList* dl, const Font& font, ImVec2 pos, Rgba colour, std::string_view text,
               std::string_view probe_name = "text");

// A text label as a layout item (like ImGui::TextUnformatted) in a font and colour.
void label(std::string_view text, Rgba colour, const Font& font = Font::body(), std::string_view probe_name = {});

// Extra vertical space before the next item (in addition to the item spacing). For
// horizontal space use ImGui::SameLine(0, px(points)).
void add_space(float points);
// A horizontal separator line across the available width, `spacing` points high with the
// line in its middle, in the style's separator colour.
void separator(float spacing_points = 6.0f);

// The interactive height of the toolkit (UiStyle.min_interact_height), ImGui units.
float interact_height();

// An invisible button over [min, max] that allows later items to overlap it (they take
// the click where they are; note that ImGui then only hovers it once the pointer has
// rested on it for a frame). Does not move the layout cursor. Nothing is drawn.
// `allow_overlap` false: a plain invisible button (for targets without inner buttons).
Response click_target(ImGuiID id, ImVec2 min, ImVec2 max, bool allow_overlap = true);
// The same for a rectangle that the caller has already laid out with ItemSize.
Response item_click_target(ImGuiID id, ImVec2 min, ImVec2 max, bool allow_overlap = true);

// A button frame laid out at the cursor: content of `content` size (ImGui units) centred
// in it, padded by the style's button padding when `framed`, at least `min_size` (units).
// Framed: `fill` in every state, outline of the widget state (border at rest, accent when
// hovered or pressed), corner radius `rounding` (units). Frameless: nothing drawn.
// Returns the response and the top-left corner of the content.
struct ButtonFrame {
    Rgba fill = Rgba::transparent();
    float rounding = 0;  // units
    ImVec2 min_size{};   // units
    bool framed = true;
    float padding_x = -1.0f;  // side padding when framed (units); < 0: the style's button padding
};
Response button_frame(ImGuiID id, ImVec2 content, const ButtonFrame& look, ImVec2* content_pos);
// The size button_frame gives a button with this content and look (ImGui units), for
// placing it before it is drawn (right-to-left rows).
ImVec2 button_frame_size(ImVec2 content, const ButtonFrame& look);
// The same button over a rectangle placed by the caller (no layout).
Response button_in(ImGuiID id, ImVec2 min, ImVec2 max, const ButtonFrame& look);

// A frame around content of unknown size ("framed content uses draw-list channels"):
// the content is drawn into the front channel of a splitter of its own (so frames nest),
// then the fill and border are drawn behind it once its rectangle is known.
//     FramedGroup f({.fill = p[10], .rounding = 4, .margin = {8, 8, 0, 0}, .full_width = true});
//     ... content ...
//     const ImRect r = f.end();   // the frame's rectangle (margins included)
struct FrameLook {
    Rgba fill = Rgba::transparent();
    Rgba border = Rgba::transparent();
    float border_width = 0;     // points
    float rounding = 0;         // points
    ImVec4 margin{0, 0, 0, 0};  // points: left, right, top, bottom
    ImVec2 min_inner{0, 0};     // points: minimum size of the content area
    bool full_width = false;    // the frame takes the whole available width
};
class FramedGroup {
public:
    explicit FramedGroup(const FrameLook& look);
    ~FramedGroup();  // ends it when end() was not called
    FramedGroup(const FramedGroup&) = delete;
    FramedGroup& operator=(const FramedGroup&) = delete;
    // Ends the frame, lays out its whole rectangle and returns it (min, max).
    std::pair<ImVec2, ImVec2> end();

private:
    FrameLook look_;
    ImDrawListSplitter splitter_;
    ImDrawList* dl_ = nullptr;
    ImVec2 start_{};
    float avail_w_ = 0;
    bool ended_ = false;
};

// Frames a widget state the way the style draws outlines.
ImU32 outline_colour(const Response& r);

// Turns `text` to upper case with full Unicode rules ("straße" -> "STRASSE").
std::string to_upper(std::string_view text);

}  // namespace tf::ui
