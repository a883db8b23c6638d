// The quick view window: drawn every frame from `App.preview`; its buttons only record
// requests, applied by the UI step right after the window.
#include "thumbnails/quick_view_window.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "app/actions/open_entry.h"
#include "app/app.h"
#include "platform/file_ops.h"
#include "thumbnails/preview_state.h"
#include "ui/draw.h"
#include "ui/file_icon.h"
#include "ui/icons.h"
#include "ui/palette.h"
#include "ui/style.h"
#include "ui/text_area.h"
#include "ui/ui_probe.h"
#include "ui/widgets.h"
#include "util/format.h"
#include "util/lang.h"
#include "util/lossy_utf8.h"
#include "util/path_compare.h"

namespace tf {
namespace {

// Floored so that icons and text start on a whole pixel: top 10, height 24 and item 15 give 14.5,
// so 14. An item taller than the row starts above its top.
float centre_y(float top, float height, float item) { return std::floor(top + (height - item) * 0.5f); }

// Places things from the right edge inwards, the close button and then Edit for text, and leaves
// the rest of the row to the icon, name and size. A click only sets a flag in `req`: the preview
// is still being drawn, so it must not be destroyed here.
void quick_view_header_row(const QuickViewHeader& header, QuickViewRequests& req, const ui::ThemePalette& palette) {
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // The minimum of 20 px keeps room for the close button when the window is squeezed to almost
    // nothing.
    const float width = std::max(ImGui::GetContentRegionAvail().x, ui::px(20.0f));
    const std::string_view edit_text = tr("Editer", "Edit");
    // Measured before anything is drawn because the row's height depends on it; the zero size lets
    // interact_height() decide alone when there is no Edit button.
    const ImVec2 edit_size = header.is_text ? ui::toolbar_icon_button_size("file-pen-line", edit_text) : ImVec2(0, 0);
    const float h = std::max(ui::interact_height(), edit_size.y);
    const float right = pos.x + width;
    ImDrawList* dl = ImGui::GetWindowDrawList();

    // The close button at the right end, then the Edit button left of it.
    const ui::IconImage x = ui::lucide_icon("x", 14.0f, palette[ui::kSlotWeak]);
    // The clickable square is at least 20 px a side, so the target stays larger than a 14 px
    // glyph.
    const ImVec2 close_size(std::max(ui::px(20.0f), x.size_px), std::max(ui::px(20.0f), x.size_px));
    const ImVec2 close_min(right - close_size.x, centre_y(pos.y, h, close_size.y));
    // Left edge of the leftmost button so far. The clip rectangle further down ends 6 px before
    // it, so it must be final before the name is drawn.
    float buttons_left = close_min.x;
    if (header.is_text) {
        buttons_left = close_min.x - ui::px(6.0f) - edit_size.x;
        ImGui::SetCursorScreenPos(ImVec2(buttons_left, centre_y(pos.y, h, edit_size.y)));
        if (ui::toolbar_icon_button(ui::Rgba::transparent(), palette[ui::kSlotText], "file-pen-line", edit_text)
                .clicked)
            req.edit = true;
        ui::item_tooltip(tr("Editer (F4)", "Edit (F4)"));
    }
    ui::ButtonFrame look;
    look.framed = false;
    // The button gets its rectangle outright and draws no frame; the glyph is drawn separately
    // below, centred in the same square.
    const ui::Response close = ui::button_in(ImGui::GetID("quick_view_close"), close_min,
                                             ImVec2(close_min.x + close_size.x, close_min.y + close_size.y), look);
    if (close.clicked) req.close = true;
    // probe_add may return null, so the fields are filled only when there is an item. Tint and
    // size repeat the values used for drawing and must change together with them.
    if (ui::ProbeItem* c = ui::probe_add("close", close.min, close.max)) {
        c->icon = "x";
        c->tint = palette[ui::kSlotWeak];
        c->size = 14.0f;
    }
    x.draw(dl, ImVec2(std::floor(close_min.x + (close_size.x - x.size_px) * 0.5f),
                      std::floor(close_min.y + (close_size.y - x.size_px) * 0.5f)));

    // Left to right: the icon, the name, the size, clipped before the buttons.
    dl->PushClipRect(pos, ImVec2(std::max(pos.x, buttons_left - ui::px(6.0f)), pos.y + h), true);
    const ui::IconImage icon = ui::lucide_icon(header.icon, 15.0f, palette[ui::kSlotAccent]);
    icon.draw(dl, ImVec2(pos.x, centre_y(pos.y, h, icon.size_px)));
    if (ui::ProbeItem* it = ui::probe_add("icon", pos, ImVec2(pos.x + icon.size_px, pos.y + h))) {
        it->icon = std::string(header.icon.name());
        it->tint = palette[ui::kSlotAccent];
        it->size = 15.0f;
    }
    // Running x position, moved past the icon and then the name with 8 px after each. A long name
    // is not shortened: it runs into the clip edge and pushes the size out of view.
    float at = pos.x + icon.size_px + ui::px(8.0f);
    const ui::Font name_font = ui::Font::family(FontFamily::SansSemiBold, 14.0f);
    const ImVec2 ns = name_font.measure(header.name);
    ui::draw_text(dl, name_font, ImVec2(at, centre_y(pos.y, h, ns.y)), palette[ui::kSlotText], header.name, "name");
    at += ns.x + ui::px(8.0f);
    if (header.size) {
        const ui::Font size_font = ui::Font::family(FontFamily::MonoMedium, 11.5f);
        const ImVec2 ss = size_font.measure(*header.size);
        ui::draw_text(dl, size_font, ImVec2(at, centre_y(pos.y, h, ss.y)), palette[ui::kSlotWeak], *header.size,
                      "size");
    }
    // Popped before the layout goes on, otherwise later drawing in this window would stay cut to
    // the header row.
    dl->PopClipRect();

    // The Edit button has moved the layout cursor. Going back to the row's start and submitting
    // one dummy item of the full size makes the following content begin below the whole row.
    ImGui::SetCursorScreenPos(pos);
    ImGui::Dummy(ImVec2(width, h));
}

// A wrap position of 0 stands for the right edge of the window's content, so a long notice breaks
// into lines instead of running out of view.
void weak_notice(std::string_view text, const ui::ThemePalette& palette, std::string_view probe) {
    ImGui::PushTextWrapPos(0.0f);
    ui::label(text, palette[ui::kSlotWeak], ui::Font::body(), probe);
    ImGui::PopTextWrapPos();
}

void loading_row(const ui::ThemePalette& palette) {
    ui::spinner(7.0f, palette[ui::kSlotAccent]);
    ImGui::SameLine(0.0f, ui::px(8.0f));
    ui::label(tr("Chargement...", "Loading..."), palette[ui::kSlotWeak], ui::Font::body(), "loading");
}

// The texture scaled, up or down, to fit the area with its proportions kept.
void picture(const PreviewTexture& texture) {
    ImGui::BeginChild("quick_view_picture", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // The smaller ratio makes both sides fit: an 800 x 600 texture in a 400 x 400 area gets
    // min(0.5, 0.67) = 0.5 and is drawn at 400 x 300. The texture's sides must not be zero, as
    // they are divisors.
    const float k =
        std::min(avail.x / static_cast<float>(texture.width()), avail.y / static_cast<float>(texture.height()));
    // Rounding down keeps the picture from exceeding the area by a fraction and bringing up
    // scrollbars; the minimum of 1 keeps a very thin picture visible.
    const ImVec2 size(std::max(1.0f, std::floor(texture.width() * k)),
                      std::max(1.0f, std::floor(texture.height() * k)));
    // Taken before the image is submitted, since that moves the cursor and the probe needs the top
    // left corner.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Image(reinterpret_cast<ImTextureID>(texture.handle()), size);
    if (ui::ProbeItem* it = ui::probe_add("picture", at, ImVec2(at.x + size.x, at.y + size.y)))
        it->text = texture.name();
    ImGui::EndChild();
}

void text_body(PreviewState& state) {
    const ui::Font mono = ui::Font::family(FontFamily::Monospace, ui_style().text_sizes.monospace);
    // The whole text's extent: the outer area scrolls both ways, the field inside is as
    // large as the text.
    ImGui::PushFont(mono.font);
    // Measuring walks the whole text, so the result is kept in the state and redone only when the
    // font size changes. The text is not part of the key: code that replaces it must clear the
    // extent too.
    if (state.text_extent.font_size != ImGui::GetFontSize()) {
        const ImVec2 e = ImGui::CalcTextSize(state.text.data(), state.text.data() + state.text.size());
        state.text_extent = PreviewState::TextExtent{ImGui::GetFontSize(), e.x, e.y};
    }
    const ImVec2 extent(state.text_extent.width, state.text_extent.height);
    // Popped here and pushed again inside the child, because ImGui expects the font stack to be
    // balanced within each window.
    ImGui::PopFont();
    ImGui::BeginChild("quick_view_scroll", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const ImGuiStyle& style = ImGui::GetStyle();
    // At least the visible area, so the field fills the window for a short text; otherwise the
    // text plus the frame padding on both sides and 16 px to spare, so the field has no need to
    // scroll by itself.
    const ImVec2 size(std::max(avail.x, extent.x + style.FramePadding.x * 2 + ui::px(16.0f)),
                      std::max(avail.y, extent.y + style.FramePadding.y * 2 + ui::px(16.0f)));
    ImGui::PushFont(mono.font);
    ui::TextAreaOptions options;
    options.size = size;
    options.read_only = true;
    (void)ui::text_area("quick_view_text", state.text, options);  // read-only: nothing to take back
    ImGui::PopFont();
    ImGui::EndChild();
}

}  // namespace

// Called on every frame by the step below, so the size shown follows the file on disk. The name
// stays empty when the path has no last component.
QuickViewHeader quick_view_header(const PreviewState& state) {
    QuickViewHeader h;
    if (const auto name = path_last_name(state.path)) h.name = lossy_utf8(*name);
    const std::string ext = preview_extension(state.path);
    h.icon = file_icon_name(false, false, ext);
    // A virtual path is not looked up on disk, so its size stays absent and the header leaves it
    // out.
    if (!is_virtual_path(state.path)) {
        if (auto info = platform::stat_info(state.path)) h.size = format_byte_size(info->size);
    }
    h.is_text = state.kind == PreviewState::Kind::Text;
    return h;
}

// Expects to run between Begin and End of the quick view window. `state` is not const because the
// text body stores its measured extent there.
void quick_view_window(PreviewState& state, const QuickViewHeader& header, QuickViewRequests& req) {
    const ui::ThemePalette palette = ui::current_theme_palette();
    quick_view_header_row(header, req, palette);
    ui::add_space(8.0f);
    ui::separator(0.0f);
    ui::add_space(6.0f);
    switch (state.kind) {
        case PreviewState::Kind::Text: text_body(state); break;
        case PreviewState::Kind::ImageUri:
        case PreviewState::Kind::Texture:
            // A texture object may exist with a zero handle, so both are checked. A usable picture
            // wins over the loading state, and a failure is reported only when neither holds.
            if (state.texture && state.texture->handle() != 0) {
                picture(*state.texture);
            } else if (state.loading()) {
                loading_row(palette);
            } else if (state.kind == PreviewState::Kind::ImageUri) {
                weak_notice(tr("Apercu indisponible pour ce fichier.", "Preview unavailable for this file."), palette,
                            "failed");
            } else {
                weak_notice(tr("Apercu indisponible (composant de rendu absent, format non reconnu, ou aucun "
                               "gestionnaire de miniatures installe pour ce type de fichier).",
                               "Preview unavailable (missing renderer, unrecognized format, or no thumbnail handler "
                               "installed for this file type)."),
                            palette, "failed");
            }
            break;
        case PreviewState::Kind::Unsupported:
            weak_notice(
                tr("Apercu non disponible pour ce type de fichier.", "Preview not available for this file type."),
                palette, "unsupported");
            break;
    }
}

void quick_view_window_step(App& app) {
    // No preview means no window; below this line the state is present until one of the requests
    // resets it.
    if (!app.preview) return;
    // Computed ahead of Begin because the file name in it also identifies the window.
    const QuickViewHeader header = quick_view_header(*app.preview);
    QuickViewRequests req;
    // The window's identity is the file name (ImGui refuses an empty one).
    const std::string identity = header.name.empty() ? std::string("##quick_view") : header.name;
    // Applies only the first time ImGui meets this window name. A size the user gave the window is
    // then kept for that name, but only for this run, as NoSavedSettings keeps it out of the
    // settings file.
    ImGui::SetNextWindowSize(ui::px(ImVec2(620.0f, 460.0f)), ImGuiCond_FirstUseEver);
    if (ImGui::Begin(identity.c_str(), nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings)) {
        ui::ProbeScope scope("quick_view_window");
        quick_view_window(*app.preview, header, req);
    }
    // ImGui requires End even when Begin returned false, so it stays outside the condition.
    ImGui::End();
    // Requests are applied once the window is finished and nothing draws from the preview any
    // more. Edit is tested first and closes the view as well, so it wins if both are set.
    if (req.edit) {
        // Copied out first: the reset on the next line destroys the state that owns the path.
        std::filesystem::path path = app.preview->path;
        app.preview.reset();
        request_open_in_editor(app, app.active_side, std::move(path));
    } else if (req.close) {
        app.preview.reset();
    }
}

}  // namespace tf
