#pragma once
// Navigation and history. Every move ends with a synchronous reload; none
// fails: an unreachable location shows as the tab's listing error.
#include <filesystem>
#include <string>
#include <vector>

#include "pane/tab.h"

namespace tf {

// A fresh view of the folder the tab now shows: no filter (nor its focus), the cursor on
// the first row, nothing selected; then listed again and the cursor row scrolled into
// view. The history is the caller's.
void tab_list_afresh(Tab& tab, bool show_hidden);

void tab_navigate_to(Tab& tab, const std::filesystem::path& path, bool show_hidden);
// Leaves the tab's location where the step leads out of it (an archive at its root: to
// the folder holding it, with both histories emptied); otherwise navigates to the parent
// (recorded in back).
void tab_go_parent(Tab& tab, bool show_hidden);
// Opens a folder row: a row that leads out of the tab's location where the parent step
// leaves it (the ".." row at an archive's root) leaves it as that step does; any other
// row navigates to its folder.
void tab_open_folder(Tab& tab, const std::filesystem::path& path, bool show_hidden);
void tab_go_back(Tab& tab, bool show_hidden);
void tab_go_forward(Tab& tab, bool show_hidden);

// The names of path below base joined with '/' (lossy text); empty when path is not
// under base or equals it. \ARCHIVE\3 and \ARCHIVE\3\docs\2019 give "docs/2019".
std::string relative_slash_path(const std::filesystem::path& base, const std::filesystem::path& path);

// Up to 8 recently visited local folders: the back lists of the local tabs, left pane
// first, each newest first; not the active tabs' paths, not twice, only existing folders.
std::vector<std::filesystem::path> recent_folders(const Pane& left, const Pane& right);

}  // namespace tf
