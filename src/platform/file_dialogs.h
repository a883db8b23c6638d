#pragma once
// What both systems' folder picker and save dialog share: the test hooks and the helper
// thread the save dialog runs on.
#include <optional>

#include "platform/folder_picker.h"
#include "platform/save_file_picker.h"

namespace tf::platform::detail {

// The hook's answer when tests set one (the pick then goes to it), else nullopt.
std::optional<FolderPick> pick_folder_through_hook(const std::string& title, const std::filesystem::path& start);

// The receiver of the hook when tests set one; else `run` (the system's dialog, which
// waits for the user) on a helper thread of its own, its answer sent on the receiver and a
// frame asked for. A helper thread that cannot start gives a Failed answer at once.
Receiver<SaveFilePick> ask_save_file_on_helper(const SaveFileRequest& request,
                                               SaveFilePick (*run)(const SaveFileRequest&));

}  // namespace tf::platform::detail
