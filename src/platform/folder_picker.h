#pragma once
// The native folder picker ("Extract to..."). On Linux: zenity's folder
// selection, run on the calling thread (the GUI thread waits). Tests
// answer through a hook instead.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tf::platform {

struct FolderPick {
    enum class Kind { Picked, Cancelled, Failed };
    Kind kind = Kind::Cancelled;
    std::filesystem::path folder;  // Picked
    std::string error;             // Failed: the picker could not be run
};

FolderPick pick_folder(const std::string& title, const std::filesystem::path& start);

using FolderPickerHook = std::function<FolderPick(const std::string& title, const std::filesystem::path& start)>;
// An empty function restores the real picker.
void set_folder_picker_for_tests(FolderPickerHook hook);

}  // namespace tf::platform
