#pragma once
// The native save-file dialog (the editor's "Save as", the zip's name), asking before it
// lets the user pick an existing file. The dialog runs on a helper thread and its answer
// arrives on a channel, so the frames go on while it is open (the caller polls the
// receiver); the GUI is asked for a frame when the answer is sent. Tests answer through a
// hook instead.
//  - Linux: zenity's file selection in save mode.
//  - Windows: the shell's save dialog (FileSaveDialog), without file types or a default
//    extension: the name the user confirms is the answer, unchanged.
#include <filesystem>
#include <functional>
#include <string>

#include "util/channel.h"

namespace tf::platform {

struct SaveFileRequest {
    std::string title;
    std::filesystem::path folder;  // where the dialog starts; empty: the dialog's default
    std::string file_name;         // the name it proposes
};

struct SaveFilePick {
    enum class Kind { Picked, Cancelled, Failed };
    Kind kind = Kind::Cancelled;
    std::filesystem::path path;  // Picked
    std::string error;           // Failed: the dialog could not be run
};

// Linux: the argument vector given to zenity for a request (no shell: every value is one argument).
std::vector<std::string> save_file_dialog_argv(const SaveFileRequest& request);

// Opens the dialog; exactly one answer arrives on the receiver.
Receiver<SaveFilePick> ask_save_file(const SaveFileRequest& request);

// The test's stand-in: it receives the request and returns the receiver the answer will
// come on (the test keeps the sender and answers when it wants). An empty function
// restores the real dialog.
using SaveFilePickerHook = std::function<Receiver<SaveFilePick>(const SaveFileRequest&)>;
void set_save_file_picker_for_tests(SaveFilePickerHook hook);

}  // namespace tf::platform
