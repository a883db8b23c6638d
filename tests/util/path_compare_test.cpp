#include "util/path_compare.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace tf {
namespace {

using std::filesystem::path;

TEST(PathCompare, LocalComponentsIgnoreRepeatedTrailingAndDot) {
    EXPECT_TRUE(paths_equal(path("/home/ann"), path("/home//ann/")));
    EXPECT_TRUE(paths_equal(path("/home/./ann"), path("/home/ann")));
    EXPECT_FALSE(paths_equal(path("/home/ann"), path("/home/Ann")));
    EXPECT_FALSE(paths_equal(path("/home/ann"), path("home/ann")));
    EXPECT_FALSE(paths_equal(path("/home/a\\b"), path("/home/a/b")));  // '\' is a name byte locally
    EXPECT_TRUE(paths_equal(path("."), path("")));
}

TEST(PathCompare, VirtualPathsSplitOnBothSeparators) {
    EXPECT_TRUE(is_virtual_path(path("\\ARCHIVE\\3")));
    EXPECT_FALSE(is_virtual_path(path("/ARCHIVE/3")));
    EXPECT_TRUE(paths_equal(path("\\ARCHIVE\\3\\docs"), path("\\ARCHIVE\\3/docs/")));
    EXPECT_TRUE(paths_equal(path("\\REMOTE\\ftp\\h_21\\a"), path("\\REMOTE/ftp//h_21\\.\\a")));
    // A local /ARCHIVE/3 never equals the virtual root \ARCHIVE\3.
    EXPECT_FALSE(paths_equal(path("/ARCHIVE/3"), path("\\ARCHIVE\\3")));
}

TEST(PathCompare, OrderIsTotalAndConsistent) {
    PathSet s;
    s.insert(path("/a/b"));
    s.insert(path("/a//b/"));
    s.insert(path("/a/c"));
    s.insert(path("\\ARCHIVE\\1\\x"));
    s.insert(path("\\ARCHIVE/1/x"));
    EXPECT_EQ(s.size(), 3u);
    EXPECT_TRUE(s.contains(path("/a/./c")));
    EXPECT_TRUE(compare_paths(path("/a"), path("/a/b")) < 0);
    EXPECT_TRUE(compare_paths(path("/b"), path("/a/b")) > 0);
}

TEST(PathCompare, EqualPathsHashAlike) {
    const std::vector<std::pair<const char*, const char*>> equal{{"/home/ann", "/home//ann/"},
                                                                 {"/home/./ann", "/home/ann"},
                                                                 {"\\ARCHIVE\\3\\docs", "\\ARCHIVE\\3/docs/"},
                                                                 {".", ""}};
    for (const auto& [a, b] : equal) EXPECT_EQ(path_hash(a), path_hash(b)) << a << " " << b;
    // Paths of other components: a few hashes apart is all a hash can promise; these differ.
    const std::vector<std::pair<const char*, const char*>> apart{
        {"/home/ann", "/home/Ann"}, {"/home/ann", "home/ann"}, {"/ab/c", "/a/bc"}, {"/ARCHIVE/3", "\\ARCHIVE\\3"}};
    for (const auto& [a, b] : apart) EXPECT_NE(path_hash(a), path_hash(b)) << a << " " << b;
}

TEST(PathCompare, UnderMeansComponentPrefix) {
    EXPECT_TRUE(path_is_under(path("\\ARCHIVE\\3\\docs"), path("\\ARCHIVE\\3")));
    EXPECT_TRUE(path_is_under(path("\\ARCHIVE\\3"), path("\\ARCHIVE\\3\\")));
    EXPECT_FALSE(path_is_under(path("\\ARCHIVE\\30"), path("\\ARCHIVE\\3")));
    EXPECT_FALSE(path_is_under(path("\\ARCHIVE"), path("\\ARCHIVE\\3")));
    EXPECT_TRUE(path_is_under(path("/x/y"), path("/")));
    EXPECT_FALSE(path_is_under(path("x/y"), path("/")));
}

TEST(PathCompare, ParentLastNameJoin) {
    EXPECT_EQ(path_parent(path("/a/b/"))->native(), "/a");
    EXPECT_EQ(path_parent(path("/a"))->native(), "/");
    EXPECT_FALSE(path_parent(path("/")).has_value());
    EXPECT_FALSE(path_parent(path("")).has_value());
    EXPECT_EQ(path_parent(path("a"))->native(), ".");
    EXPECT_EQ(path_parent(path("\\ARCHIVE\\3\\docs"))->native(), "\\ARCHIVE\\3");
    EXPECT_EQ(path_parent(path("\\ARCHIVE\\3"))->native(), "\\ARCHIVE");
    EXPECT_EQ(path_parent(path("\\ARCHIVE"))->native(), "\\");
    EXPECT_FALSE(path_parent(path("\\")).has_value());

    EXPECT_EQ(*path_last_name(path("/home/ann/")), "ann");
    EXPECT_EQ(*path_last_name(path("\\REMOTE\\sftp\\h_22")), "h_22");
    EXPECT_FALSE(path_last_name(path("/")).has_value());

    EXPECT_EQ(path_join(path("/a"), "b").native(), "/a/b");
    EXPECT_EQ(path_join(path("/"), "b").native(), "/b");
    EXPECT_EQ(path_join(path("\\ARCHIVE\\3"), "b").native(), "\\ARCHIVE\\3\\b");
    EXPECT_EQ(path_join(path("/a\\"), "b").native(), "/a\\/b");
}

}  // namespace
}  // namespace tf
