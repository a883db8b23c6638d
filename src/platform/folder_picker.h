#pragma once
// The native folder picker ("Extract to...", the video's output folder), run on the
// calling thread (the GUI thread waits). Tests answer through a hook instead.
//  - Linux: zenity's folder selection.
//  - Windows: the shell's open dialog picking folders (FileOpenDialog), in the calling
//    thread's apartment (a single-threaded one is made when the thread has none).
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

// An empty title leaves the dialog's own; an empty start, or one that is no folder, the
// dialog's own starting folder.
FolderPick pick_folder(const std::string& title, const std::filesystem::path& start);

using FolderPickerHook = std::function<FolderPick(const std::string& title, const std::filesystem::path& start)>;
// An empty function restores the real picker.
void set_folder_picker_for_tests(FolderPickerHook hook);

}  // namespace tf::platform
