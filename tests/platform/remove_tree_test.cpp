// Removal for good: a folder goes with everything in it, read-only files included, a file
// goes alone, and a missing item is the system's not-found error; what lies beside stays.
#include "platform/remove_tree.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/file_ops.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace tf::platform {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

TEST(RemoveTree, AFolderGoesWithEverythingInItAndAFileAlone) {
    test::TempDir t;
    write_file(t / "tree/a/b/deep.txt", "deep");
    write_file(t / "tree/top.txt", "top");
    write_file(t / "tree/a/locked.txt", "locked");
    fs::create_directories(t / "tree/empty/inner");
    fs::permissions(t / "tree/a/locked.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace);
    write_file(t / "beside.txt", "beside");
    write_file(t / "treeish/kept.txt", "kept");  // a name that starts like the folder's

    auto removed = remove_tree_no_follow(t / "tree");
    ASSERT_TRUE(removed) << removed.error().text;
    EXPECT_FALSE(fs::exists(t / "tree"));
    EXPECT_EQ(read_file(t / "beside.txt"), "beside");
    EXPECT_EQ(read_file(t / "treeish/kept.txt"), "kept");

    ASSERT_TRUE(remove_tree_no_follow(t / "beside.txt"));
    EXPECT_FALSE(fs::exists(t / "beside.txt"));
    EXPECT_TRUE(fs::is_directory(t / "treeish"));
}

TEST(RemoveTree, AMissingItemIsNotFound) {
    test::TempDir t;
    for (const char* name : {"missing", "missing/below"}) {
        SCOPED_TRACE(name);
        auto r = remove_tree_no_follow(t / name);
        ASSERT_FALSE(r);
        EXPECT_TRUE(is_not_found(r.error())) << r.error().text;
    }
}

}  // namespace
}  // namespace tf::platform
