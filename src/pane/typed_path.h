#pragma once
// A path typed in the path bar, read as a path of the tab's local folder would be: taken
// from that folder when it is relative, from its drive when it starts at a root, and the
// root of a drive for a drive letter alone.
#include <string>
#include <string_view>

#include "util/path_compare.h"

namespace tf {

// The folder `typed` names, seen from the local folder `folder` (absolute), as text of the
// local syntax. An absolute path is kept as typed. A relative one ("..", "sub\deeper") is
// joined to `folder`, its "." and ".." taken away by their text (".." at a root stays
// there). On a system of drives, "C:" is the root of drive C ("C:\"), "C:sub" is below
// that root, and "\Users" is on the drive or share of `folder`.
std::string typed_folder_path(std::string_view typed, std::string_view folder, PathSyntax syntax = kLocalPathSyntax);

}  // namespace tf
