// Writing a whole file in place: a missing file is made, a longer one is cut to the new
// bytes, and a folder is refused as no regular file and left as it was.
#include "platform/whole_file_write.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/file_read.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace tf::platform {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

TEST(WholeFileInPlace, MakesOrCutsTheFileToTheNewBytes) {
    test::TempDir t;
    write_file(t / "old", std::string(10000, 'o'));
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"new", "made"},
        {"old", "short"},
        {"old", ""},
        {"old", std::string(70000, 'n')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.bytes.size()) + " bytes");
        auto r = write_whole_file_in_place(t / c.name, c.bytes);
        ASSERT_TRUE(r) << r.error().text;
        EXPECT_EQ(read_file(t / c.name), c.bytes);
    }
}

TEST(WholeFileInPlace, AFolderIsRefusedAndLeftAsItWas) {
    test::TempDir t;
    write_file(t / "dir/inside.txt", "inside");
    auto r = write_whole_file_in_place(t / "dir", "bytes");
    ASSERT_FALSE(r);
    EXPECT_TRUE(is_not_a_regular_file(r.error())) << r.error().text;
    EXPECT_EQ(read_file(t / "dir/inside.txt"), "inside");
}

TEST(WholeFileInPlace, AMissingFolderIsNotFound) {
    test::TempDir t;
    auto r = write_whole_file_in_place(t / "none/file", "bytes");
    ASSERT_FALSE(r);
    EXPECT_TRUE(is_not_found(r.error())) << r.error().text;
    EXPECT_FALSE(fs::exists(t / "none"));
}

}  // namespace
}  // namespace tf::platform
