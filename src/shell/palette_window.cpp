// The command palette's window: header with the query field, the result list, the footer,
// and the step that runs the chosen row after the palette has closed.
#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>

#include "app/app.h"
#include "shell/keyboard.h"
#include "shell/palette.h"
#include "ui/draw.h"
#include "ui/icons.h"
#include "ui/item.h"
#include "ui/key_events.h"
#include "ui/palette.h"
#include "ui/text_field.h"
#include "ui/ui_probe.h"
#include "util/lang.h"
#include "util/utf8.h"

namespace tf {
namespace {

// Cap of the list's height in points, and also the height assumed until a first measurement has
// been stored.
constexpr float kListMaxHeight = 320.0f;

// Shared by the result count, the row details, the section headings and the footer; only the size
// differs between them.
ui::Font mono(float points) { return ui::Font::family(FontFamily::MonoMedium, points); }

// Centres an item of height `h` on a line of height `line_h` starting at `top`.
float centred_in_line(float top, float line_h, float h) { return top + std::max(0.0f, (line_h - h) * 0.5f); }

// Returns the identity of the query field.
ImGuiID palette_header(std::string& query, std::size_t n, const ui::ThemePalette& palette, bool& submitted) {
    // The line is laid out as icon, field, count. The count is measured before the field is
    // placed, because the field gets whatever width the other two leave.
    const float gap = ui::px(8.0f);
    const float frame_h = ImGui::GetFrameHeight();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const ui::IconImage icon = ui::lucide_icon("search", 15.0f, palette[ui::kSlotAccent]);
    ImGui::SetCursorScreenPos(ImVec2(start.x, centred_in_line(start.y, frame_h, icon.size_px)));
    icon.show();
    // fmt::runtime is needed because tr picks the format string at run time, so it cannot be
    // checked while compiling. The number belongs to the rows filtered before the field took this
    // frame's input, so it follows typing in the field one frame later.
    const std::string count = fmt::format(fmt::runtime(tr("{} resultat(s)", "{} result(s)")), n);
    const ui::Font count_font = mono(11.0f);
    const float count_w = count_font.measure(count).x;
    const float field_x = start.x + icon.size_px + gap;
    // GetContentRegionMax is relative to the window, so the window position is added to get a
    // right edge in screen coordinates like field_x. With a window at 200, a region end of 568,
    // field_x 230, a gap of 8 and a count 70 wide, the field gets 768 - 230 - 8 - 70 = 460. The 40
    // point minimum keeps the width positive.
    const float field_w =
        std::max(ui::px(40.0f), ImGui::GetContentRegionMax().x + ImGui::GetWindowPos().x - field_x - gap - count_w);
    ImGui::SetCursorScreenPos(ImVec2(field_x, start.y));
    ui::TextFieldOptions opts;
    opts.hint =
        tr("Commande, favori, disque, onglet, dossier recent...", "Command, favorite, drive, tab, recent folder...");
    opts.width = field_w;
    opts.request_focus = true;  // all typing goes to the query
    const ui::TextFieldResult r = ui::text_field("palette_query", query, opts);
    // A single-line field gives the keyboard up on Enter.
    submitted = r.deactivated && frame_has_press(key_code(GLFW_KEY_ENTER));
    const float count_h = count_font.measure(count).y;
    ImGui::SetCursorScreenPos(ImVec2(field_x + field_w + gap, centred_in_line(start.y, frame_h, count_h)));
    ui::label(count, palette[ui::kSlotWeak], count_font, "result_count");
    // The count was placed by hand, so the cursor is brought back to the left edge just below the
    // field. The empty item then makes the window take this position into account, which moving
    // the cursor alone does not do.
    ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + frame_h));
    ImGui::Dummy(ImVec2(0.0f, 0.0f));
    return r.response.id;
}

// One row; true when it was clicked.
bool palette_result_row(const PaletteItem& item, std::size_t index, bool selected, std::string_view match,
                        const ui::ThemePalette& palette) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ui::Font body = ui::Font::body();
    const ui::Font detail_font = mono(11.0f);
    const float margin_x = ui::px(10.0f);
    const float margin_y = ui::px(5.0f);
    // "Ag" has both an ascender and a descender, so the line height does not depend on the label
    // and the rows come out equally high. The 14 point minimum leaves room for the icon.
    const float line_h = std::max(body.measure("Ag").y, ui::px(14.0f));
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + width, min.y + line_h + 2.0f * margin_y);
    // The row's space is reserved before anything is drawn; the icon and texts below are then
    // painted at absolute positions inside it.
    ui::item_size(ImVec2(width, max.y - min.y), 0.0f);
    ImGui::PushID("palette_row");
    // The identity comes from the index, not from the label: two rows may carry the same label,
    // for instance a folder that is both a favorite and a recent one.
    ImGui::PushID(static_cast<int>(index));
    const ImGuiID id = ImGui::GetID("row");
    ImGui::PopID();
    ImGui::PopID();
    // The query field takes the keyboard back every frame, which would end a click held
    // across frames: the row acts on the press.
    bool clicked = false;
    if (ui::item_add(min, max, id)) clicked = ui::item_press(min, max, id, true).clicked;
    ui::ProbeItem* probe = ui::probe_add(fmt::format("palette_row:{}", index), min, max);
    if (probe) {
        probe->text = item.label;
        probe->icon = std::string(item.icon.name());
        probe->selected = selected;
    }
    const ui::ProbeScope probe_scope(probe);

    // Painted before the icon and the texts, since a draw list paints in the order of its calls
    // and the fill would otherwise cover them.
    if (selected) {
        dl->AddRectFilled(min, max, ui::col(palette[ui::kSlotSelectedRow]));
        dl->AddRectFilled(min, ImVec2(min.x + ui::px(2.0f), max.y), ui::col(palette[ui::kSlotAccent]));
    }
    const float top = min.y + margin_y;
    float x = min.x + margin_x;
    const ui::IconImage icon =
        ui::lucide_icon(item.icon, 14.0f, selected ? palette[ui::kSlotAccent] : palette[ui::kSlotWeak]);
    icon.draw(dl, ImVec2(x, centred_in_line(top, line_h, icon.size_px)));
    x += icon.size_px + ui::px(9.0f);
    const float text_y = centred_in_line(top, line_h, body.measure(item.label).y);
    // The match is lower-cased while the label keeps its own case, so palette_highlight gives
    // offsets into the label itself. For "New folder" and "fold" it yields [4, 8), and the pieces
    // are "New ", "fold" and "er". Without a usable range the label is drawn whole.
    const auto mark = palette_highlight(item.label, match);
    if (mark) {
        const std::string_view label = item.label;
        const std::string_view before = label.substr(0, mark->first);
        const std::string_view hit = label.substr(mark->first, mark->second - mark->first);
        const std::string_view after = label.substr(mark->second);
        const ui::Font strong = ui::Font::family(FontFamily::SansSemiBold, body.points);
        ui::draw_text(dl, body, ImVec2(x, text_y), palette[ui::kSlotText], before, "label_before");
        x += body.measure(before).x;
        ui::draw_text(dl, strong, ImVec2(x, text_y), palette[ui::kSlotAccent], hit, "label_match");
        // Measured in the semi-bold font it was drawn with; the body font's width would leave the
        // last piece overlapping or detached.
        x += strong.measure(hit).x;
        ui::draw_text(dl, body, ImVec2(x, text_y), palette[ui::kSlotText], after, "label_after");
    } else {
        ui::draw_text(dl, body, ImVec2(x, text_y), palette[ui::kSlotText], item.label, "label");
    }
    if (item.detail) {
        const ImVec2 ds = detail_font.measure(*item.detail);
        ui::draw_text(dl, detail_font, ImVec2(max.x - margin_x - ds.x, centred_in_line(top, line_h, ds.y)),
                      palette[ui::kSlotWeak], *item.detail, "detail");
    }
    // Refers to the row just submitted, and 0.5 brings it to the middle of the list. It runs in
    // every frame for the selected row, so the list follows the arrows.
    if (selected) ImGui::SetScrollHereY(0.5f);
    return clicked;
}

void section_heading(std::uint8_t section, bool first, const ui::ThemePalette& palette) {
    ui::add_space(first ? 2.0f : 8.0f);
    ui::label(section == 0 ? tr("Commandes", "Commands") : tr("Aller a", "Go to"), palette[ui::kSlotWeak], mono(10.0f),
              "section_heading");
    ui::add_space(2.0f);
}

// Expects the rows grouped by section, because a heading is written wherever the section differs
// from the row before: sections 0, 0, 1, 1 give headings above rows 0 and 2. `chosen` is written
// only on a click, and then replaces a choice that Enter made in the same frame.
void palette_result_list(const std::vector<PaletteItem>& rows, std::size_t selected, std::string_view match,
                         const ui::ThemePalette& palette, std::optional<PaletteAction>& chosen) {
    if (rows.empty()) {
        ui::add_space(8.0f);
        ui::label(tr("Aucun resultat.", "No results."), palette[ui::kSlotWeak], ui::Font::body(), "no_results");
        return;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i == 0 || rows[i].section != rows[i - 1].section) section_heading(rows[i].section, i == 0, palette);
        if (palette_result_row(rows[i], i, i == selected, match, palette)) chosen = rows[i].action;
    }
}

void palette_footer(const ui::ThemePalette& palette) {
    const ui::Font font = mono(11.0f);
    struct Hint {
        std::string_view key, word;
    };
    const Hint hints[] = {{"\u2191\u2193", tr("parcourir", "browse")},
                          {tr("Entree", "Enter"), tr("executer", "run")},
                          {tr("Echap", "Esc"), tr("fermer", "close")}};
    bool first = true;
    for (const Hint& h : hints) {
        // Keeps the hints on one line. It is skipped for the first hint, which would otherwise
        // join the item above the footer.
        if (!first) ImGui::SameLine(0.0f, ui::px(16.0f));
        first = false;
        ui::label(h.key, palette[ui::kSlotAccent], font, "footer_key");
        ImGui::SameLine(0.0f, ui::px(4.0f));
        ui::label(h.word, palette[ui::kSlotWeak], font, "footer_word");
    }
}

// The body: header, list in a scroll area at most 320 points high shrinking to its
// content (the height its content took in the previous frame), footer.
ImGuiID command_palette_window(std::string& query, const std::vector<PaletteItem>& rows, std::size_t selected,
                               std::string_view match, std::optional<PaletteAction>& chosen) {
    const ui::ThemePalette palette = ui::current_theme_palette();
    bool submitted = false;
    ImGuiID field = 0;
    {
        ui::ProbeScope scope("header");
        field = palette_header(query, rows.size(), palette, submitted);
    }
    // The bounds check matters with no rows: `selected` is then 0, and Enter must choose nothing.
    if (submitted && selected < rows.size()) chosen = rows[selected].action;
    ui::add_space(6.0f);
    ImGui::Separator();
    // Taken before BeginChild, so both the read here and the write inside the child use the
    // storage of the palette window under the same key.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID height_key = ImGui::GetID("results_height");
    const float last = storage->GetFloat(height_key, ui::px(kListMaxHeight));
    // The lower bound avoids a height of 0, which BeginChild takes as "use the remaining space".
    // Content measured at 150 gives a list 150 high in the next frame; anything beyond the cap
    // scrolls.
    const float height = std::clamp(last, 1.0f, ui::px(kListMaxHeight));
    if (ImGui::BeginChild("results", ImVec2(0.0f, height), false, 0)) {
        ui::ProbeScope scope("results");
        const float top = ImGui::GetCursorPosY();
        palette_result_list(rows, selected, match, palette, chosen);
        // The difference of two cursor positions does not depend on the scroll offset, so the full
        // content height is stored even when only a part is visible.
        storage->SetFloat(height_key, ImGui::GetCursorPosY() - top + ImGui::GetStyle().WindowPadding.y);
    }
    // Required whatever BeginChild returned, as is End for the window in command_palette_step.
    ImGui::EndChild();
    ui::add_space(4.0f);
    ImGui::Separator();
    ui::add_space(4.0f);
    ui::ProbeScope scope("footer");
    palette_footer(palette);
    return field;
}

}  // namespace

void command_palette_step(App& app) {
    if (!app.palette_query) return;
    // Escape closes first, whatever else the frame holds; the press stays for others.
    if (frame_has_press(key_code(GLFW_KEY_ESCAPE))) {
        app.palette_query.reset();
        return;
    }
    // The query field takes the keyboard only a frame or two after the palette opened:
    // what is typed before goes to the query all the same.
    const std::size_t query_before = app.palette_query->size();
    // A field that holds the keyboard inserts the characters itself, so this guard keeps them from
    // being added twice. Control characters and DEL are dropped; the rest is appended as UTF-8.
    if (!text_field_has_keyboard())
        for (const char32_t c : frame_key_events().chars)
            if (c >= 0x20 && c != 0x7F) append_utf8(*app.palette_query, c);
    const bool typed_before_focus = app.palette_query->size() != query_before;
    const std::string match = palette_match_query(*app.palette_query);
    // Filtering precedes the window, so edits made in the field narrow the list from the next
    // frame on.
    const std::vector<PaletteItem> rows = palette_filter(palette_items(app), match);
    const std::size_t n = rows.size();
    // The list may have shrunk since the index was stored: index 7 with 3 rows left becomes 2. The
    // arrows stop at both ends instead of wrapping around.
    std::size_t selected = n == 0 ? 0 : std::min(app.palette_selected, n - 1);
    if (n > 0) {
        if (frame_has_press(key_code(GLFW_KEY_DOWN))) selected = std::min(selected + 1, n - 1);
        if (frame_has_press(key_code(GLFW_KEY_UP)) && selected > 0) selected -= 1;
    }

    // The field edits this copy, which is written back once the window has ended.
    std::string query = *app.palette_query;
    std::optional<PaletteAction> chosen;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const float width = ui::px(560.0f) + 2.0f * ImGui::GetStyle().WindowPadding.x;
    // The pivot (0.5, 0) puts the middle of the window's top edge at this point, so it stays
    // centred whatever its width.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + ui::px(90.0f)), ImGuiCond_Always,
                            ImVec2(0.5f, 0.0f));
    // Equal minimum and maximum widths fix the width, while the height stays free to follow the
    // content through AlwaysAutoResize.
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0.0f), ImVec2(width, FLT_MAX));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;
    ImGuiID field = 0;
    if (ImGui::Begin("command_palette", nullptr, flags)) {
        ui::ProbeScope scope("command_palette");
        field = command_palette_window(query, rows, selected, match, chosen);
    }
    ImGui::End();
    // A field taking the keyboard again keeps its old cursor and selection: after text it
    // did not see typed, the cursor goes to the end.
    if (typed_before_focus) ui::move_text_cursor_to_end(field);

    app.palette_query = std::move(query);
    app.palette_selected = selected;
    // The query is stored first and cleared here, so the action finds the palette closed, and
    // whatever it puts into the palette's state is not overwritten afterwards.
    if (chosen) {
        app.palette_query.reset();
        run_palette_action(app, *chosen);
    }
}

}  // namespace tf
