/*
 * Draws the text editor window and turns clicks into requests that are applied once drawing is
 * over. The toolbar comes first, then either a refusal message or the bands, the scrolling text
 * and the status line. The drawing functions share the editor record: small changes such as hiding
 * a bar are made on it directly, while saving, closing and reloading are only noted in the request
 * flags. Find presses act after their bar is drawn and before the text area, so the area can pick
 * up a new selection or replaced text in the same frame.
 */
#include "editor/editor_window.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/actions/editor_actions.h"
#include "app/app.h"
#include "editor/editor_file.h"
#include "editor/find.h"
#include "editor/text_decode.h"
#include "ui/draw.h"
#include "ui/frames_owed.h"
#include "ui/icons.h"
#include "ui/item.h"
#include "ui/palette.h"
#include "ui/text_area.h"
#include "ui/text_field.h"
#include "ui/widgets.h"
#include "util/format.h"
#include "util/lang.h"
#include "util/path_utf8.h"

namespace tf {
namespace {

using ui::Font;
using ui::px;
using ui::ThemePalette;

std::string t(std::string_view fr, std::string_view en) { return std::string(tr(fr, en)); }

// Counts line breaks plus one, so an empty text has one line and "a\n" has two, the second being
// empty.
std::uint64_t count_lines(std::string_view text) {
    return static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

// Zero counts as one digit; 999 gives 3 and 1000 gives 4.
int digits(std::uint64_t n) {
    int d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

// Line and column (both from 1, counted in characters) of a byte offset.
std::pair<std::uint64_t, std::uint64_t> line_and_column(std::string_view text, std::uint64_t cursor) {
    const std::string_view before = text.substr(0, std::min<std::uint64_t>(cursor, text.size()));
    const std::uint64_t line = static_cast<std::uint64_t>(std::count(before.begin(), before.end(), '\n')) + 1;
    const std::size_t last_lf = before.rfind('\n');
    const std::string_view on_line = last_lf == std::string_view::npos ? before : before.substr(last_lf + 1);
    std::uint64_t col = 1;
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so a two-byte letter
    // moves the column by one.
    for (const char c : on_line)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++col;
    return {line, col};
}

// The x (window coordinates) at which items of `width` end at the right edge, for a row of
// the window itself (not inside a band).
float right_aligned_x(float width) { return ImGui::GetWindowContentRegionMax().x - width; }

// The margin inside a framed band, left and right (points).
constexpr float kBandMargin = 10.0f;

// Puts the next item of a band's row so that items `width` wide end at the band's inner
// right edge, and never left of where the row has got to. In screen positions: inside the
// band's group the toolkit counts a line's offsets from where the group starts.
void same_line_at_band_right(float width) {
    ImGui::SameLine();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // When the row already reaches past the wanted x, the item simply follows it and does not
    // overlap.
    ui::move_cursor_to(ImVec2(std::max(at.x, ui::content_region_right() - px(kBandMargin) - width), at.y));
}

void toolbar(EditorState& ed, EditorRequests& rq, const ThemePalette& p) {
    ui::ProbeScope scope("toolbar");
    ui::lucide_icon("file-pen-line", 15.0f, p[ui::kSlotText]).show();
    if (ed.unsaved_changes) {
        ImGui::SameLine(0, px(6.0f));
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float r = px(3.0f), h = ImGui::GetTextLineHeight();
        ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(at.x + r, at.y + h * 0.5f), r, ui::col(p[ui::kSlotAccent]));
        // Drawing into the draw list takes no layout space, so the dummy item reserves the dot's
        // width for the title that follows.
        ImGui::Dummy(ImVec2(2 * r, h));
        ui::probe_add("dirty_dot", at, ImVec2(at.x + 2 * r, at.y + h));
    }
    ImGui::SameLine(0, px(8.0f));
    ui::label(ed.title, p[ui::kSlotText], Font::family(FontFamily::SansSemiBold, 14.0f), "title");
    ImGui::SameLine(0, px(10.0f));
    ui::label(ed.subtitle, p[ui::kSlotWeak], Font::family(FontFamily::MonoMedium, 11.0f), "origin");

    const bool loaded = ed.is_loaded();
    const bool can_save = loaded && !ed.read_only;
    const std::string save_text = t("Enregistrer", "Save");
    const float gap = px(6.0f);
    const float close_w = px(20.0f);
    const float save_w = can_save ? ui::icon_text_button_size("save", save_text).x + gap : 0.0f;
    const float search_w = loaded ? ui::toolbar_icon_button_size("search", "").x + gap : 0.0f;
    // The widths of the buttons that will be shown are added up first, because the row is placed
    // from left to right but must end at the right edge. At scale 1, a search button of 24 and a
    // save button of 70 give 20 + 76 + 30 = 126 points before that edge. Each button then moves x
    // on by its own width and gap, so a new button must appear both in this sum and in those
    // steps.
    float x = right_aligned_x(close_w + save_w + search_w);
    if (loaded) {
        ImGui::SameLine(x);
        if (ui::toolbar_icon_button(ui::Rgba::transparent(), p[ui::kSlotWeak], "search", "").clicked) {
            // The bands are drawn after the toolbar, so the find bar opens and takes the keyboard
            // in this same frame. The replace row and the go-to bar are closed to leave a plain
            // search.
            ed.show_find = true;
            ed.show_replace = false;
            ed.show_goto_line = false;
            ed.focus_find_pending = true;
        }
        ui::item_tooltip(tr("Rechercher (Ctrl+F)", "Search (Ctrl+F)"));
        x += search_w;
    }
    if (can_save) {
        ImGui::SameLine(x);
        if (ui::icon_text_button(p[ui::kSlotPaneBg], p[ui::kSlotText], ui::OptIcon("save"), save_text).clicked)
            rq.save = true;
        x += save_w;
    }
    ImGui::SameLine(x);
    if (ui::lucide_icon_image("x", p[ui::kSlotWeak]).clicked) rq.close = true;
}

void refusal_view(const EditorState& ed, EditorRequests& rq, const ThemePalette& p) {
    ui::ProbeScope scope("refusal");
    // The caller comes here only when the record is not loaded, which leaves two cases: too large,
    // or not text. The size is read from the variant in the first case alone, since std::get would
    // throw in the other.
    const bool too_large = std::holds_alternative<EditorTooLarge>(ed.load_status);
    ui::add_space(6.0f);
    ui::lucide_icon("triangle-alert", 16.0f, p[ui::kSlotWarning]).show();
    ImGui::SameLine(0, px(8.0f));
    ui::label(too_large ? t("Fichier trop volumineux", "File too large")
                        : t("Ce fichier n'est pas du texte", "This file is not text"),
              p[ui::kSlotText], Font::family(FontFamily::SansSemiBold, 13.0f), "title");
    std::string text;
    if (too_large) {
        const std::uint64_t size = std::get<EditorTooLarge>(ed.load_status).size;
        text = fmt::format(
            fmt::runtime(tr("{} pese {}, la limite d'edition est a {}. Au-dela de cette limite, l'interface "
                            "remet en page tout le texte a chaque frappe et la fenetre deviendrait inutilisable.",
                            "{} is {}, the editing limit is {}. Beyond that limit the interface lays out the "
                            "whole text again on every keystroke and the window would become unusable.")),
            ed.title, format_byte_size(size), format_byte_size(kEditorMaxFileSize));
    } else {
        text =
            t("Octets nuls ou trop de caracteres de controle detectes dans les premiers 64 Kio (meme heuristique que "
              "l'apercu au survol). L'ouvrir comme texte remplacerait des octets invalides et l'enregistrement "
              "risquerait de detruire le fichier : l'edition est refusee.",
              "Null bytes or too many control characters detected in the first 64 KiB (same heuristic as the hover "
              "preview). Opening it as text would replace invalid bytes, and saving could corrupt the file: editing "
              "is refused.");
    }
    const Font body = Font::family(FontFamily::Proportional, 12.5f);
    ImGui::PushFont(body.font);
    ImGui::PushStyleColor(ImGuiCol_Text, p[ui::kSlotText].vec4());
    const ImVec2 at = ImGui::GetCursorScreenPos();
    fonts_note_widget_text(text);
    // The text goes through "%s" because it can contain the file's title, where a percent sign
    // would otherwise be read as a format code.
    ImGui::TextWrapped("%s", text.c_str());
    ImGui::PopStyleColor();
    ImGui::PopFont();
    if (ui::ProbeItem* it = ui::probe_add("explanation", at, ImGui::GetItemRectMax())) it->text = text;
    ui::add_space(12.0f);
    if (ui::icon_text_button(p[ui::kSlotPaneBg], p[ui::kSlotText], std::nullopt, t("Fermer", "Close")).clicked)
        rq.close = true;
    // A file that is not text gets no such button, just the close button.
    if (too_large) {
        ImGui::SameLine(0, px(6.0f));
        if (ui::icon_text_button(p[ui::kSlotPaneBg], p[ui::kSlotText], std::nullopt,
                                 t("Editeur du systeme", "System editor"))
                .clicked)
            rq.system_editor = true;
    }
}

void read_only_badge(const EditorState& ed, EditorRequests& rq, const ThemePalette& p) {
    ui::ProbeScope scope("read_only");
    ui::FramedGroup frame(
        {.fill = p[ui::kSlotPanelBg], .rounding = 4, .margin = {kBandMargin, kBandMargin, 4, 4}, .full_width = true});
    ui::lucide_icon("lock", 13.0f, p[ui::kSlotWarning]).show();
    ImGui::SameLine(0, px(6.0f));
    const std::string reason = ed.read_only_reason.value_or(t("lecture seule", "read-only"));
    ui::label(reason, p[ui::kSlotText], Font::family(FontFamily::Proportional, 12.0f), "reason");
    // The button is for a local file whose reason is the read-only mark. Other reasons, such as
    // NUL characters in the text, would remain after the mark is removed, and archive or remote
    // files are shown from a temporary copy.
    if (std::holds_alternative<EditorOriginLocal>(ed.origin) && ed.read_only_mark) {
        const std::string button = t("Retirer l'attribut", "Remove attribute");
        same_line_at_band_right(ui::icon_text_button_size(std::nullopt, button).x);
        if (ui::icon_text_button(p[ui::kSlotPaneBg], p[ui::kSlotText], std::nullopt, button).clicked)
            rq.remove_attribute = true;
    }
    frame.end();
}

// What was pressed in the find bar in this frame, acted on after it in this order.
struct FindPresses {
    bool next = false;
    bool previous = false;
    bool replace = false;
    bool replace_all = false;
};

// The label is also the ImGui identity of the box, so two boxes with the same text in one scope
// would clash. The probe records the value after the click.
bool check_box(std::string_view text, bool& value) {
    const std::string label(text);
    const bool changed = ImGui::Checkbox(label.c_str(), &value);
    if (ui::ProbeItem* it = ui::probe_add("checkbox:" + label, ImGui::GetItemRectMin(), ImGui::GetItemRectMax())) {
        it->text = label;
        it->selected = value;
    }
    return changed;
}

// A single-line field in GeistMono-Medium 12.
ui::TextFieldResult mono_field(std::string_view id, std::string& text, float width, bool focus,
                               bool hold_focus = false) {
    ImGui::PushFont(Font::family(FontFamily::MonoMedium, 12.0f).font);
    ui::TextFieldOptions o;
    o.width = width;
    o.request_focus = focus;
    o.hold_focus = hold_focus;
    const ui::TextFieldResult r = ui::text_field(id, text, o);
    ImGui::PopFont();
    return r;
}

// The stored index counts from 0 and the display from 1, so index 2 of 7 matches reads "3 of 7".
// An empty query gives an empty text, for which the find bar draws no counter.
std::string match_counter(const EditorState& ed) {
    if (ed.find_query.empty()) return {};
    if (ed.matches.empty()) return t("0 resultat", "0 results");
    return fmt::format(fmt::runtime(tr("{} sur {}", "{} of {}")), ed.current_match + 1, ed.matches.size());
}

// Find row, replace row (writable files only) and options row in one framed band.
FindPresses find_bar(EditorState& ed, const ThemePalette& p) {
    FindPresses pressed;
    ui::ProbeScope scope("find");
    ui::FramedGroup frame(
        {.fill = p[ui::kSlotPanelBg], .rounding = 4, .margin = {kBandMargin, kBandMargin, 4, 4}, .full_width = true});
    const Font small = Font::family(FontFamily::MonoMedium, 11.0f);

    ui::lucide_icon("search", 13.0f, p[ui::kSlotWeak]).show();
    ImGui::SameLine(0, px(6.0f));
    const bool focus = ed.focus_find_pending;
    // Cleared as soon as it is read, so the field asks for the keyboard once and the user can then
    // move elsewhere.
    ed.focus_find_pending = false;
    // The field leaves 220 points for the counter, arrows and close button. At scale 1, 800 points
    // available give a field of 580, while 250 would leave 30 and so give the minimum of 80.
    const auto query = mono_field("find_query", ed.find_query,
                                  std::max(px(80.0f), ImGui::GetContentRegionAvail().x - px(220.0f)), focus);
    // The matches are rebuilt before the counter below is made, so it already counts for the new
    // query.
    if (query.changed) editor_find_build(ed);
    // This must come before the submit test: a field that is active in the frame Enter is pressed
    // would otherwise clear the stepping mode that the press has just started.
    if (query.active) ed.stepping_from_find = false;
    if (query.submitted) {
        if (ImGui::GetIO().KeyShift) pressed.previous = true;
        else pressed.next = true;
        ed.stepping_from_find = true;
    }
    const std::string counter = match_counter(ed);
    if (!counter.empty()) {
        ImGui::SameLine(0, px(8.0f));
        ui::label(counter, p[ui::kSlotWeak], small, "counter");
    }
    ImGui::SameLine(0, px(8.0f));
    if (ui::lucide_icon_image("chevron-up", p[ui::kSlotText], 14.0f).clicked) pressed.previous = true;
    ImGui::SameLine(0, px(2.0f));
    if (ui::lucide_icon_image("chevron-down", p[ui::kSlotText], 14.0f).clicked) pressed.next = true;
    same_line_at_band_right(px(20.0f));
    // Hiding the bar takes effect in the next frame; presses gathered in this one are still acted
    // on.
    if (ui::lucide_icon_image("x", p[ui::kSlotWeak]).clicked) ed.show_find = false;

    // The replace row stays away from a read-only text even when it was asked for, so neither
    // replace press can arise there.
    if (ed.show_replace && !ed.read_only) {
        ui::lucide_icon("replace", 13.0f, p[ui::kSlotWeak]).show();
        ImGui::SameLine(0, px(6.0f));
        (void)mono_field("replace_text", ed.replace_text,  // read when a replace is pressed
                         std::max(px(80.0f), ImGui::GetContentRegionAvail().x - px(160.0f)), false);
        ImGui::SameLine(0, px(8.0f));
        if (ui::icon_text_button(p[ui::kSlotPaneBg], p[ui::kSlotText], std::nullopt, t("Remplacer", "Replace")).clicked)
            pressed.replace = true;
        ImGui::SameLine(0, px(6.0f));
        if (ui::icon_text_button(p[ui::kSlotPaneBg], p[ui::kSlotText], std::nullopt, t("Tout", "All")).clicked)
            pressed.replace_all = true;
    }

    bool options_changed = check_box(t("Respecter la casse", "Case sensitive"), ed.case_sensitive);
    ImGui::SameLine(0, px(14.0f));
    // The |= form draws the second box in any case; a short-circuit || would leave it out in the
    // frame where the first one changed.
    options_changed |= check_box(t("Expression reguliere", "Regular expression"), ed.regular_expression);
    // Both options decide what counts as a match, so the old ranges no longer hold.
    if (options_changed) editor_find_build(ed);
    const std::string hint = t("Echap ferme", "Escape closes");
    same_line_at_band_right(small.measure(hint).x);
    ui::label(hint, p[ui::kSlotWeak], small, "hint");
    frame.end();
    return pressed;
}

void go_to_bar(EditorState& ed, const ThemePalette& p) {
    ui::ProbeScope scope("goto");
    ui::FramedGroup frame(
        {.fill = p[ui::kSlotPanelBg], .rounding = 4, .margin = {kBandMargin, kBandMargin, 4, 4}, .full_width = true});
    ui::lucide_icon("corner-down-right", 13.0f, p[ui::kSlotWeak]).show();
    ImGui::SameLine(0, px(6.0f));
    ui::label(t("Aller a la ligne :", "Go to line:"), p[ui::kSlotText], Font::body(), "label");
    ImGui::SameLine(0, px(6.0f));
    // The field holds the keyboard while the bar is shown.
    const auto field = mono_field("goto_line", ed.goto_line_text, px(70.0f), false, true);
    ImGui::SameLine(0, px(6.0f));
    const bool go = ui::icon_text_button(p[ui::kSlotPaneBg], p[ui::kSlotText], std::nullopt, t("Aller", "Go")).clicked;
    ImGui::SameLine(0, px(6.0f));
    const bool hide = ui::lucide_icon_image("x", p[ui::kSlotWeak]).clicked;
    frame.end();
    // Enter in the field and the button do the same. The bar stays open afterwards, so another
    // number can be typed at once.
    if (field.submitted || go) (void)editor_go_to_line(ed);  // a line past the end shows in the field
    if (hide) ed.show_goto_line = false;
}

// The tests are separate and not an else chain, so two presses in one frame both take effect, in
// the order of the fields.
void act_on(EditorState& ed, const FindPresses& pressed) {
    if (pressed.next) (void)editor_find_step(ed, true);       // no match shows in the bar
    if (pressed.previous) (void)editor_find_step(ed, false);  // no match shows in the bar
    if (pressed.replace) (void)editor_replace_current(ed);    // no match shows in the bar
    if (pressed.replace_all) (void)editor_replace_all(ed);    // no match shows in the bar
}

// Draws the notices and bars that are due, from top to bottom. Several can be open together, and
// each takes its height from the text area, which is measured afterwards.
void bands(EditorState& ed, EditorRequests& rq, const ThemePalette& p) {
    if (ed.read_only) read_only_badge(ed, rq, p);
    if (ed.disk_conflict) {
        const std::string detail = ed.disk_conflict->first + "   ->   " + ed.disk_conflict->second;
        const std::string title =
            t("Modifie sur le disque par un autre programme", "Modified on disk by another program");
        const std::string reload = t("Recharger et perdre mes changements", "Reload and lose my changes");
        const std::string overwrite = t("Ecraser le disque", "Overwrite disk");
        // The result is compared with a button's position in this array, so reordering the buttons
        // means changing the two tests below as well.
        const ui::BandButton buttons[] = {{reload, std::nullopt}, {overwrite, p[ui::kSlotDanger]}};
        const auto pressed = ui::confirm_band(
            p, "conflict", {ui::OptIcon("triangle-alert"), p[ui::kSlotWarning], title, "", detail}, buttons);
        if (pressed == 0u) rq.reload = true;
        if (pressed == 1u) rq.overwrite = true;
    }
    if (ed.lossy_save) {
        std::string text;
        // Each sentence appears only when its count is above zero, and a space joins them when
        // both apply. The first names its count, the second does not.
        if (ed.lossy_save->unwritable > 0)
            text = fmt::format(fmt::runtime(tr("{} caractere(s) ne peuvent pas etre ecrits en Windows-1252 et seront "
                                               "enregistres en codes &#N;.",
                                               "{} character(s) cannot be written in Windows-1252 and will be saved as "
                                               "&#N; codes.")),
                               ed.lossy_save->unwritable);
        if (ed.lossy_save->replacements > 0) {
            if (!text.empty()) text += ' ';
            text += t("Des octets illisibles ont ete remplaces par U+FFFD a l'ouverture ; l'enregistrement les garde.",
                      "Unreadable bytes were replaced by U+FFFD on opening; saving keeps the replacements.");
        }
        const std::string anyway = t("Enregistrer quand meme", "Save anyway");
        const std::string cancel = t("Annuler", "Cancel");
        const ui::BandButton buttons[] = {{anyway, p[ui::kSlotAccent]}, {cancel, std::nullopt}};
        const auto pressed = ui::confirm_band(
            p, "lossy_save", {ui::OptIcon("triangle-alert"), p[ui::kSlotWarning], "", text, ""}, buttons);
        if (pressed == 0u) rq.save_anyway = true;
        // Cancelling drops the question alone: the text stays as it is and remains unsaved.
        if (pressed == 1u) ed.lossy_save.reset();
    }
    if (ed.confirm_close) {
        std::string text;
        // The same prompt serves a plain close and a close that makes way for another file; the
        // second names the file, so the user sees what comes next.
        if (ed.pending_open) {
            const std::string name = path_display(ed.pending_open->path.filename());
            text = fmt::format(fmt::runtime(tr("Fermer sans enregistrer les modifications et ouvrir {} ?",
                                               "Close without saving changes and open {}?")),
                               name);
        } else {
            text = t("Fermer sans enregistrer les modifications ?", "Close without saving changes?");
        }
        const std::string discard = t("Fermer sans enregistrer", "Close without saving");
        const std::string cancel = t("Annuler", "Cancel");
        const ui::BandButton buttons[] = {{discard, p[ui::kSlotDanger]}, {cancel, std::nullopt}};
        const auto pressed = ui::confirm_band(p, ed.pending_open ? "pending_open" : "close_prompt",
                                              {std::nullopt, {}, "", text, ""}, buttons);
        if (pressed == 0u) rq.discard = true;
        if (pressed == 1u) {
            ed.confirm_close = false;
            // The waiting file is forgotten along with the prompt. If it stayed, a later plain
            // close would again offer to open it.
            ed.pending_open.reset();
        }
    }
    // The bar is drawn completely before its presses change the matches or the text. With the bar
    // hidden, the stepping mode ends, so Enter in the text no longer moves between matches.
    if (ed.show_find) act_on(ed, find_bar(ed, p));
    else ed.stepping_from_find = false;
    if (ed.show_goto_line) go_to_bar(ed, p);
}

// The gutter and the text field in one scroll area; the field is as tall as its text, so
// the area scrolls both and keeps the cursor in view.
void text_area(EditorState& ed, const ThemePalette& p, float height) {
    const Font mono = Font::family(FontFamily::MonoMedium, 12.0f);
    const std::uint64_t lines = count_lines(ed.text);
    // The gutter grows with the digits of the last line number: 1200 lines have 4 digits and give
    // 10 + 32 = 42 points at scale 1. All rows share this width, so the numbers align on the
    // right.
    const float gutter_w = px(10.0f + 8.0f * static_cast<float>(digits(lines)));
    ImGui::BeginChild("editor_scroll", ImVec2(0, height), false, ImGuiWindowFlags_NoNavInputs);
    ImGui::PushFont(mono.font);
    const float line_h = ImGui::GetTextLineHeight();
    const float pad_y = ImGui::GetStyle().FramePadding.y;
    const float visible_h = ImGui::GetWindowHeight();
    // Inside a scrolled child this position already includes the scroll, so rows are placed from
    // it without subtracting the scroll again.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // Read once at the start and used for the whole frame; a scroll set further down shows up here
    // in the next frame.
    const float scroll_y = ImGui::GetScrollY();

    // Gutter: only the numbers in view are drawn.
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const std::uint64_t first = static_cast<std::uint64_t>(std::max(0.0f, (scroll_y - pad_y) / line_h));
    const std::uint64_t last =
        std::min<std::uint64_t>(lines, first + static_cast<std::uint64_t>(visible_h / line_h) + 2);
    for (std::uint64_t n = first; n < last; ++n) {
        const std::string num = std::to_string(n + 1);
        const float w = mono.measure(num).x;
        const ImVec2 at(origin.x + gutter_w - px(6.0f) - w, origin.y + pad_y + static_cast<float>(n) * line_h);
        ui::draw_text(dl, mono, at, p[ui::kSlotWeak], num, n < 64 ? "line_number" : "");
    }
    // The first and last lines the scroll shows whole.
    if (ui::probe_enabled()) {
        const float top = std::max(0.0f, std::ceil((scroll_y - pad_y) / line_h));
        const float bottom = std::floor((scroll_y + visible_h - pad_y) / line_h);
        if (ui::ProbeItem* it = ui::probe_add("first_line", origin, origin)) it->text = fmt::format("{}", top + 1);
        if (ui::ProbeItem* it = ui::probe_add("last_line", origin, origin)) it->text = fmt::format("{}", bottom);
    }

    ImGui::SetCursorScreenPos(ImVec2(origin.x + gutter_w, origin.y));
    // The field fills the view even for a short text, so a click below the last line still lands
    // in it. With 100 lines of 14, padding 3 and scale 1 it is 1400 + 6 + 4 = 1410 high, and the
    // child scrolls instead of the field.
    const float field_h = std::max(visible_h - px(2.0f), static_cast<float>(lines) * line_h + 2 * pad_y + px(4.0f));
    if (ed.focus_text_pending) {
        // A selection asked for already (a line to go to) wins over the start of the text.
        if (!ed.select_request) ed.select_request = ui::ByteRange{0, 0};
        // Done once per request; otherwise the cursor would be sent back to the start in each
        // later frame.
        ed.focus_text_pending = false;
    }
    ImGui::PushStyleColor(ImGuiCol_FrameBg, p[ui::kSlotPaneBg].vec4());
    ImGui::PushStyleColor(ImGuiCol_Text, p[ui::kSlotText].vec4());
    // ImGui takes an int here, so the 64-bit identity is pushed in two pieces, the low 31 bits and
    // the high 32. A changed identity gives a new widget that does not inherit the state of the
    // old one. Both pushes need their PopID below.
    ImGui::PushID(static_cast<int>(ed.text_widget_id & 0x7FFFFFFF));
    ImGui::PushID(static_cast<int>(ed.text_widget_id >> 32));
    ui::TextAreaOptions opts;
    opts.size = ImVec2(ImGui::GetContentRegionAvail().x, field_h);
    opts.read_only = ed.read_only;
    // Passed by address because the area clears the request once it has applied it, which may be
    // in a later frame.
    opts.select_request = &ed.select_request;
    opts.push_text = &ed.text_pushed;
    ui::TextAreaResult r;
    if (ed.read_only) {
        // The widget works on a copy, so nothing it does can reach the record's text, and the
        // match ranges stay valid. The copy is made anew each frame.
        std::string copy = ed.text;
        r = ui::text_area("editor_text", copy, opts);
    } else {
        r = ui::text_area("editor_text", ed.text, opts);
    }
    ImGui::PopID();
    ImGui::PopID();
    ImGui::PopStyleColor(2);
    // The matches are byte ranges in the old text, so they are rebuilt right after an edit, before
    // anything below uses them. Typing also ends the stepping mode.
    if (r.changed && !ed.read_only) {
        editor_text_changed(ed);
        editor_find_build(ed);
        ed.stepping_from_find = false;
    }
    // Enter keeps stepping only while the area still shows the match the step selected.
    if (ed.stepping_from_find && r.active && !ed.select_request &&
        (ed.matches.empty() || r.cursor != ed.matches[ed.current_match].second))
        ed.stepping_from_find = false;
    // When the area reports no selection, the last one seen is kept.
    if (r.selection) ed.selection = r.selection;
    // The scroll that keeps the cursor's line in view, asked for when the cursor moves. The
    // toolkit may scroll the area again on its own in the frames after (giving the field the
    // keyboard scrolls to the field's top: a line to go to far down was left out of view), so
    // the goal is asked for again until the area shows it, for a few frames at most.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    // These identities are formed after the PopID calls, so the goal belongs to the scroll area
    // and not to one text widget.
    const ImGuiID goal_id = ImGui::GetID("scroll_goal"), tries_id = ImGui::GetID("scroll_goal_tries");
    // Acting only on a moved cursor leaves the user free to scroll away from it with the wheel.
    if (r.cursor && r.cursor != ed.cursor) {
        ed.cursor = r.cursor;
        const float y = pad_y + static_cast<float>(line_and_column(ed.text, *r.cursor).first - 1) * line_h;
        float goal = -1.0f;
        if (y < scroll_y) goal = y;
        else if (y + line_h + pad_y > scroll_y + visible_h) goal = y + line_h + pad_y - visible_h;
        // Stored even when it is -1, meaning no goal: a move to a line already in view thus
        // cancels an older goal.
        storage->SetFloat(goal_id, goal);
        storage->SetInt(tries_id, 0);
    }
    const float goal = storage->GetFloat(goal_id, -1.0f);
    if (goal >= 0.0f) {
        const int tries = storage->GetInt(tries_id, 0);
        // A goal near the end can exceed the largest possible scroll, so it is compared after the
        // same cap; uncapped, it would never count as reached. After eight attempts it is given
        // up, so the area does not fight other scrolling forever.
        if (std::abs(scroll_y - std::min(goal, ImGui::GetScrollMaxY())) < 1.0f || tries >= 8) {
            storage->SetFloat(goal_id, -1.0f);
        } else {
            ImGui::SetScrollY(goal);
            storage->SetInt(tries_id, tries + 1);
            // The new scroll shows up in the next frame, so one is asked for even without any
            // input; the goal is checked again there.
            ui::owe_next_frame();
        }
    }
    ImGui::PopFont();
    ImGui::EndChild();
}

void status_bar(const EditorState& ed, const ThemePalette& p) {
    ui::ProbeScope scope("status");
    const Font mono = Font::family(FontFamily::MonoMedium, 11.0f);
    const auto [line, col] =
        ed.cursor ? line_and_column(ed.text, *ed.cursor) : std::pair<std::uint64_t, std::uint64_t>{1, 1};
    ui::label(fmt::format(fmt::runtime(tr("L {}, C {}", "Ln {}, Col {}")), line, col), p[ui::kSlotText], mono,
              "position");
    ImGui::SameLine(0, px(6.0f));
    ui::label("-", p[ui::kSlotWeak], mono, "dash");
    ImGui::SameLine(0, px(6.0f));
    // The size is that of the text in memory, in UTF-8 with LF breaks, and can differ from the
    // file on disk. A UTF-8 file with 100 CRLF breaks shows 100 bytes less.
    ui::label(fmt::format(fmt::runtime(tr("{} lignes - {}", "{} lines - {}")), count_lines(ed.text),
                          format_byte_size(ed.text.size())),
              p[ui::kSlotText], mono, "lines");
    // Encoding and line ending come from the record made at load, so without it the row ends here.
    if (!ed.loaded) return;

    // Right side, laid out left to right from the x that puts its end at the right edge.
    struct Part {
        std::string text;
        const char* probe;
        bool icon = false;
    };
    std::vector<Part> parts;
    if (ed.unsaved_changes) parts.push_back({t("modifie", "modified"), "modified"});
    parts.push_back({std::string(encoding_label(ed.loaded->encoding)), "encoding"});
    parts.push_back({std::string(line_ending_label(ed.loaded->line_ending)), "line_ending"});
    // This part has no text; its width is the fixed 12 points of the icon, both in the sum and
    // when x moves on.
    if (ed.loaded->mixed_line_endings) parts.push_back({"", "mixed", true});
    if (ed.send_back_status) parts.push_back({*ed.send_back_status, "message"});
    const float gap = px(10.0f);
    float width = 0;
    // The sum includes a gap after the last part, which is taken off again below. Parts of 40 and
    // 30 with a gap of 10 sum to 90, so the row starts 80 before the right edge.
    for (const Part& part : parts) width += (part.icon ? px(12.0f) : mono.measure(part.text).x) + gap;
    // Parts too wide for the window start at the cursor's x and run over on the right, not off to
    // the left.
    float x = std::max(ImGui::GetCursorPosX(), right_aligned_x(width - gap));
    for (const Part& part : parts) {
        ImGui::SameLine(x);
        if (part.icon) {
            ui::lucide_icon("triangle-alert", 12.0f, p[ui::kSlotWarning]).show();
            ui::probe_add(part.probe, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
            ui::item_tooltip(tr("Fins de ligne melangees : le fichier est reecrit tel quel.",
                                "Mixed line endings: the file is written back as-is."));
            x += px(12.0f) + gap;
        } else {
            ui::label(part.text, p[ui::kSlotWeak], mono, part.probe);
            x += mono.measure(part.text).x + gap;
        }
    }
}

}  // namespace

void editor_window(EditorState& ed, EditorRequests& rq) {
    const ThemePalette p = ui::current_theme_palette();
    ui::ProbeScope scope("editor");
    {
        const ImVec2 at = ImGui::GetWindowPos();
        const ImVec2 min = ImGui::GetWindowContentRegionMin(), max = ImGui::GetWindowContentRegionMax();
        ui::probe_add("content", ImVec2(at.x + min.x, at.y + min.y), ImVec2(at.x + max.x, at.y + max.y));
    }
    toolbar(ed, rq, p);
    ui::separator();
    // A refused file gets no bands, text or status line, so the toolbar and the refusal view are
    // all that can raise a request.
    if (!ed.is_loaded()) {
        refusal_view(ed, rq, p);
        return;
    }
    bands(ed, rq, p);
    const float status_h = px(26.0f);
    // Measured after the bands, so the text area takes whatever they leave, less 26 points for the
    // status line. At scale 1, 500 points left give 474; with 70 left the minimum of 60 applies
    // and the status line may be cut off, since the window does not scroll.
    const float height = std::max(px(60.0f), ImGui::GetContentRegionAvail().y - status_h);
    text_area(ed, p, height);
    ui::separator(4.0f);
    status_bar(ed, p);
}

void editor_window_step(App& app) {
    if (!app.editor) return;
    EditorRequests requests;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The pivot of one half places the window's centre, not its corner, on the centre of the work
    // area. Position and size apply at first use only, so the user's own placement holds while the
    // program runs.
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
                            ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(px(ImVec2(900.0f, 640.0f)), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSizeConstraints(px(ImVec2(480.0f, 320.0f)), ImVec2(FLT_MAX, FLT_MAX));
    // ImGui forms the window's identity from the part starting at "###", so a new title does not
    // make a new window that would lose its place.
    const std::string name = app.editor->title + "###tarnwickfiler_editor";
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
                                   ImGuiWindowFlags_NoScrollWithMouse;
    if (ImGui::Begin(name.c_str(), nullptr, flags)) editor_window(*app.editor, requests);
    // ImGui requires End after Begin even when Begin returned false and the body was skipped.
    ImGui::End();
    // Applied after the window is finished, because a request such as close can end the record
    // that the drawing functions hold by reference.
    apply_editor_requests(app, requests);
}

}  // namespace tf
