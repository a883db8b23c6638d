#pragma once
// The shell's file dialogs set up for the program's requests, apart from showing them.
#include <windows.h>

#include <shobjidl.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/save_file_picker.h"
#include "platform/win32/com.h"
#include "util/error.h"

namespace tf::platform::win {

// The options the program adds to each dialog's own: only folders of the file system, the
// process's current folder left as it was; the save dialog asks before an existing file is
// replaced. No file types and no default extension are given.
inline constexpr FILEOPENDIALOGOPTIONS kFolderDialogOptions =
    FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR;
inline constexpr FILEOPENDIALOGOPTIONS kSaveDialogOptions =
    FOS_OVERWRITEPROMPT | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR;

// The folder picker titled `title` (an empty one keeps the dialog's own) starting in
// `start` when it names a folder (a relative one against the current folder).
Result<Com<IFileOpenDialog>> folder_dialog(const std::string& title, const std::filesystem::path& start);

// The save dialog of the request: its title, the proposed name, its folder when it names one.
Result<Com<IFileSaveDialog>> save_dialog(const SaveFileRequest& request);

// Shows the dialog, with no owner window, until the user closes it: the file-system path
// chosen, nullopt when the user cancelled. Error: the dialog could not be shown or gave no
// path.
Result<std::optional<std::filesystem::path>> show_file_dialog(IFileDialog* dialog);

}  // namespace tf::platform::win
