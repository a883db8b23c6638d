// The file operations where Linux has its own facilities: an unnamed file (O_TMPFILE) is
// never linked over a dangling link and keeps its mode, and the rename used where
// RENAME_NOREPLACE is missing (a checked link and unlink) never replaces either.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "fs_test_helpers.h"
#include "platform/file_ops.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
namespace fsx = tf::platform;
using tf::test::read_file;
using tf::test::write_file;

using tf::platform::fs_test::code_of;
using tf::platform::fs_test::ForcedFallbacks;

TEST(UnnamedFiles, AreNeverLinkedOverADanglingLinkAndKeepTheirMode) {
    tf::test::TempDir t;
    fs::create_directories(t / "d");
    ASSERT_EQ(::symlink("nowhere", (t / "d/dangling").c_str()), 0);
    auto dir = fsx::DirHandle::open(t / "d");
    ASSERT_TRUE(dir);
    auto f = dir->create_unnamed(0640);
    ASSERT_TRUE(f) << f.error().text;
    ASSERT_TRUE(f->write_all("new", 3));
    EXPECT_EQ(code_of(dir->link_unnamed(*f, "dangling")), EEXIST);
    EXPECT_FALSE(fs::exists(t / "nowhere"));
    ASSERT_TRUE(dir->link_unnamed(*f, "fresh"));
    ASSERT_TRUE(f->close());
    EXPECT_EQ(read_file(t / "d/fresh"), "new");
    EXPECT_EQ(fs::status(t / "d/fresh").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(tf::platform::fs_test::names_in(t / "d"), (std::vector<std::string>{"dangling", "fresh"}));
}

TEST(RenameWithoutNoReplace, TheCheckedLinkMovesAFileAndNeverReplaces) {
    tf::test::TempDir t;
    ForcedFallbacks forced({.no_rename_noreplace = true});
    write_file(t / "a", "A");
    write_file(t / "b", "B");
    fs::create_directories(t / "dir");
    EXPECT_EQ(code_of(fsx::rename_noreplace(t / "a", t / "b")), EEXIST);
    EXPECT_EQ(read_file(t / "a"), "A");
    EXPECT_EQ(read_file(t / "b"), "B");
    ASSERT_TRUE(fsx::rename_noreplace(t / "a", t / "c"));
    EXPECT_FALSE(fs::exists(t / "a"));
    EXPECT_EQ(read_file(t / "c"), "A");
    EXPECT_NE(code_of(fsx::rename_noreplace(t / "dir", t / "dir2")), 0);  // a folder gets the error
    EXPECT_TRUE(fs::is_directory(t / "dir"));
}
