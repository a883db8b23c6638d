#pragma once
// The function-key bar along the bottom edge: the legend of the main function keys at the
// left; at the right, from the right edge inwards, the zoom controls, the version, the free
// space of the drive holding the active folder, the active tab's summary and, for three
// seconds, the latest status text. Its only action is a zoom request, which the UI step
// hands to zoom_step right after the bar.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/palette.h"
#include "ui/zoom.h"

namespace tf {

struct App;
struct Tab;

inline constexpr std::string_view kVersionText = "v0.42.0";

// The figures of the summary: entries that are not the ".." row (the filtered-out ones
// too); of them, those whose path is selected, with their summed sizes; and the summed
// size of the files (folders and ".." left out).
struct TabFigures {
    std::uint64_t total = 0;
    std::uint64_t selected = 0;
    std::uint64_t selected_size = 0;
    std::uint64_t files_size = 0;
};
TabFigures tab_figures(const Tab& tab);

// "{} / {} selected - {}" while something is selected, else "{} item(s) - {}" (and the
// French texts), sizes by format_byte_size.
std::string tab_summary_text(const Tab& tab);

// The body of the bottom panel; reads `App` only.
void function_key_bar(const App& app, const ui::ThemePalette& palette, std::optional<ZoomDirection>& zoom);

}  // namespace tf
