// The search window: drawn every frame from `App.search`; its buttons and result rows only
// record requests, applied by the UI step right after the window.
#include "search/search_window.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <string>

#include "app/actions/search_actions.h"
#include "app/app.h"
#include "search/search_state.h"
#include "ui/draw.h"
#include "ui/icons.h"
#include "ui/palette.h"
#include "ui/style.h"
#include "ui/text_field.h"
#include "ui/ui_probe.h"
#include "ui/widgets.h"
#include "util/lang.h"
#include "util/path_utf8.h"

namespace tf {
namespace {

ui::Font mono_style() { return ui::Font::family(FontFamily::Monospace, ui_style().text_sizes.monospace); }
ui::Font mono_11() { return ui::Font::family(FontFamily::Monospace, 11.0f); }

// A label as high as a text field, its text centred vertically, followed on the same line.
void field_label(std::string_view text, const ui::ThemePalette& palette, std::string_view probe) {
    const ui::Font font = ui::Font::body();
    const ImVec2 ts = font.measure(text);
    const float h = std::max(ImGui::GetFrameHeight(), ts.y);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // The dummy takes the label's place in the layout, since text put on the draw list takes none.
    ImGui::Dummy(ImVec2(ts.x, h));
    // Rounding down keeps the offset on whole pixels: a text 15 high in a frame 24 high starts 4
    // below the top, not 4.5.
    ui::draw_text(ImGui::GetWindowDrawList(), font, ImVec2(pos.x, pos.y + std::floor((h - ts.y) * 0.5f)),
                  palette[ui::kSlotText], text, probe);
    ImGui::SameLine(0, ui::px(8.0f));
}

// Draws one of two rows: Cancel with a spinner and the live count during a search, otherwise
// Search with the outcome of the last one. As just one of the buttons exists in a frame, a single
// call cannot record both a cancel and a start.
void action_row(const SearchState& s, SearchRequests& req, const ui::ThemePalette& palette) {
    const ui::Font weak = ui::Font::body();
    if (s.running) {
        if (ui::icon_text_button(ui::Rgba::transparent(), palette[ui::kSlotText], std::nullopt, tr("Annuler", "Cancel"))
                .clicked)
            req.cancel = true;
        ImGui::SameLine(0, ui::px(8.0f));
        ui::spinner(7.0f, palette[ui::kSlotAccent]);
        ImGui::SameLine(0, ui::px(8.0f));
        ui::label(fmt::format(fmt::runtime(tr("{} fichier(s) analyse(s)...", "{} file(s) scanned...")), s.scanned),
                  palette[ui::kSlotWeak], weak, "status");
        return;
    }
    if (ui::icon_text_button(palette[ui::kSlotAccent], palette[ui::kSlotPaneBg], lucide::IconName("search"),
                             tr("Rechercher", "Search"))
            .clicked)
        req.start = true;
    // An error takes the place of the totals. With neither an error nor a scanned file nothing is
    // shown, so a search that met no file looks like one not yet started.
    if (s.error) {
        ImGui::SameLine(0, ui::px(8.0f));
        ui::label(*s.error, palette[ui::kSlotDanger], weak, "status");
    } else if (s.scanned != 0) {
        ImGui::SameLine(0, ui::px(8.0f));
        ui::label(fmt::format(fmt::runtime(tr("{} resultat(s) sur {} fichier(s)", "{} result(s) out of {} file(s)")),
                              s.results.size(), s.scanned),
                  palette[ui::kSlotWeak], weak, "status");
    }
}

struct RowMetrics {
    float pad, first, second, height;
};

// The one source of a row's height, used both to draw the row and to tell the clipper how far
// apart rows are. With a first line of 14, a pad of 3 and a second line of 13, a content hit is 33
// high and a hit on a name alone 20.
RowMetrics row_metrics(bool content) {
    RowMetrics m;
    m.pad = ui::px(3.0f);
    m.first = std::max(ui::Font::body().size_px, ui::px(12.0f));
    m.second = content ? mono_11().size_px + ui::px(2.0f) : 0.0f;
    m.height = m.pad * 2 + m.first + m.second;
    return m;
}

// Draws one hit and records what a double click on it asks for: a content hit opens in the editor
// at its line, a hit without a line is shown in its folder.
void result_row(const SearchHit& hit, std::size_t index, SearchRequests& req, const ui::ThemePalette& palette) {
    const bool content = hit.line.has_value();
    const RowMetrics m = row_metrics(content);
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + width, min.y + m.height);
    const std::string path_text = path_display(hit.path);
    const std::string id = fmt::format("{}:{}", path_text, hit.line.value_or(0));
    const ui::Response r = ui::click_target(ImGui::GetID(id.c_str()), min, max, false);
    ui::ProbeScope scope(fmt::format("row:{}", index));
    ui::probe_add("target", min, max);

    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ui::Font body = ui::Font::body();
    const ui::Rgba secondary = palette[ui::kSlotWeak];
    // The centre of the first line; the icon, the path and the line number are all centred on it,
    // so their different heights still line up.
    const float mid = min.y + m.pad + m.first * 0.5f;
    const ui::IconImage icon = ui::lucide_icon(lucide::IconName("file-code"), 12.0f, secondary);
    icon.draw(dl, ImVec2(min.x + m.pad, mid - icon.size_px * 0.5f));
    float x = min.x + m.pad + icon.size_px + ui::px(6.0f);
    const ImVec2 ps = body.measure(path_text);
    ui::draw_text(dl, body, ImVec2(x, mid - ps.y * 0.5f), palette[ui::kSlotText], path_text, "path");
    if (content) {
        x += ps.x;
        const ui::Font mono = mono_style();
        const std::string line = fmt::format(":{}", *hit.line);
        ui::draw_text(dl, mono, ImVec2(x, mid - mono.measure(line).y * 0.5f), secondary, line, "line");
        const ui::Font small = mono_11();
        ui::draw_text(dl, small, ImVec2(min.x + ui::px(18.0f), min.y + m.pad + m.first + ui::px(2.0f)), secondary,
                      hit.text.value_or(std::string()), "text");
    }
    // Everything above went to the draw list, which does not move the layout cursor. This reserves
    // the row's full height, the same value the clipper counts with.
    ImGui::Dummy(ImVec2(width, m.height));
    if (!r.double_clicked) return;
    if (content) {
        req.edit_file = hit.path;
        req.edit_line = *hit.line;
    } else if (hit.path.has_parent_path() && hit.path.has_relative_path()) {
        req.show_folder = hit.path.parent_path();
        req.show_file = hit.path;
    }
}

void results_list(const SearchState& s, SearchRequests& req, const ui::ThemePalette& palette) {
    // Without this, the spacing ImGui puts between items would add to each row and the real
    // distance would no longer match the height given to the clipper.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::BeginChild("search_results", ImVec2(0, 0), false);
    ui::ProbeScope scope("results");
    const std::vector<SearchHit>& rows = s.results;
    // Rows of one kind have one height, which the clipper needs; a mixed list is drawn whole.
    const bool uniform = rows.empty() || std::all_of(rows.begin(), rows.end(), [&](const SearchHit& h) {
                             return h.line.has_value() == rows.front().line.has_value();
                         });
    // The clipper has just the visible rows drawn, so a long list costs little per frame. An empty
    // list takes the other branch, whose loop then does nothing, and rows.front() is not reached.
    if (uniform && !rows.empty()) {
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(rows.size()), row_metrics(rows.front().line.has_value()).height);
        while (clipper.Step())
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
                result_row(rows[static_cast<std::size_t>(i)], static_cast<std::size_t>(i), req, palette);
    } else {
        for (std::size_t i = 0; i < rows.size(); ++i) result_row(rows[i], i, req, palette);
    }
    ImGui::EndChild();
    ImGui::PopStyleVar();
}

}  // namespace

// The fields write straight into the state, even during a search; start_search reads them at the
// next start, so an edit does not count before then.
void search_window(SearchState& s, SearchRequests& req) {
    const ui::ThemePalette palette = ui::current_theme_palette();
    if (ui::dialog_header(palette, lucide::IconName("search"), palette[ui::kSlotAccent], tr("Rechercher", "Search")))
        req.close = true;
    field_label(tr("Dossier :", "Folder:"), palette, "label:folder");
    ui::text_field("folder", s.root_text);
    field_label(tr("Masque de nom (ex : *.rs) :", "Name mask (e.g. *.rs):"), palette, "label:mask");
    // The name mask has the keyboard from the window's first frame: what is typed then is
    // the mask, the folder (filled with the pane's) stays as it is, and nothing goes to the
    // pane behind the window.
    ui::text_field("mask", s.mask, {.width = ImGui::CalcItemWidth(), .request_focus = ImGui::IsWindowAppearing()});
    field_label(tr("Contenu :", "Content:"), palette, "label:content");
    ui::text_field("content", s.content, {.width = ImGui::CalcItemWidth()});
    ui::check_box(tr("Expression reguliere", "Regular expression"), "regular_expression", s.regular_expression);
    ImGui::SameLine(0, ui::px(12.0f));
    ui::check_box(tr("Respecter la casse", "Case sensitive"), "case_sensitive", s.case_sensitive);
    action_row(s, req, palette);
    ui::separator(0.0f);
    results_list(s, req, palette);
}

// Close comes first and returns, because the later steps all use the search state that it
// destroys.
void apply_search_requests(App& app, const SearchRequests& req) {
    if (!app.search) return;
    if (req.close) {
        // The stop flag is reached through the state's channel, so it must be set before the state
        // goes; otherwise the worker would not be told to stop.
        cancel_search(*app.search);
        app.search.reset();
        return;
    }
    if (req.cancel) cancel_search(*app.search);
    if (req.start) {
        // The alert covers a refused start, such as a missing folder or a bad pattern. A thread
        // that could not be started returns success here and shows in the window's status text
        // instead.
        if (auto started = start_search(*app.search); !started)
            show_alert(app, std::string(tr("Recherche", "Search")), started.error().text);
    }
    // result_row sets the folder and the file together, so testing both just guards the two
    // dereferences.
    if (req.show_folder && req.show_file) show_search_hit_in_pane(app, *req.show_folder, *req.show_file);
    if (req.edit_file) open_search_hit_in_editor(app, *req.edit_file, req.edit_line);
}

void search_window_step(App& app) {
    if (!app.search) return;
    SearchRequests req;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The pivot of one half puts the window's own centre on the viewport's: 960, 540 for one of
    // 1920 by 1080 at the origin. The condition applies this when the window appears, so later
    // moves and resizes by the user hold.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ui::px(ImVec2(580.0f, 480.0f)), ImGuiCond_Appearing);
    // This string is the window's ImGui identity and is not displayed, as there is no title bar;
    // it therefore stays the same in both languages.
    if (ImGui::Begin("Rechercher", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings)) {
        ui::ProbeScope scope("search_window");
        search_window(*app.search, req);
    }
    // ImGui requires End after each Begin, even when Begin returned false and nothing was drawn.
    ImGui::End();
    // Applied after End because a close destroys the state that search_window holds by reference
    // while it draws.
    apply_search_requests(app, req);
}

}  // namespace tf
