/*
 * Decides what the tooltip of a hovered entry shows, draws it, and attaches it and the context
 * menu to a row or cell. Once the pointer has rested long enough, the text is taken from the slot
 * in App, or read from the file when the slot holds another path, and then drawn. For images
 * nothing is read here: the texture is requested again on each frame the tooltip is drawn, so the
 * body passes from loading to picture without any callback.
 */
#include "views/view_preview.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <atomic>

#include "app/app.h"
#include "platform/file_read.h"
#include "thumbnails/kinds.h"
#include "ui/draw.h"
#include "ui/icons.h"
#include "ui/item.h"
#include "ui/style.h"
#include "ui/widgets.h"
#include "util/format.h"
#include "util/lang.h"
#include "util/lossy_utf8.h"
#include "util/path_compare.h"
#include "util/trim.h"
#include "views/context_menu.h"

namespace tf {
namespace preview_seam {
namespace {

// Raised before the virtual-path test and the read, so attempts that yield nothing count too;
// image extensions do not.
std::atomic<std::uint64_t> g_reads{0};

// The file name's extension, lower-cased; none for ".." and for a path without a name.
std::string extension_of(const std::filesystem::path& path) {
    const auto name = path_last_name(path);
    if (!name || *name == "..") return {};
    return extension_of_name(lossy_utf8(*name));
}

}  // namespace

std::uint64_t hover_text_reads() { return g_reads.load(); }

// Runs the cheap tests first: extension, kind of path, then one bounded read, and only then the
// binary test and the cut into lines.
HoverText hover_text_preview(const std::filesystem::path& path) {
    HoverText none;
    const std::string ext = extension_of(path);
    if (!ext.empty() && is_previewable(ext)) return HoverText{HoverText::Kind::Image, {}};
    g_reads.fetch_add(1);
    // Only regular files: a FIFO, a socket or a device would block the GUI thread or react
    // to being opened.
    if (is_virtual_path(path)) return none;
    const auto prefix = platform::read_file_prefix(path, 4096);
    // Covers a failed read as well as an empty file, and keeps the division by n below from
    // dividing by zero.
    if (!prefix || prefix->empty()) return none;
    const std::string_view bytes = *prefix;
    const std::size_t n = bytes.size();
    std::size_t low = 0;
    // Counts control bytes below tab; tab, line feed and carriage return are not counted. Of 4096
    // bytes, 81 such bytes (1.98%) still pass as text and 82 (2.002%) do not.
    for (char c : bytes) low += static_cast<unsigned char>(c) < 0x09;
    if (static_cast<float>(low) / static_cast<float>(n) > 0.02f) return none;
    const std::string text = lossy_utf8(bytes);
    std::string out;
    std::size_t lines = 0, i = 0;
    // Copies at most 23 lines and drops the carriage return of CRLF endings. "a\r\nb\n" becomes
    // "a\nb": a final line feed adds no empty line, because i has then reached the end.
    while (i < text.size() && lines < 23) {
        std::size_t j = text.find('\n', i);
        const bool last = j == std::string::npos;
        if (last) j = text.size();
        std::string_view line(text.data() + i, j - i);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (lines > 0) out.push_back('\n');
        out += line;
        ++lines;
        i = last ? text.size() : j + 1;
    }
    if (trim_unicode_space(out).empty()) return none;  // only white space, of any script
    return HoverText{HoverText::Kind::Text, std::move(out)};
}

ThumbState request_thumbnail(App& app, const std::filesystem::path& path, std::string_view extension, int size) {
    if (app.pane_views.hooks.request_thumbnail)
        return app.pane_views.hooks.request_thumbnail(app, path, extension, size);
    return ThumbState{};  // Pending: no loader could be started
}

void hover_preview(App& app, const FileEntry& entry, const HoverText& text) {
    const UiStyle& st = ui_style();
    const ui::Rgba strong = ui::Rgba::from_u32(ImGui::ColorConvertFloat4ToU32(st.colors.text));
    const ui::Rgba weak = ui::Rgba::from_u32(ImGui::ColorConvertFloat4ToU32(st.colors.weak_text));
    // An item without height that holds the tooltip at 340 points or more, so it does not jump in
    // width when the loading text gives way to a picture.
    ImGui::Dummy(ImVec2(ui::px(340.0f), 0.0f));
    ui::label(entry.name, strong, ui::Font::body(), "preview_name");
    ui::separator(0.0f);
    switch (text.kind) {
        case HoverText::Kind::Image: {
            const ThumbState t = request_thumbnail(app, entry.path, entry.extension, 420);
            // A ready state without a texture or with a zero size falls through to the loading
            // text, which also protects the divisions below.
            if (t.kind == ThumbState::Kind::Ready && t.texture != nullptr && t.width > 0 && t.height > 0) {
                // The smaller ratio fits both limits and keeps the proportions. At one pixel per
                // point, 1200 x 600 gives min(0.25, 0.4) and is drawn 300 x 150; a 30 x 30 picture
                // is enlarged to 240 x 240.
                const float k = std::min(ui::px(300.0f) / static_cast<float>(t.width),
                                         ui::px(240.0f) / static_cast<float>(t.height));
                const ImVec2 size(t.width * k, t.height * k);
                const ImVec2 at = ImGui::GetCursorScreenPos();
                ImGui::Image(t.texture, size);
                ui::probe_add("preview_thumbnail", at, ImVec2(at.x + size.x, at.y + size.y));
            } else if (t.kind == ThumbState::Kind::Failed) {
                ui::label(tr("Apercu indisponible pour ce fichier.", "Preview unavailable for this file."), weak,
                          ui::Font::body(), "preview_failed");
            } else {
                ui::spinner(7.0f, weak);
                ImGui::SameLine(0.0f, ui::px(6.0f));
                ui::label(tr("Chargement...", "Loading..."), weak, ui::Font::body(), "preview_loading");
            }
            break;
        }
        case HoverText::Kind::Text:
            ui::label(text.text, strong, ui::Font::family(FontFamily::Proportional, st.text_sizes.small),
                      "preview_text");
            break;
        case HoverText::Kind::NoPreview:
            ui::label(tr("Aucun apercu disponible.", "No preview available."), weak, ui::Font::body(), "preview_none");
            break;
    }
    // Folders get no size or date; a file without a known date shows its size alone.
    if (!entry.is_dir) {
        ui::add_space(4.0f);
        std::string footer = format_byte_size(entry.size);
        if (entry.modified) {
            footer += "  -  ";
            footer += format_local_datetime(*entry.modified);
        }
        ui::label(footer, weak, ui::Font::body(), "preview_footer");
    }
}

}  // namespace preview_seam

void file_hover_preview(App& app, const FileEntry& entry) {
    // Only the path is compared, so a file that changes while hovered keeps its first text until
    // another path takes the slot.
    if (!app.hover_preview || !paths_equal(app.hover_preview->path, entry.path))
        app.hover_preview = HoverPreviewSlot{entry.path, preview_seam::hover_text_preview(entry.path)};
    const preview_seam::HoverText text = app.hover_preview->text;  // a copy: the body may not outlive the slot
    preview_seam::hover_preview(app, entry, text);
}

void row_context_menu(const ui::ThemePalette&, std::size_t row, std::string_view extension, bool is_folder,
                      bool is_favorite, const LocationAllows& allows, ContextAction& context_action) {
    // The permissions are inverted here: entry_context_menu takes what the location denies.
    entry_context_menu(row, extension, is_folder, is_favorite, !allows.local_paths, !allows.write, context_action);
}

void attach_entry_menu_and_preview(App& app, unsigned int id, bool hovered, bool secondary_clicked, bool menu,
                                   bool preview, const ui::ThemePalette& palette, std::size_t row,
                                   const FileEntry& entry, bool favorite, const LocationAllows& allows,
                                   ContextAction& context_action) {
    if (menu) {
        // ImGui hashes the popup name with the current ID stack, so the caller must have pushed an
        // ID of its own for each entry, or entries would share one menu.
        if (secondary_clicked) ImGui::OpenPopup("entry_menu");
        if (ImGui::BeginPopup("entry_menu")) {
            ui::ProbeScope scope("entry_menu");
            row_context_menu(palette, row, entry.extension, entry.is_dir, favorite, allows, context_action);
            ImGui::EndPopup();
        }
    }
    // No tooltip while a popup is open at this level, so it cannot cover a menu.
    if (preview && hovered && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) {
        // The file is read only past this delay, so sweeping the pointer across a list reads
        // nothing.
        if (ui::hovered_for(id, kHoverPreviewDelay)) {
            ImGui::BeginTooltip();
            {
                ui::ProbeScope scope("hover_preview");
                file_hover_preview(app, entry);
            }
            ImGui::EndTooltip();
        }
    }
}

}  // namespace tf
