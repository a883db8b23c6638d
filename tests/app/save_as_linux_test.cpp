// The save dialog of Linux: the argument vector given to zenity (the Windows build asks the
// shell's own dialog, tested in tests_platform).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/save_file_picker.h"

namespace tf {
namespace {

using platform::SaveFileRequest;

TEST(SaveFileDialog, ArgumentVector) {
    SaveFileRequest r{"Save as", "/data/my folder", "-notes.txt"};
    EXPECT_EQ(platform::save_file_dialog_argv(r),
              (std::vector<std::string>{"zenity", "--file-selection", "--save", "--confirm-overwrite",
                                        "--title=Save as", "--filename=/data/my folder/-notes.txt"}));
    r.folder.clear();
    r.file_name.clear();
    EXPECT_EQ(platform::save_file_dialog_argv(r).size(), 5u);
}

}  // namespace
}  // namespace tf
