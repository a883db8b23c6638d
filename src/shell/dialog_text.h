#pragma once
// Text helpers of the shell's dialogs: the toolkit's text styles (small, heading,
// monospace, strong), a label wrapped to the window's width, a horizontally centred label,
// and the minimum content width of an auto-sized window.
#include <string_view>

#include "ui/draw.h"

namespace tf {

ui::Font small_font();
ui::Font heading_font();
ui::Font monospace_font();
// The strong style: the semibold family at the size of `base`.
ui::Font strong_font(const ui::Font& base);

// The toolkit's weak (dimmed) text colour.
ui::Rgba weak_text_colour();

// A label wrapped to the content width of the current window, recorded in the probe as
// `probe_name` with its text.
void wrapped_label(std::string_view text, ui::Rgba colour, const ui::Font& font, std::string_view probe_name);
// A one-line label centred in the available width.
void centred_label(std::string_view text, ui::Rgba colour, const ui::Font& font, std::string_view probe_name);

// Makes the content of the current window at least `points` wide.
void min_content_width(float points);

}  // namespace tf
