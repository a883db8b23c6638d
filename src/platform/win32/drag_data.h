#pragma once
// The data object a drag of files carries, apart from the drag loop that offers it.
#include <windows.h>

#include <objidl.h>

#include <filesystem>
#include <vector>

#include "platform/win32/com.h"
#include "util/error.h"

namespace tf::platform::win {

// The shell's own data object for `files` (absolute paths, not empty), with the formats the
// shell gives a selection of files (CF_HDROP, the shell's id list array, the file names):
// the handler of the shell item array of the files, or, where the system lacks that
// handler, the object the files' folder makes for them. Error: a path the shell cannot name
// as an item (unresolved_drag_path_text()), or the shell's own refusal.
Result<Com<IDataObject>> file_drag_data(const std::vector<std::filesystem::path>& files);

}  // namespace tf::platform::win
