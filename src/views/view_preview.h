#pragma once
//, the row hover preview and the row context menu, with the seam
// that they stand on: `is_previewable`, `hover_text_preview` (read regular files only, never
// blocking) and the tooltip body `hover_preview` with its thumbnail through the
// `request_thumbnail` hook of App.pane_views (Pending while no thumbnail subsystem is
// installed). The thumbnail decoders belong to subsystem 10.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "pane/file_entry.h"
#include "pane/row_events.h"
#include "pane/view_state.h"
#include "ui/palette.h"

namespace tf {

struct App;

namespace preview_seam {

// `hover_text_preview`: Image for a previewable extension (the file is not
// opened); else the first 23 lines of the first 4096 bytes of a regular file that is not
// binary; else NoPreview. Only regular files are read, opened without blocking (a FIFO or
// a device gives NoPreview at once).
HoverText hover_text_preview(const std::filesystem::path& path);
// How many times hover_text_preview has read (or tried to read) a file (tests).
std::uint64_t hover_text_reads();

// The tooltip body into the current tooltip window.
void hover_preview(App& app, const FileEntry& entry, const HoverText& text);

// The thumbnail request through the hook (Pending when none is installed).
ThumbState request_thumbnail(App& app, const std::filesystem::path& path, std::string_view extension, int size);

}  // namespace preview_seam

// The body of the hover tooltip of a file's row or cell, with the one-
// entry memory in App.hover_preview (a file is read once per newly hovered path).
void file_hover_preview(App& app, const FileEntry& entry);

// The body of an entry's context menu (inside the open popup).
void row_context_menu(const ui::ThemePalette& palette, std::size_t row, std::string_view extension, bool is_folder,
                      bool is_favorite, const LocationAllows& allows, ContextAction& context_action);

// Attaches the context menu and the hover preview to an entry's response in the current
// ID scope: opens the popup "entry_menu" on a secondary click, draws it while open, and
// shows the hover tooltip while the item `id` has been hovered for the tooltip delay.
// `menu`: not the ".." row; `preview`: the entry's kind takes a preview; `allows`: what
// the entry's location allows.
void attach_entry_menu_and_preview(App& app, unsigned int id, bool hovered, bool secondary_clicked, bool menu,
                                   bool preview, const ui::ThemePalette& palette, std::size_t row,
                                   const FileEntry& entry, bool favorite, const LocationAllows& allows,
                                   ContextAction& context_action);

// Seconds the pointer rests on an entry before its hover preview shows.
inline constexpr float kHoverPreviewDelay = 0.5f;

}  // namespace tf
