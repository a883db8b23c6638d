// Paths typed in the path bar, read from the tab's folder: relative ones joined to it
// with "." and ".." taken away, absolute ones kept, and on a system of drives a drive
// letter alone naming the drive's root and a path from the root staying on the tab's
// drive or share.
#include <gtest/gtest.h>

#include "pane/typed_path.h"

namespace tf {
namespace {

TEST(TypedPath, RelativeRootedAndDrivePathsAreReadFromTheTabsFolder) {
    struct Case {
        PathSyntax syntax;
        const char* folder;
        const char* typed;
        const char* expected;
    } cases[] = {
        {PathSyntax::Slash, "/home/u/docs", "..", "/home/u"},
        {PathSyntax::Slash, "/home/u", "sub/deeper", "/home/u/sub/deeper"},
        {PathSyntax::Slash, "/home/u", "./a/../b", "/home/u/b"},
        {PathSyntax::Slash, "/", "../..", "/"},
        {PathSyntax::Slash, "/home/u", "/etc/../tmp", "/etc/../tmp"},  // absolute: as typed
        {PathSyntax::Slash, "/home/u", "a\\b", "/home/u/a\\b"},        // '\' is a name's byte here
        {PathSyntax::Drive, "C:\\Users\\u", "..", "C:\\Users"},
        {PathSyntax::Drive, "C:\\Users\\u", "sub\\deeper", "C:\\Users\\u\\sub\\deeper"},
        {PathSyntax::Drive, "C:\\Users\\u", "sub/deeper/..", "C:\\Users\\u\\sub"},
        {PathSyntax::Drive, "C:\\", "..", "C:\\"},
        {PathSyntax::Drive, "D:\\data", "C:", "C:\\"},
        {PathSyntax::Drive, "D:\\data", "c:", "c:\\"},
        {PathSyntax::Drive, "D:\\data", "C:tools", "C:\\tools"},
        {PathSyntax::Drive, "D:\\data", "C:\\Windows", "C:\\Windows"},
        {PathSyntax::Drive, "D:\\data\\x", "\\Users", "D:\\Users"},
        {PathSyntax::Drive, "D:\\data\\x", "/Users/../Public", "D:\\Public"},
        {PathSyntax::Drive, "\\\\server\\share\\a", "\\b", "\\\\server\\share\\b"},
        {PathSyntax::Drive, "\\\\server\\share\\a", "..\\..", "\\\\server\\share\\"},
        {PathSyntax::Drive, "C:\\x", "\\\\server\\share", "\\\\server\\share"},
        {PathSyntax::Drive, "C:\\x", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(typed_folder_path(c.typed, c.folder, c.syntax), c.expected)
            << c.folder << " + " << c.typed << (c.syntax == PathSyntax::Drive ? " (drives)" : "");
}

}  // namespace
}  // namespace tf
