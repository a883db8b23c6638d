/*
 * Runs one frame of the dialog on state owned by the caller: widgets write straight into a
 * BatchRenameState, and the row helpers return whether a value changed so that options_rows can
 * fold them into one flag. batch_rename_dialog takes the preview before anything reads the rows,
 * draws the options, reports a change, then lists the rows and asks whether they are current. That
 * answer and a scan for conflicts gate Apply, which turns the rows into an action and closes the
 * dialog. Widgets are also recorded as probe items, mostly under "kind:what" names.
 */
#include "dialogs/batch_rename_dialog.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "dialogs/file_dialogs.h"
#include "ui/draw.h"
#include "ui/helpers.h"
#include "ui/icons.h"
#include "ui/item.h"
#include "ui/style.h"
#include "ui/text_field.h"
#include "ui/widgets.h"
#include "util/lang.h"
#include "util/lossy_utf8.h"
#include "util/path_utf8.h"

namespace tf {
namespace {

using ui::px;

// Goes through ImGui's packed 32-bit colour, so each channel is limited to 0..1 and rounded to 8
// bits: 0.5 becomes 128.
ui::Rgba rgba_of(const ImVec4& v) { return ui::Rgba::from_u32(ImGui::ColorConvertFloat4ToU32(v)); }

std::string probe_name(std::string_view kind, std::string_view what) { return fmt::format("{}:{}", kind, what); }

// A label on a row of framed controls: as high as a frame, its text centred vertically.
void row_label(std::string_view text, ui::Rgba colour) {
    // The cursor position must be read before item_size, which moves the cursor on. With a frame
    // 24 high and text 15 high, the text starts floor(4.5) = 4 below the top.
    const ui::Font font = ui::Font::body();
    const ImVec2 ts = font.measure(text);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const float h = std::max(ImGui::GetFrameHeight(), ts.y);
    const ImVec2 max(pos.x + ts.x, pos.y + h);
    ui::item_size(ImVec2(ts.x, h), 0.0f);
    const bool visible = ui::item_add(pos, max, 0);
    // A clipped label still goes through draw_text, with a null draw list in place of the
    // window's.
    ui::draw_text(visible ? ImGui::GetWindowDrawList() : nullptr, font,
                  ImVec2(pos.x, pos.y + std::floor((h - ts.y) * 0.5f)), colour, text, probe_name("label", text));
}

// The toolkit's own controls, recorded in the probe with their state.
void record_last(std::string_view kind, std::string_view what, std::string text, std::optional<bool> on) {
    // The rectangle is that of ImGui's last item, so this has to be called right after the widget
    // it describes. `on` is nullopt for widgets that have no on/off state.
    if (ui::ProbeItem* it = ui::probe_add(probe_name(kind, what), ImGui::GetItemRectMin(), ImGui::GetItemRectMax())) {
        it->text = std::move(text);
        it->selected = on;
    }
}

bool rename_checkbox(std::string_view text, bool& value) {
    // ImGui needs a null-terminated string, which a string_view does not promise; the visible text
    // is also the widget's ID, so it must be unique in its window.
    const std::string label(text);
    const bool changed = ImGui::Checkbox(label.c_str(), &value);
    // Recorded after the call, so a click shows the new state in the same frame.
    record_last("checkbox", text, label, value);
    return changed;
}

// A number field (drag, or type after a double click) for a value in [lo, hi].
bool number_field(std::string_view id, std::uint64_t& value, std::uint64_t lo, std::uint64_t hi, float width) {
    // "##" hides the label and leaves it as the ID: "start" becomes "##start".
    const std::string label = "##" + std::string(id);
    ImGui::SetNextItemWidth(width);
    // AlwaysClamp holds typed numbers to [lo, hi] too; without it the bounds would act on dragging
    // alone.
    const bool changed = ImGui::DragScalar(label.c_str(), ImGuiDataType_U64, &value, 1.0f, &lo, &hi, "%llu",
                                           ImGuiSliderFlags_AlwaysClamp);
    record_last("number", id, std::to_string(value), std::nullopt);
    return changed;
}

std::string_view position_text(NumberPosition p) {
    return p == NumberPosition::Before ? tr("Avant le nom", "Before the name") : tr("Apres le nom", "After the name");
}

bool position_combo(NumberPosition& value) {
    const ui::Font body = ui::Font::body();
    float widest = 0.0f;
    // Measured over both texts, not just the selected one, so the combo keeps its width when the
    // choice changes.
    for (NumberPosition p : {NumberPosition::Before, NumberPosition::After})
        widest = std::max(widest, body.measure(position_text(p)).x);
    // Text, padding on both sides and a square for the arrow: 80 wide with padding 4 and a frame
    // height of 20 gives 108.
    ImGui::SetNextItemWidth(std::ceil(widest + ImGui::GetStyle().FramePadding.x * 2 + ImGui::GetFrameHeight()));
    const std::string preview(position_text(value));
    bool changed = false;
    const bool open = ImGui::BeginCombo("Position##number_position", preview.c_str());
    record_last("combo", "Position", preview, open);
    if (open) {
        for (NumberPosition p : {NumberPosition::Before, NumberPosition::After}) {
            const std::string text(position_text(p));
            // Choosing the entry already in force is no change, so it does not count as an edited
            // option.
            if (ImGui::Selectable(text.c_str(), p == value) && p != value) {
                value = p;
                changed = true;
            }
            record_last("combo_entry", text, text, p == value);
        }
        // ImGui allows EndCombo only after a BeginCombo that returned true.
        ImGui::EndCombo();
    }
    return changed;
}

// Each button starts with SameLine, so the caller must already have drawn the item that opens the
// row, here the "Case:" label.
bool case_radios(CaseMode& value) {
    struct Choice {
        CaseMode mode;
        std::string_view fr, en;
    };
    static constexpr std::array<Choice, 4> kChoices{{
        {CaseMode::Unchanged, "Inchangee", "Unchanged"},
        {CaseMode::Upper, "MAJUSCULES", "UPPERCASE"},
        {CaseMode::Lower, "minuscules", "lowercase"},
        {CaseMode::Title, "Premiere Lettre", "Title Case"},
    }};
    bool changed = false;
    for (const Choice& c : kChoices) {
        ImGui::SameLine();
        const std::string text(tr(c.fr, c.en));
        // RadioButton also returns true for a click on the button already selected; the second
        // test filters that out.
        if (ImGui::RadioButton(text.c_str(), value == c.mode) && value != c.mode) {
            value = c.mode;
            changed = true;
        }
        record_last("radio", text, text, value == c.mode);
    }
    return changed;
}

// The option rows: find and replace, prefix and suffix, numbering, case. True when one of
// them changed in this frame.
bool options_rows(BatchRenameState& s, const ui::ThemePalette& palette) {
    const ui::Rgba text = palette[ui::kSlotText];
    const ImGuiStyle& style = ImGui::GetStyle();
    const ui::Font body = ui::Font::body();
    bool changed = false;

    // Two labelled fields sharing one row. The first field of the dialog has the keyboard
    // from the dialog's first frame.
    bool first = ImGui::IsWindowAppearing();
    // `first` is captured by reference and cleared after one use, so only the "find" field asks
    // for the keyboard, and only in the frame in which the window appears.
    auto field_pair = [&](std::string_view label_a, std::string_view id_a, std::string& value_a,
                          std::string_view label_b, std::string_view id_b, std::string& value_b) {
        const float labels = body.measure(label_a).x + body.measure(label_b).x;
        // Four items leave three gaps. With 560 available, labels of 160 together and a spacing of
        // 8, each field gets (560 - 160 - 24) / 2 = 188. The floor of 60 keeps the fields usable
        // in a narrow window, where the row may then overflow.
        const float width = std::floor(
            std::max(px(60.0f), (ImGui::GetContentRegionAvail().x - labels - 3 * style.ItemSpacing.x) * 0.5f));
        row_label(label_a, text);
        ImGui::SameLine();
        // `|=` evaluates its right side even when `changed` is already true. A short-circuiting
        // `||` would leave out the widgets after the first one that changed, for one frame.
        changed |= ui::text_field(id_a, value_a, {.width = width, .request_focus = first}).changed;
        first = false;
        ImGui::SameLine();
        row_label(label_b, text);
        ImGui::SameLine();
        changed |= ui::text_field(id_b, value_b, {.width = width}).changed;
    };

    field_pair(tr("Rechercher :", "Find:"), "find", s.find, tr("Remplacer par :", "Replace with:"), "replace",
               s.replace);
    changed |= rename_checkbox(tr("Expression reguliere", "Regular expression"), s.regular_expression);
    ImGui::SameLine();
    changed |= rename_checkbox(tr("Respecter la casse", "Case sensitive"), s.case_sensitive);
    ui::separator(6.0f);

    field_pair(tr("Prefixe :", "Prefix:"), "prefix", s.prefix, tr("Suffixe :", "Suffix:"), "suffix", s.suffix);
    ui::separator(6.0f);

    changed |= rename_checkbox(tr("Numerotation", "Numbering"), s.numbering);
    ImGui::SameLine();
    // The numbering controls stay in place and keep their values while numbering is off; they only
    // stop taking input.
    ImGui::BeginDisabled(!s.numbering);
    {
        constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
        const float number_w = px(70.0f);
        row_label(tr("Debut :", "Start:"), text);
        ImGui::SameLine();
        // Start and step span the whole unsigned 64-bit range, so a step of 0 is accepted.
        changed |= number_field("start", s.start, 0, kMax, number_w);
        ImGui::SameLine();
        row_label(tr("Pas :", "Step:"), text);
        ImGui::SameLine();
        changed |= number_field("step", s.step, 0, kMax, number_w);
        ImGui::SameLine();
        row_label(tr("Chiffres :", "Digits:"), text);
        ImGui::SameLine();
        if (number_field("digits", s.digits, 1, 8, px(40.0f))) {
            // Holds an edited count to 1..8: 0 becomes 1 and 12 becomes 8.
            s.digits = std::clamp<std::uint64_t>(s.digits, 1, 8);
            changed = true;
        }
        ImGui::SameLine();
        changed |= position_combo(s.number_position);
    }
    ImGui::EndDisabled();
    ui::separator(6.0f);

    row_label(tr("Casse :", "Case:"), text);
    changed |= case_radios(s.case_mode);
    return changed;
}

// The preview: current and new names, one grid row per preview row (only the visible ones
// are drawn). At most 220 high, and no higher than the room left above the buttons, down to
// four rows.
void preview_grid(const BatchRenameState& s) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const ui::Rgba text = ui::current_theme_palette()[ui::kSlotText];
    const ui::Rgba error = rgba_of(ui_style().colors.error_text);
    // The clipper is given this same height below. It computes the position of skipped rows from
    // it, so the two must agree or scrolling would drift.
    const float row_h = ImGui::GetTextLineHeight() + 2 * style.CellPadding.y;
    // An empty list is still given the height of one row.
    const float content_h = row_h * static_cast<float>(std::max<std::size_t>(s.rows.size(), 1));
    const float room = std::max(ImGui::GetContentRegionAvail().y, 4.0f * row_h + 2.0f);
    // With rows 20 high, 3 rows give 62 and 30 rows give 220 at scale 1, or 150 if only 150 is
    // left. If only 50 is left, `room` is raised to four rows, 82, and the body scrolls instead.
    const float height = std::min({px(220.0f), content_h + 2.0f, room});
    ui::ProbeScope scope("preview");
    // EndTable must not be called when BeginTable returns false, hence the early return.
    if (!ImGui::BeginTable("preview", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY, ImVec2(0.0f, height))) return;
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(s.rows.size()), row_h);
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const BatchRenameRow& row = s.rows[static_cast<std::size_t>(i)];
            ImGui::TableNextRow(0, row_h);
            // The cells use the same names in every row; the index keeps their IDs apart, and the
            // probe scope does the same for the recorded names.
            ImGui::PushID(i);
            ui::ProbeScope row_scope("row:" + std::to_string(i));
            ImGui::TableSetColumnIndex(0);
            // Held in a named reference so the text stays alive while `current`, a view, is in
            // use. A path without a final component shows an empty name.
            const std::string& path_text = path_utf8(row.path);
            const auto current = ui::path_final_component(path_text);
            ui::label(lossy_utf8(current.value_or(std::string_view())), text, ui::Font::body(), "current");
            ImGui::TableSetColumnIndex(1);
            if (row.conflict) {
                ui::probe_next_name("conflict");
                ui::lucide_icon("triangle-alert", 12.0f, error).show();
                ImGui::SameLine(0.0f, px(4.0f));
                ui::label(lossy_utf8(row.new_name), error, ui::Font::body(), "new");
            } else {
                ui::label(lossy_utf8(row.new_name), text, ui::Font::body(), "new");
            }
            ImGui::PopID();
        }
    }
    ImGui::EndTable();
}

// The warning in the room the buttons leave at the left of their row; wrapped over
// several lines when it does not fit on one.
void warning_label(const RightToLeftRow& row, ui::Rgba colour, std::string_view text) {
    const ui::Font body = ui::Font::body();
    const ImVec2 ts = body.measure(text);
    // This width shrinks with each button placed, so the warning has to come after them all.
    const float room = row.left_width();
    if (ts.x <= room) {
        ImGui::SetCursorScreenPos(row.left_pos(ts.y));
        ui::coloured_text_label(colour, text);
        return;
    }
    const ImVec2 at = row.left_pos(0.0f);
    // The wrapped text starts where a single frame-high item would, so its first line stays near
    // the buttons' level and further lines grow downwards.
    ImGui::SetCursorScreenPos(ImVec2(at.x, row.left_pos(ImGui::GetFrameHeight()).y));
    ImGui::PushStyleColor(ImGuiCol_Text, colour.vec4());
    ImGui::PushFont(body.font);
    // ImGui takes the wrap position as an x in window coordinates, not as a width, so the cursor's
    // x is added. At least 40 is kept so that a full row does not squeeze the text to nothing.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(room, px(40.0f)));
    fonts_note_widget_text(text);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopFont();
    ImGui::PopStyleColor();
    // TextUnformatted is a plain ImGui call, so the text, font and colour are filled in by hand
    // here.
    if (ui::ProbeItem* it =
            ui::probe_add(probe_name("label", text), ImGui::GetItemRectMin(), ImGui::GetItemRectMax())) {
        it->text = std::string(text);
        it->font = body.name;
        it->size = body.points;
        it->color = colour;
    }
}

}  // namespace

void batch_rename_dialog(bool& close, dialog::BatchRename& value, std::optional<DialogAction>& result) {
    BatchRenameState& s = value.state;
    const ui::ThemePalette palette = ui::current_theme_palette();
    dialog_min_width(600.0f);
    if (ui::dialog_header(palette, "pencil-ruler", palette[ui::kSlotAccent], tr("Renommage par lot", "Batch rename")))
        close = true;

    batch_rename_take_preview(s);
    // The button row keeps its place at the bottom of the window: what is above it takes the
    // rest, and only that part scrolls when the window is too short for it (its height
    // measured in the last frame, estimated in the first).
    ImGuiStorage* storage = ImGui::GetStateStorage();
    // The key is derived from the window's ID stack and the storage belongs to the window, so the
    // height lasts from one frame to the next.
    const ImGuiID footer_key = ImGui::GetID("footer_height");
    const float footer_h = storage->GetFloat(footer_key, px(60.0f));
    // A negative height tells ImGui to stop that far above the bottom of the window, which
    // reserves the footer's room.
    if (ImGui::BeginChild("batch_rename_body", ImVec2(0.0f, -footer_h), false)) {
        if (options_rows(s, palette)) batch_rename_options_changed(s);
        ui::separator(6.0f);
        ui::label(fmt::format(fmt::runtime(tr("{} element(s)", "{} item(s)")), s.rows.size()), palette[ui::kSlotText],
                  ui::Font::body(), "count");
        preview_grid(s);
    }
    // EndChild is due whatever BeginChild returned, unlike EndTable and EndCombo.
    ImGui::EndChild();
    const bool conflict = std::any_of(s.rows.begin(), s.rows.end(), [](const BatchRenameRow& r) { return r.conflict; });
    // Rows older than the options are not applied: Apply waits for the current ones.
    const bool current = batch_rename_preview_current(s);

    const float footer_top = ImGui::GetCursorScreenPos().y;
    dialog_footer_separator();
    RightToLeftRow row(px(26.0f));
    ImGui::BeginDisabled(conflict || !current);
    // Drawn first, so Apply takes the right end of the row and Cancel comes to its left.
    const bool applied = row.text_button(palette[ui::kSlotAccent], palette[ui::kSlotOnAccent], ui::IconName("check"),
                                         tr("Appliquer", "Apply"));
    // Closed before Cancel is drawn, so the dialog can be left while Apply is refused.
    ImGui::EndDisabled();
    if (row.cancel_button(palette)) close = true;
    if (conflict) {
        const std::string_view warning =
            tr("Des noms sont en conflit (doublons ou fichier existant) : corrigez avant d'appliquer.",
               "Some names conflict (duplicates or an existing file): fix before applying.");
        warning_label(row, palette[ui::kSlotDanger], warning);
    }
    row.end();
    // From the footer's top to the bottom of the last item, plus the spacing that ImGui put
    // between the body and `footer_top`: 500 to 556 with a spacing of 8 stores 64. Without that
    // spacing the body would be too tall by as much.
    storage->SetFloat(footer_key, std::ceil(ImGui::GetItemRectMax().y - footer_top + ImGui::GetStyle().ItemSpacing.y));

    if (applied && !conflict && current) {
        action::BatchRename a;
        a.side = s.side;
        // Only the renames reported as changes are handed over; if there are none, the action
        // still goes out with an empty list and the dialog closes.
        for (auto&& pair : ui::changed_renames(s.rows)) a.renames.push_back(std::move(pair));
        result = std::move(a);
        close = true;
    }
}

}  // namespace tf
