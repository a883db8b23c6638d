// A row's relative path ('/' between its names) joined to a root on a system of drives:
// one '\' path, whatever separators the root was given with.
#include <gtest/gtest.h>

#include "compare/compare_state.h"
#include "util/path_compare.h"

namespace tf {
namespace {

TEST(CompareJoin, RelativePathsJoinDriveAndShareRootsWithBackslashes) {
    struct Case {
        const char* root;
        const char* rel;
        const char* joined;
    } cases[] = {
        {"C:\\", "a/b.txt", "C:\\a\\b.txt"}, {"C:\\left", "Été/日本.txt", "C:\\left\\Été\\日本.txt"},
        {"C:/left", "x", "C:/left\\x"},      {"\\\\server\\share\\l", "a/b", "\\\\server\\share\\l\\a\\b"},
        {"C:\\left", "", "C:\\left"},
    };
    for (const Case& c : cases) {
        const auto joined = compare_join(path_from_utf8(c.root), c.rel);
        EXPECT_EQ(path_utf8(joined), c.joined) << c.root << " + " << c.rel;
        EXPECT_TRUE(paths_equal(joined, path_from_utf8(std::string(c.root) + "/" + c.rel))) << c.root;
    }
}

}  // namespace
}  // namespace tf
