// The compare and sync window: drawn every frame from `App.compare`; its buttons only
// record requests, applied by the UI step right after the window.
#include "compare/compare_window.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/actions/compare_actions.h"
#include "app/app.h"
#include "compare/compare_state.h"
#include "ui/draw.h"
#include "ui/icons.h"
#include "ui/palette.h"
#include "ui/ui_probe.h"
#include "ui/widgets.h"
#include "util/format.h"
#include "util/lang.h"
#include "util/lossy_utf8.h"
#include "util/path_utf8.h"

namespace tf {
namespace {

// Returns an owned copy, so a caller can keep the text or take c_str() from it, as the table
// headers do.
std::string text_of(std::string_view fr, std::string_view en) { return std::string(tr(fr, en)); }

// Picks the pattern by language first, then fills it in. Both patterns must accept the same
// arguments in the same order, since the call site passes one argument list for the two.
template <class... Args>
std::string format_tr(std::string_view fr, std::string_view en, Args&&... args) {
    // The pattern is known only at run time, so fmt::runtime is required and the compiler does not
    // check the placeholders; a pattern that does not fit its arguments throws fmt::format_error
    // while the window is being drawn.
    return fmt::format(fmt::runtime(tr(fr, en)), std::forward<Args>(args)...);
}

// Returns true in the frame the box is toggled, with `value` already updated. The part after ##
// belongs to the ImGui id and is not shown, so the probe gets the plain text instead of the label.
bool checkbox(std::string_view text, bool& value) {
    const std::string label = std::string(text) + "##show_identical";
    const bool changed = ImGui::Checkbox(label.c_str(), &value);
    if (ui::ProbeItem* it =
            ui::probe_add("checkbox:show_identical", ImGui::GetItemRectMin(), ImGui::GetItemRectMax())) {
        it->text = std::string(text);
        it->selected = value;
    }
    return changed;
}

// A bar `height` points high across the width, filled to `fraction` in the accent colour.
void progress_bar(const ui::ThemePalette& palette, float height, float fraction) {
    // The corner is read before Dummy, which moves the cursor past the bar; the draw list calls
    // below paint at absolute positions and reserve no room themselves.
    const ImVec2 min = ImGui::GetCursorScreenPos();
    // Both sides are kept to at least one pixel, so a full column or a small scale still gives a
    // bar with an area.
    const ImVec2 size(std::max(ImGui::GetContentRegionAvail().x, 1.0f), std::max(1.0f, ui::px(height)));
    ImGui::Dummy(size);
    // Clamping keeps the accent part inside the track: 1.2 fills the whole width, and 0 or less
    // draws the track alone.
    const float f = std::clamp(fraction, 0.0f, 1.0f);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(min, ImVec2(min.x + size.x, min.y + size.y), ui::col(palette[ui::kSlotSelectedRow]));
    if (f > 0.0f) dl->AddRectFilled(min, ImVec2(min.x + size.x * f, min.y + size.y), ui::col(palette[ui::kSlotAccent]));
    if (ui::ProbeItem* it = ui::probe_add("progress_bar", min, ImVec2(min.x + size.x, min.y + size.y))) {
        it->text = fmt::format("{:.4f}", f);
        it->color = palette[ui::kSlotAccent];
    }
}

struct LookText {
    std::string text;
    ui::Rgba colour;
};

// Has one case per look and no default, so a compiler that warns about unhandled enumerators
// points here when a look is added.
LookText look_text(CompareRowLook look, const ui::ThemePalette& p) {
    switch (look) {
        case CompareRowLook::LeftOnly: return {text_of("< seulement gauche", "< left only"), p[ui::kSlotAccent]};
        case CompareRowLook::RightOnly: return {text_of("seulement droite >", "right only >"), p[ui::kSlotAccent]};
        case CompareRowLook::Identical: return {text_of("identique", "identical"), p[ui::kSlotText]};
        case CompareRowLook::Different: return {"different", p[ui::kSlotWarning]};
        case CompareRowLook::Hashing: return {text_of("(hachage...)", "(hashing...)"), p[ui::kSlotText]};
        case CompareRowLook::SameSizeDiffers:
            return {text_of("meme taille, contenu autre", "same size, different content"), p[ui::kSlotDanger]};
        case CompareRowLook::ContentDiffers:
            return {text_of("contenu different", "different content"), p[ui::kSlotWarning]};
    }
    // Reached only by a value outside the enumerators; gives an empty text.
    return {};
}

// Draws the roots, the controls and the progress of whichever workers run. The criterion and the
// checkbox change the state at once, while restarting or stopping a worker is left to `req`, so
// the rows stay in place for the table drawn later in the same frame.
void top_rows(CompareState& s, CompareRequests& req, const ui::ThemePalette& p) {
    const ui::Rgba text = p[ui::kSlotText];
    ui::label(format_tr("Gauche : {}", "Left: {}", path_display(s.left_root)), text, ui::Font::body(), "left_root");
    ui::label(format_tr("Droite : {}", "Right: {}", path_display(s.right_root)), text, ui::Font::body(), "right_root");
    ui::add_space(4.0f);

    // A rescan empties the rows, so it is not offered while a scan is filling them or a sync copy
    // is under way.
    ImGui::BeginDisabled(s.scanning || s.syncing);
    if (ui::icon_text_button(p[ui::kSlotSelectedRow], text, std::nullopt, tr("Comparer a nouveau", "Compare again"))
            .clicked)
        req.rescan = true;
    ImGui::EndDisabled();
    ImGui::SameLine(0, ui::px(12.0f));
    checkbox(tr("Afficher les identiques", "Show identical"), s.show_identical);
    if (s.scanning) {
        // The scan, sync and SHA-256 blocks each name their label "progress"; the scope tells them
        // apart for the probe.
        ui::ProbeScope scope("scan");
        ImGui::SameLine(0, ui::px(12.0f));
        ui::spinner(7.0f, p[ui::kSlotAccent]);
        ImGui::SameLine(0, ui::px(8.0f));
        ui::label(format_tr("{} fichier(s) analyse(s)...", "{} file(s) scanned...", s.files_scanned), text,
                  ui::Font::body(), "progress");
        ImGui::SameLine(0, ui::px(12.0f));
        // The SHA-256 block has a Cancel button with the same text, so each sits in its own id
        // scope to keep the two ids distinct.
        ImGui::PushID("scan");
        if (ui::icon_text_button(ui::Rgba::transparent(), text, std::nullopt, tr("Annuler", "Cancel")).clicked)
            req.stop_scan = true;
        ImGui::PopID();
    }
    if (s.syncing) {
        ui::ProbeScope scope("sync");
        ImGui::SameLine(0, ui::px(12.0f));
        ui::spinner(7.0f, p[ui::kSlotAccent]);
        ImGui::SameLine(0, ui::px(8.0f));
        ui::label(format_tr("{} / {} copie(s)...", "{} / {} copy(ies)...", s.sync_copied, s.sync_total), text,
                  ui::Font::body(), "progress");
    }

    ui::label(tr("Critere :", "Criterion:"), text, ui::Font::body(), "criterion_label");
    ImGui::SameLine(0, ui::px(8.0f));
    {
        ui::ProbeScope scope("criterion");
        const ui::SegmentOption options[] = {
            {static_cast<std::uint8_t>(CompareCriterion::SizeAndDate), tr("Taille et date", "Size and date")},
            {static_cast<std::uint8_t>(CompareCriterion::Sha256), "SHA-256"},
        };
        // The control edits a plain integer copy, which is written back only on a change. Writing
        // it starts no hashing here: apply_requests notices the switch after the window is drawn.
        std::uint8_t value = static_cast<std::uint8_t>(s.criterion);
        bool changed = false;
        ui::segmented_choice(options, value, p, changed);
        if (changed) s.criterion = static_cast<CompareCriterion>(value);
    }
    if (s.hashing) {
        ui::ProbeScope scope("hash");
        ImGui::SameLine(0, ui::px(12.0f));
        ui::spinner(7.0f, p[ui::kSlotAccent]);
        ImGui::SameLine(0, ui::px(8.0f));
        ui::label(format_tr("{} / {} fichier(s) lus - {}", "{} / {} file(s) read - {}", s.hash_files_done,
                            s.hash_files_total, format_byte_size(s.hash_bytes_done)),
                  text, ui::Font::body(), "progress");
        ImGui::SameLine(0, ui::px(12.0f));
        ImGui::PushID("hash");
        if (ui::icon_text_button(ui::Rgba::transparent(), text, std::nullopt, tr("Annuler", "Cancel")).clicked)
            req.stop_hash = true;
        ImGui::PopID();
    } else if (s.criterion == CompareCriterion::Sha256 && !s.rows.empty()) {
        ImGui::SameLine(0, ui::px(12.0f));
        ui::label(format_tr("{} empreinte(s) calculee(s)", "{} fingerprint(s) computed", rows_with_digest(s.rows)),
                  text, ui::Font::body(), "fingerprints");
    }
    if (s.hashing) {
        ui::add_space(2.0f);
        // Progress is counted in files, not bytes: 3 of 12 files gives 0.25 however large they
        // are. A total of zero gives an empty bar instead of a division by zero.
        const float fraction =
            s.hash_files_total == 0
                ? 0.0f
                : static_cast<float>(static_cast<double>(s.hash_files_done) / static_cast<double>(s.hash_files_total));
        progress_bar(p, 3.0f, fraction);
    }
}

// Draws one of a row's exclusive choices and stores `value` in the row when clicked. The caller
// must offer only the directions the row allows, as nothing is checked here.
void action_choice(CompareRow& row, SyncAction value, std::string_view label, std::string_view probe,
                   const ui::ThemePalette& p) {
    // Read before the click is handled, so the colour and the probe still show the former choice
    // in the frame of the click and the new one in the next.
    const bool selected = row.action == value;
    const std::string id = std::string(label) + "##" + std::string(probe);
    // Without an explicit size a Selectable stretches over the rest of the column, leaving no room
    // for the other choices on the same line.
    const ImVec2 size = ui::Font::body().measure(label);
    ImGui::PushStyleColor(ImGuiCol_Text, (selected ? p[ui::kSlotAccent] : p[ui::kSlotText]).vec4());
    fonts_note_widget_text(label);
    if (ImGui::Selectable(id.c_str(), selected, ImGuiSelectableFlags_None, size)) row.action = value;
    ImGui::PopStyleColor();
    if (ui::ProbeItem* it = ui::probe_add(probe, ImGui::GetItemRectMin(), ImGui::GetItemRectMax())) {
        it->text = std::string(label);
        it->selected = selected;
    }
}

// `index` is the row's position in the full list, not among the listed rows, so its ids and probe
// name stay the same when "Show identical" adds or removes rows around it.
void table_row(CompareRow& row, std::size_t index, CompareCriterion criterion, const ui::ThemePalette& p) {
    ImGui::TableNextRow();
    ImGui::PushID(static_cast<int>(index));
    ui::ProbeScope scope(fmt::format("row:{}", index));
    const ui::Rgba text = p[ui::kSlotText];
    ImGui::TableNextColumn();
    ui::label(compare_shown_path(row), text, ui::Font::body(), "path");
    ImGui::TableNextColumn();
    const LookText look = look_text(compare_row_look(row, criterion), p);
    ui::label(look.text, look.colour, ui::Font::body(), "status");
    ImGui::TableNextColumn();
    // A missing file leaves the cell blank, which sets it apart from an existing file of zero
    // bytes.
    ui::label(row.left ? format_byte_size(row.left->size) : std::string(), text, ui::Font::body(), "left");
    ImGui::TableNextColumn();
    ui::label(row.right ? format_byte_size(row.right->size) : std::string(), text, ui::Font::body(), "right");
    ImGui::TableNextColumn();
    ui::label(compare_fingerprint(row, criterion), text, ui::Font::family(FontFamily::MonoMedium, 11.0f),
              "fingerprint");
    ImGui::TableNextColumn();
    // "Nothing" is offered on every row, so a chosen copy can be undone; the two directions appear
    // only where that copy is allowed.
    action_choice(row, SyncAction::Nothing, tr("Rien", "Nothing"), "action:nothing", p);
    if (sync_action_allowed(row, SyncAction::ToRight)) {
        ImGui::SameLine(0, ui::px(8.0f));
        action_choice(row, SyncAction::ToRight, tr("-> Droite", "-> Right"), "action:to_right", p);
    }
    if (sync_action_allowed(row, SyncAction::ToLeft)) {
        ImGui::SameLine(0, ui::px(8.0f));
        action_choice(row, SyncAction::ToLeft, tr("<- Gauche", "<- Left"), "action:to_left", p);
    }
    ImGui::PopID();
}

// Filters the rows into a list of indices, then draws the visible part of that list. Going through
// indices lets table_row edit the state's own rows, not copies.
void results_table(CompareState& s, float height, const ui::ThemePalette& p) {
    std::vector<std::size_t> listed;
    listed.reserve(s.rows.size());
    // The filter is redone each frame under the current criterion. With looks Identical,
    // Different, LeftOnly and the box off, `listed` is {1, 2}, and its first line draws row 1. A
    // row reading Hashing is not Identical, so it stays listed.
    for (std::size_t i = 0; i < s.rows.size(); ++i)
        if (s.show_identical || compare_row_look(s.rows[i], s.criterion) != CompareRowLook::Identical)
            listed.push_back(i);
    // A point without area that carries the number of listed rows, recorded before the table can
    // return early.
    if (ui::ProbeItem* it = ui::probe_add("listed", ImGui::GetCursorScreenPos(), ImGui::GetCursorScreenPos()))
        it->text = std::to_string(listed.size());
    constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY | ImGuiTableFlags_BordersInnerV |
                                       ImGuiTableFlags_Resizable | ImGuiTableFlags_SizingStretchProp;
    // EndTable may be called only when BeginTable returned true, hence the return. The 6 must
    // match the columns set up below and the cells table_row fills.
    if (!ImGui::BeginTable("compare_rows", 6, kFlags, ImVec2(0, height))) return;
    // Keeps the header row in view while the rows scroll; it has to be set before the first row is
    // submitted.
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn(text_of("Chemin", "Path").c_str(), ImGuiTableColumnFlags_WidthStretch, 3.0f);
    ImGui::TableSetupColumn(text_of("Etat", "Status").c_str(), ImGuiTableColumnFlags_WidthStretch, 1.6f);
    ImGui::TableSetupColumn(text_of("Gauche", "Left").c_str(), ImGuiTableColumnFlags_WidthStretch, 0.9f);
    ImGui::TableSetupColumn(text_of("Droite", "Right").c_str(), ImGuiTableColumnFlags_WidthStretch, 0.9f);
    ImGui::TableSetupColumn(text_of("Empreinte (12 premiers)", "Fingerprint (first 12)").c_str(),
                            ImGuiTableColumnFlags_WidthStretch, 1.8f);
    ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthStretch, 2.0f);
    ImGui::TableHeadersRow();
    ui::ProbeScope scope("table");
    // Only the rows scrolled into view are submitted, which keeps long results cheap to draw. The
    // clipper assumes rows of equal height, so a cell that wraps over several lines would upset
    // the scrolling.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(listed.size()));
    while (clipper.Step())
        for (int k = clipper.DisplayStart; k < clipper.DisplayEnd; ++k)
            table_row(s.rows[listed[static_cast<std::size_t>(k)]], listed[static_cast<std::size_t>(k)], s.criterion, p);
    ImGui::EndTable();
}

// The counts are taken afresh each frame, so the question follows any action changed in the table
// while the band is open.
void confirm_band(CompareState& s, CompareRequests& req, const ui::ThemePalette& p) {
    const SyncActionCounts counts = count_sync_actions(s.rows);
    const std::string text = format_tr("Copier {} fichier(s), dont {} remplace(s) ?", "Copy {} file(s), replacing {}?",
                                       counts.copies, counts.replacements);
    const std::string apply = text_of("Appliquer", "Apply");
    const std::string cancel = text_of("Annuler", "Cancel");
    const ui::BandButton buttons[] = {{apply, p[ui::kSlotAccent]}, {cancel, std::nullopt}};
    const auto pressed = ui::confirm_band(p, "apply", {ui::OptIcon("copy"), p[ui::kSlotAccent], "", text, ""}, buttons);
    // `pressed` holds the index of the button hit and is empty otherwise; an empty value does not
    // equal 0u. Index 0 is Apply, so the order of `buttons` matters. Either button closes the
    // band.
    if (pressed == 0u) req.apply = true;
    if (pressed) s.confirm_apply = false;
}

void action_bar(CompareState& s, CompareRequests& req, const ui::ThemePalette& p) {
    // Counts over all rows, including those the filter hides, so a hidden row with an action is
    // part of the copy and of the number shown.
    const SyncActionCounts counts = count_sync_actions(s.rows);
    const bool can_apply = counts.copies > 0 && !s.syncing && !s.scanning;
    // Withdraws an open confirmation once there is nothing to copy or a scan or sync runs, so it
    // does not come back by itself when the worker ends.
    if (!can_apply) s.confirm_apply = false;
    if (s.confirm_apply) confirm_band(s, req, p);

    ImGui::BeginDisabled(!can_apply || s.confirm_apply);
    if (ui::icon_text_button(p[ui::kSlotAccent], p[ui::kSlotPaneBg], ui::OptIcon("check"), tr("Appliquer", "Apply"))
            .clicked)
        s.confirm_apply = true;
    ImGui::EndDisabled();
    if (s.criterion == CompareCriterion::Sha256) {
        ImGui::SameLine(0, ui::px(8.0f));
        // Side files are written from digests already known, so the button waits for the hashing
        // to end and for at least one digest.
        ImGui::BeginDisabled(s.hashing || rows_with_digest(s.rows) == 0);
        if (ui::icon_text_button(ui::Rgba::transparent(), p[ui::kSlotText], ui::OptIcon("file-down"),
                                 tr("Ecrire un .sha256", "Write a .sha256"), 12.0f)
                .clicked)
            req.write_sidecars = true;
        ImGui::EndDisabled();
    }
    ImGui::SameLine(0, ui::px(12.0f));
    // One note is shown at a time, by priority: sync errors, then a worker's internal error, then
    // the side files written, then the number of selected actions.
    if (!s.sync_errors.empty()) {
        ui::label(format_tr("{} erreur(s) lors de la derniere synchronisation.", "{} error(s) during the last sync.",
                            s.sync_errors.size()),
                  p[ui::kSlotDanger], ui::Font::body(), "note");
        // The hover test concerns the last item submitted, so it must directly follow the label.
        if (ImGui::IsItemHovered()) {
            std::string list;
            for (const SyncError& e : s.sync_errors) {
                if (!list.empty()) list += '\n';
                list += path_display(e.path) + ": " + e.error;
            }
            ui::item_tooltip(list);
        }
    } else if (s.internal_error) {
        ui::label(*s.internal_error, p[ui::kSlotDanger], ui::Font::body(), "note");
    } else if (s.sidecars_written) {
        ui::label(format_tr("{} fichier(s) .sha256 ecrit(s).", "{} .sha256 file(s) written.", *s.sidecars_written),
                  p[ui::kSlotSuccess], ui::Font::body(), "note");
    } else {
        ui::label(format_tr("{} action(s) selectionnee(s)", "{} action(s) selected", counts.copies), p[ui::kSlotWeak],
                  ui::Font::body(), "note");
    }
}

// Runs once the window is finished, so emptying the rows or dropping the state cannot pull data
// from under the drawing code. `before` is the criterion as it was ahead of this frame's drawing.
void apply_requests(App& app, const CompareRequests& req, CompareCriterion before) {
    if (!app.compare) return;
    CompareState& s = *app.compare;
    if (req.stop_scan) compare_state_stop_scan(s);
    if (req.stop_hash) compare_state_stop_hash(s);
    // The workers are told to stop before their state is destroyed. The return is essential: `s`
    // refers into app.compare and dangles after the reset, so the other requests of that frame are
    // dropped.
    if (req.close) {
        cancel_compare_workers(s);
        app.compare.reset();
        return;
    }
    if (req.rescan) compare_sync_rescan(app);
    if (req.apply) (void)compare_state_start_sync(s);  // nothing to copy, or already copying
    if (req.write_sidecars) compare_state_write_sidecars(s);
    // Fires on the switch to SHA-256, not on each frame spent under it, which would ask for a new
    // job again and again.
    if (s.criterion == CompareCriterion::Sha256 && before != CompareCriterion::Sha256) spawn_checksum_job(app);
    // Forgets the number of side files written, so the action bar's note no longer reports it
    // under size and date.
    if (s.criterion == CompareCriterion::SizeAndDate) s.sidecars_written.reset();
}

}  // namespace

void compare_sync_window(CompareState& s, CompareRequests& req) {
    const ui::ThemePalette p = ui::current_theme_palette();
    if (ui::dialog_header(p, lucide::IconName("git-compare-arrows"), p[ui::kSlotAccent],
                          tr("Comparer / Synchroniser", "Compare / Sync")))
        req.close = true;
    top_rows(s, req, p);
    ui::separator();
    // The table takes what the action bar leaves, at most 360 points.
    const float bar = ui::px(s.confirm_apply ? 150.0f : 60.0f);
    // With 500 points free, the closed bar leaves 440, cut to 360, and the open band leaves 350.
    // In a very small window the table keeps 60 points, even if the bar then runs past the bottom.
    const float height = std::clamp(ImGui::GetContentRegionAvail().y - bar, ui::px(60.0f), ui::px(360.0f));
    results_table(s, height, p);
    ui::add_space(4.0f);
    ui::separator();
    ui::add_space(6.0f);
    action_bar(s, req, p);
}

void compare_window_step(App& app) {
    if (!app.compare) return;
    CompareRequests req;
    // Must be saved before drawing, because the criterion control overwrites the state directly.
    const CompareCriterion before = app.compare->criterion;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The 0.5 pivot puts the window's own centre on the viewport's centre. Position and size are
    // imposed only when the window appears, so the user can move and resize it afterwards.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ui::px(ImVec2(780.0f, 560.0f)), ImGuiCond_Appearing);
    // The name is the window's ImGui id and is not displayed, as there is no title bar; it stays
    // untranslated so that a change of language does not make it a different window.
    if (ImGui::Begin("Comparer / Synchroniser", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings)) {
        ui::ProbeScope scope("compare_window");
        compare_sync_window(*app.compare, req);
    }
    // End is required even when Begin returned false, so it stays outside the if.
    ImGui::End();
    apply_requests(app, req, before);
}

}  // namespace tf
