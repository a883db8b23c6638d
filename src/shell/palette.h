#pragma once
// The command palette: a floating list of every shell command and of the places the user
// can jump to (favorites, drives, open tabs, recent folders), narrowed as the user types,
// that runs the chosen row. Open while `App.palette_query` holds a text; the row list is
// rebuilt every frame, only the query and the selected index survive between frames.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pane/types.h"
#include "ui/icon_names.h"

namespace tf {

struct App;

enum class PaletteCommand : std::uint8_t {
    NewFolder,
    NewFile,
    Rename,
    BatchRename,
    DeleteToTrash,
    DeletePermanently,
    CopyToOther,
    MoveToOther,
    Paste,
    Refresh,
    ToggleHidden,
    ToggleSidebar,
    QuickPreview,
    Edit,
    NewTab,
    CloseTab,
    Search,
    CompressZip,
    CompareSync,
    DiskUsage,
    NewConnection,
    Help,
    Undo,
    ShowJournal,
    GoTo,
    SwitchTab,
    SaveLayout,
    TogglePin,
    ZoomIn,
    ZoomOut,
    ZoomReset,
};

// What a row runs: a command, or a place (`GoTo` a path, `SwitchTab` a side's tab).
struct PaletteAction {
    PaletteCommand command = PaletteCommand::NewFolder;
    std::filesystem::path path;      // GoTo
    PaneSide side = PaneSide::Left;  // SwitchTab
    std::size_t tab_index = 0;       // SwitchTab
    bool operator==(const PaletteAction&) const = default;
};

struct PaletteItem {
    std::string label;                  // shown and searched
    std::optional<std::string> detail;  // shown at the right end: a shortcut or the kind of place
    lucide::IconName icon = "x";
    PaletteAction action;
    std::uint8_t section = 0;  // 0 "Commands", 1 "Go to"
};

// Opens the palette (also when it is open): empty query, first row selected.
void open_command_palette(App& app);

// Every row in order: the commands, then the favorites, drives, tabs of the left and of
// the right pane, and the recent folders.
std::vector<PaletteItem> palette_items(const App& app);
// The query used for matching: surrounding white space removed, fully lower-cased.
std::string palette_match_query(std::string_view query);
// The rows whose lower-cased label contains the matching query (all rows for an empty one).
std::vector<PaletteItem> palette_filter(std::vector<PaletteItem> items, std::string_view match_query);

// The part of `label` to emphasise for a matching query: [begin, end) byte offsets in the
// label, cut at its character boundaries; nullopt when there is no match or it does not
// fall on whole characters of the label.
std::optional<std::pair<std::size_t, std::size_t>> palette_highlight(std::string_view label,
                                                                     std::string_view match_query);

// Runs one action on the active side with the configuration's show_hidden flag.
void run_palette_action(App& app, const PaletteAction& action);

// The palette step of the UI step, its last window: Escape, the rows, the selection and its
// arrows, the window, then the chosen action after the palette has closed.
void command_palette_step(App& app);

}  // namespace tf
