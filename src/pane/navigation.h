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
// Leaves an archive at its root; otherwise navigates to the parent (recorded in back).
void tab_go_parent(Tab& tab, bool show_hidden);
void tab_go_back(Tab& tab, bool show_hidden);
void tab_go_forward(Tab& tab, bool show_hidden);

// The names of path below base joined with '/' (lossy text); empty when path is not
// under base or equals it. \ARCHIVE\3 and \ARCHIVE\3\docs\2019 give "docs/2019".
std::string relative_slash_path(const std::filesystem::path& base, const std::filesystem::path& path);

// Up to 8 recently visited local folders: the back lists of the local tabs, left pane
// first, each newest first; not the active tabs' paths, not twice, only existing folders.
std::vector<std::filesystem::path> recent_folders(const Pane& left, const Pane& right);

}  // namespace tf
