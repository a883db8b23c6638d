// An editor save replaces the file by a new one: the new file keeps the old one's
// attributes (hidden, system), as an edit in place would.
#include <windows.h>

#include <gtest/gtest.h>

#include "editor/editor_file.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace tf {
namespace {

TEST(EditorSaveAttributes, ASavedHiddenSystemFileStaysHiddenAndSystem) {
    test::TempDir t;
    const std::filesystem::path file = t.path() / "desktop.ini";
    test::write_file(file, "[.ShellClassInfo]\r\n");
    ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(write_editor_file(file, "[.ShellClassInfo]\r\nIconResource=x\r\n"));
    EXPECT_EQ(test::read_file(file), "[.ShellClassInfo]\r\nIconResource=x\r\n");
    const DWORD a = ::GetFileAttributesW(file.c_str());
    EXPECT_TRUE(a & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(a & FILE_ATTRIBUTE_SYSTEM);
}

}  // namespace
}  // namespace tf
