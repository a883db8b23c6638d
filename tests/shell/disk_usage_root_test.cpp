// The drive a disk-usage analysis covers, read from the shown path's text: the drive or
// share itself on a system of drives (a link in the path is not followed), nothing on a
// system without drives (the mount point is asked there).
#include <gtest/gtest.h>

#include "shell/shell_commands.h"

namespace tf {
namespace {

TEST(DiskUsageRoot, TheShownPathsDriveOrShareWithoutResolvingIt) {
    struct Case {
        PathSyntax syntax;
        const char* shown;
        std::optional<std::string> root;
    } cases[] = {
        {PathSyntax::Drive, "C:\\users\\u\\Documents", "C:\\"},
        {PathSyntax::Drive, "c:/data/link to d", "c:\\"},
        {PathSyntax::Drive, "D:\\", "D:\\"},
        {PathSyntax::Drive, "\\\\server\\share\\folder", "\\\\server\\share\\"},
        {PathSyntax::Drive, "\\REMOTE\\sftp\\host_22", std::nullopt},
        {PathSyntax::Slash, "/home/u/link", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(shown_drive_root(c.shown, c.syntax), c.root) << c.shown;
}

}  // namespace
}  // namespace tf
