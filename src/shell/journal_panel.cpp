/*
 * Shows the recorded operations in a bottom panel and starts the undo the user asks for.
 * `journal_panel_step` is the way in: it finds the newest entry still open and lets `edge_panel`
 * run `journal_window`, which draws the header and then one row per entry. An entry's `undone`
 * flag and status decide, through `badge_of`, whether its row ends in a badge or a button. Clicks
 * travel back through `close` and `undo` and are acted on only once drawing is over, because the
 * rows are read straight from the journal.
 */
#include "shell/journal_panel.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "app/actions/undo.h"
#include "app/app.h"
#include "ui/draw.h"
#include "ui/edge_panels.h"
#include "ui/icons.h"
#include "ui/style.h"
#include "ui/widgets.h"
#include "util/lang.h"

namespace tf {
namespace {

using namespace ui;

// The last branch takes every kind not named above it, so a new kind of operation would get
// `shield-x` without a compile error.
ui::IconName op_icon(const JournalOp& op) {
    return std::visit(
        [](const auto& o) -> ui::IconName {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, journal_op::Rename>) return "pencil";
            else if constexpr (std::is_same_v<T, journal_op::BatchRename>) return "pencil-ruler";
            else if constexpr (std::is_same_v<T, journal_op::CreateFolder>) return "folder-plus";
            else if constexpr (std::is_same_v<T, journal_op::CreateFile>) return "file-plus";
            else if constexpr (std::is_same_v<T, journal_op::Move>) return "scissors";
            else if constexpr (std::is_same_v<T, journal_op::Copy>) return "copy";
            else if constexpr (std::is_same_v<T, journal_op::Trash>) return "trash-2";
            else return "shield-x";
        },
        op);
}

// The top at which an item stands in the middle of a band, rounded down to a whole pixel: for a
// band at 100 of height 32 and an item of 15, 108.5 becomes 108.
float centred(float top, float height, float item) { return std::floor(top + (height - item) * 0.5f); }

// The header: icon and title at the left; the close button, then "current session", from
// the right edge. True when the close button was clicked.
bool header_row(const ThemePalette& p) {
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const float width = std::max(ImGui::GetContentRegionAvail().x - px(12.0f), px(40.0f));  // 12 kept at the right
    const float h = std::max(px(32.0f), interact_height());
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const IconImage icon = lucide_icon("history", 15.0f, p[kSlotAccent]);
    icon.draw(dl, ImVec2(pos.x, centred(pos.y, h, icon.size_px)));
    const Font title_font = Font::family(FontFamily::SansSemiBold, 13.0f);
    const std::string_view title = tr("Journal des operations", "Operations journal");
    draw_text(dl, title_font, ImVec2(pos.x + icon.size_px + px(8.0f), centred(pos.y, h, title_font.measure(title).y)),
              p[kSlotText], title, "title");

    const float bs = px(20.0f);
    const float close_x = pos.x + width - bs;
    // The icon and the texts are painted at computed positions; the cursor is moved here for the
    // close button, which is a real item.
    ImGui::SetCursorScreenPos(ImVec2(close_x, centred(pos.y, h, bs)));
    bool close = false;
    {
        ProbeScope scope("close");
        close = lucide_icon_image("x", p[kSlotWeak]).clicked;
    }
    const Font mono = Font::family(FontFamily::MonoMedium, 11.0f);
    const std::string_view session = tr("session courante", "current session");
    const ImVec2 ss = mono.measure(session);
    draw_text(dl, mono, ImVec2(close_x - px(8.0f) - ss.x, centred(pos.y, h, ss.y)), p[kSlotWeak], session,
              "session_label");
    // Puts the cursor back and reserves the whole row as one item, so what follows starts below
    // the header wherever the button left the cursor.
    ImGui::SetCursorScreenPos(pos);
    ImGui::Dummy(ImVec2(width, h));
    return close;
}

// Only the wording differs: both buttons request the same undo.
std::string_view undo_text(const JournalEntry& e) {
    return std::holds_alternative<journal_op::Trash>(e.op) ? tr("Restaurer", "Restore") : tr("Annuler", "Undo");
}

// The badge of an entry that offers no undo, or nothing (an Undoable entry not undone).
struct Badge {
    std::string_view text;
    int colour_slot = kSlotWeak;
};
// An empty result is what makes `entry_row` draw a button. `undone` is tested before the status,
// so an entry already undone never offers a second undo.
std::optional<Badge> badge_of(const JournalEntry& e) {
    if (e.undone) return Badge{tr("annule", "undone"), kSlotWeak};
    switch (e.status) {
        case JournalStatus::NothingToUndo: return Badge{tr("rien a defaire", "nothing to undo"), kSlotWeak};
        case JournalStatus::ErrorsOccurred:
            return Badge{tr("des erreurs sont survenues", "errors occurred"), kSlotDanger};
        case JournalStatus::Irreversible: return Badge{"irreversible", kSlotDanger};
        case JournalStatus::Undoable: break;
    }
    return std::nullopt;
}

// The width the right-hand item will take, to place it against the right edge.
float badge_width(std::string_view text) {
    // 7 points of padding on each side plus the text, rounded up: at a scale of 1, a text 60.4
    // wide gives 74.4 and so 75.
    return std::ceil(px(7.0f) * 2 + Font::family(FontFamily::Proportional, 11.5f).measure(text).x);
}
float button_width(std::string_view text, bool with_icon) {
    // The icon is fetched only for its size, so its colour does not matter; the 4 points are the
    // gap before the text.
    const float icon = with_icon ? lucide_icon("undo-2", 14.0f, Rgba()).size_px + px(4.0f) : 0.0f;
    return std::ceil(icon + Font::body().measure(text).x + 2 * ui_style().button_padding.x);
}

// One entry; true when its button was clicked.
bool entry_row(const ThemePalette& p, const JournalEntry& e, bool highlighted, Instant t) {
    const float left = ImGui::GetCursorScreenPos().x;
    // Taken before the frame opens, because the frame and the items in it move the cursor.
    const float right = left + ImGui::GetContentRegionAvail().x - px(12.0f);
    FrameLook look;
    look.fill = highlighted ? p[kSlotAccentFill] : Rgba::transparent();
    look.margin = ImVec4(12, 12, 8, 8);
    look.full_width = true;
    FramedGroup frame(look);
    const Rgba secondary = highlighted ? p[kSlotAccent] : p[kSlotWeak];

    const ui::IconName icon = op_icon(e.op);
    const Rgba tint = e.undone ? p[kSlotWeak] : p[kSlotAccent];
    const IconImage img = lucide_icon(icon, 14.0f, tint);
    img.show();
    ImGui::SameLine(0, px(10.0f));
    ImGui::BeginGroup();
    label(e.label, p[kSlotText], Font::body(), "label");
    ImGui::SameLine(0, px(8.0f));
    label(journal_age_text(e.timestamp, t), secondary, Font::family(FontFamily::MonoMedium, 11.0f), "age");
    label(e.description, secondary, Font::family(FontFamily::MonoMedium, 11.5f), "description");
    ImGui::EndGroup();
    // After `EndGroup` the last item is the whole text group. Its rectangle must be read before
    // another item is added.
    const float text_bottom = ImGui::GetItemRectMax().y;
    const float text_top = ImGui::GetItemRectMin().y;

    bool clicked = false;
    ImGui::SameLine(0, 0);
    const float y = ImGui::GetCursorScreenPos().y;
    if (auto badge = badge_of(e)) {
        const float w = badge_width(badge->text);
        // Normally ends at the right edge, but never starts left of the cursor, which stands at
        // the end of the text. With `right` at 588 and a width of 75 it starts at 513, or at 540
        // when the text reaches that far.
        ImGui::SetCursorScreenPos(ImVec2(std::max(right - w, ImGui::GetCursorScreenPos().x),
                                         centred(text_top, text_bottom - text_top, interact_height())));
        status_badge(std::nullopt, badge->text, p[badge->colour_slot], Rgba::transparent());
    } else {
        const std::string_view text = undo_text(e);
        // `highlighted` also decides below whether the button has an icon, so the measured width
        // matches the drawn one.
        const float w = button_width(text, highlighted);
        // The button is centred on the text but not raised above the line: for a text 20 high at
        // 100, centring 26 gives 97, and a `y` of 100 wins.
        ImGui::SetCursorScreenPos(ImVec2(std::max(right - w, ImGui::GetCursorScreenPos().x),
                                         std::max(y, centred(text_top, text_bottom - text_top, px(26.0f)))));
        const Response r = highlighted
                               ? icon_text_button(p[kSlotAccent], p[kSlotOnAccent], ui::IconName("undo-2"), text)
                               : icon_text_button(Rgba::transparent(), p[kSlotText], std::nullopt, text);
        clicked = r.clicked;
    }
    frame.end();
    return clicked;
}

}  // namespace

std::string journal_age_text(Instant then, Instant t) {
    const auto s = t > then ? std::chrono::duration_cast<std::chrono::seconds>(t - then).count() : 0;
    // Whole units, rounded down: 59 gives "59 s ago", 119 gives "1 min ago", 7199 gives "1 h ago"
    // and 86400 gives "1 d ago". `fmt::runtime` is needed because the language picks the format
    // string while running.
    if (s < 60) return fmt::format(fmt::runtime(tr("il y a {} s", "{} s ago")), s);
    if (s < 3600) return fmt::format(fmt::runtime(tr("il y a {} min", "{} min ago")), s / 60);
    if (s < 86400) return fmt::format(fmt::runtime(tr("il y a {} h", "{} h ago")), s / 3600);
    return fmt::format(fmt::runtime(tr("il y a {} j", "{} d ago")), s / 86400);
}

// `close` and `undo` are only ever set here, not cleared, so the caller must start them as false
// and empty.
void journal_window(const ThemePalette& p, bool& close, const std::vector<JournalEntry>& journal,
                    std::optional<std::uint64_t> latest_open, std::optional<std::uint64_t>& undo) {
    ImGui::Indent(px(12.0f));
    if (header_row(p)) close = true;
    ImGui::Unindent(px(12.0f));
    separator(1.0f);
    // Read once, so that all ages in a frame count from the same moment.
    const Instant t = now();
    if (ImGui::BeginChild("##journal_rows", ImVec2(0, 0), false)) {
        // Walked backwards, as the journal keeps its newest entry at the end.
        for (auto it = journal.rbegin(); it != journal.rend(); ++it) {
            const JournalEntry& e = *it;
            if (it != journal.rbegin()) separator(1.0f);
            // Rows repeat the same button texts; the entry's id keeps their ImGui ids apart.
            ImGui::PushID(static_cast<int>(e.id));
            ProbeScope scope(fmt::format("entry:{}", e.id));
            // Only the newest open entry can stand out, and only if it can be undone. Older
            // undoable entries still get a plain button.
            const bool highlighted = latest_open && *latest_open == e.id && e.status == JournalStatus::Undoable;
            if (entry_row(p, e, highlighted, t)) undo = e.id;
            ImGui::PopID();
        }
    }
    // Outside the `if` because ImGui requires it even when `BeginChild` returns false.
    ImGui::EndChild();
}

void journal_panel_step(App& app, PanelRegion& region) {
    // Clears the flag itself, so a later entry does not bring the panel back here until the flag
    // is turned on again.
    if (app.journal.entries.empty()) app.journal_panel_visible = false;
    if (!app.journal_panel_visible) return;
    bool close = false;
    std::optional<std::uint64_t> undo;
    const JournalEntry* open = latest_open_entry(app.journal.entries);
    // The id is copied out, so nothing after this depends on the pointer into the entries.
    const std::optional<std::uint64_t> latest = open ? std::optional(open->id) : std::nullopt;
    edge_panel(region, journal_panel(app.journal.entries.size()),
               [&](const ThemePalette& p) { journal_window(p, close, app.journal.entries, latest, undo); });
    // Runs after `edge_panel` has returned, when no row holds a reference into the entries any
    // more.
    if (undo) undo_journal_entry(app, *undo);
    if (close) app.journal_panel_visible = false;
}

}  // namespace tf
