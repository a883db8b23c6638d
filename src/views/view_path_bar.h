#pragma once
// The path bar (editable path, item count, read-only badge inside an archive;
// Enter navigates at once), the filter badge and the empty-folder placeholder.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "pane/tab.h"
#include "pane/types.h"
#include "ui/palette.h"

namespace tf {

struct App;

struct PathBarSlots {
    bool activate_pane = false;
    std::optional<std::pair<std::string, std::string>> path_alert;  // title, text
};

struct PlaceholderSlots {
    bool go_parent = false;
    bool new_folder = false;
};

// "{} items" / "{} elements".
std::string item_count_text(std::size_t n);

void pane_path_bar(App& app, PaneSide side, std::size_t n, bool focus_now, bool show_hidden,
                   const ui::ThemePalette& palette, PathBarSlots& slots);

// What Enter does with the typed text: navigates when it names a folder, else
// resets the field and fills the alert.
void path_bar_submit(Tab& tab, bool show_hidden, PathBarSlots& slots);

void pane_filter_box(const Tab& tab, std::size_t shown, std::size_t total, const ui::ThemePalette& palette);

// The placeholder of a listing with no rows: the error, "Listing…" while the rows are
// still to come (listing), or the empty-folder text (with the New folder button unless the
// location takes no change, read_only).
void empty_folder_placeholder(const std::optional<std::string>& error, bool has_parent_row, bool read_only,
                              bool listing, const ui::ThemePalette& palette, PlaceholderSlots& slots);

}  // namespace tf
