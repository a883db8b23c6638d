// The whole-file replacement on both systems: the target holds the old bytes or the new
// ones, no temporary file stays behind, and a temporary that cannot be made is reported
// or, when asked, replaced by a write in place.
#include "platform/atomic_write.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fs_test_helpers.h"
#include "platform/process.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace tf::platform {
namespace {

namespace fs = std::filesystem;
using fs_test::config_like;
using fs_test::names_in;
using test::read_file;
using test::write_file;

// The fixed temporary name of this process under config_like().
std::string fixed_temporary() { return ".test-tmp-" + std::to_string(current_process_id()); }

TEST(AtomicWrite, WithoutTheFlushTheFileStillAppearsWhole) {
    test::TempDir dir;
    write_file(dir / "t", "old");
    AtomicWriteOptions o;
    o.sync_file = false;
    ASSERT_TRUE(atomic_write_file(dir / "t", "new content", o).has_value());
    EXPECT_EQ(read_file(dir / "t"), "new content");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"t"});
}

TEST(AtomicWrite, LeftoverTemporaryOfTheSameNameIsRemoved) {
    test::TempDir dir;
    write_file(dir / fixed_temporary(), "from an earlier run");
    ASSERT_TRUE(atomic_write_file(dir / "t", "new", config_like()).has_value());
    EXPECT_EQ(read_file(dir / "t"), "new");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"t"});
}

// Where no temporary file can be made: reported, or written in place when asked.
TEST(AtomicWrite, NoTemporaryFile) {
    for (const bool fallback : {false, true}) {
        SCOPED_TRACE(fallback ? "in place" : "reported");
        test::TempDir dir;
        write_file(dir / "t", "old");
        AtomicWriteOptions o = config_like();
        o.in_place_fallback = fallback;
        // A non-empty folder holds the temporary name: neither removed nor replaced (root
        // ignores folder permissions, so this is the way that stops it too).
        const fs::path busy = dir / fixed_temporary();
        fs::create_directories(busy / "inside");
        auto r = atomic_write_file(dir / "t", "new", o);
        if (fallback) {
            ASSERT_TRUE(r.has_value()) << r.error().error.text;
            EXPECT_EQ(read_file(dir / "t"), "new");
        } else {
            ASSERT_FALSE(r.has_value());
            EXPECT_TRUE(r.error().no_temporary);
            EXPECT_TRUE(r.error().error.os_code.has_value());
            EXPECT_EQ(read_file(dir / "t"), "old");
        }
        EXPECT_TRUE(fs::is_directory(busy / "inside"));
    }
}

// A failure after the temporary file was made leaves the target as it was and no
// temporary file behind; the error carries the system's code and text.
TEST(AtomicWrite, FailedRenameLeavesNothingBehind) {
    for (const bool fixed_name : {false, true}) {
        SCOPED_TRACE(fixed_name ? "fixed temporary name" : "fresh temporary name");
        test::TempDir dir;
        fs::create_directories(dir / "t" / "inside");  // a folder is never replaced
        AtomicWriteOptions o;
        if (fixed_name) o.temp_prefix = ".test-tmp-";
        auto r = atomic_write_file(dir / "t", "new", o);
        ASSERT_FALSE(r.has_value());
        EXPECT_FALSE(r.error().no_temporary);
        ASSERT_TRUE(r.error().error.os_code.has_value());
        EXPECT_NE(r.error().error.text.find("(os error "), std::string::npos) << r.error().error.text;
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"t"});
        EXPECT_TRUE(fs::is_directory(dir / "t" / "inside"));
    }
}

// A read-only target is replaced as any other (the folder's rights decide, as for a
// removal), and the new file is read-only as the old one was.
TEST(AtomicWrite, AReadOnlyTargetIsReplacedAndStaysReadOnly) {
    test::TempDir dir;
    write_file(dir / "t", "old");
    const auto read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(dir / "t", read_only, fs::perm_options::replace);
    auto r = atomic_write_file(dir / "t", "new");
    ASSERT_TRUE(r.has_value()) << r.error().error.text;
    EXPECT_EQ(read_file(dir / "t"), "new");
    EXPECT_EQ(fs::status(dir / "t").permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"t"});
}

TEST(AtomicWrite, MissingFolderIsAnErrorWithoutTemporary) {
    test::TempDir dir;
    auto r = atomic_write_file(dir / "none" / "t", "new");
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().no_temporary);
    EXPECT_FALSE(fs::exists(dir / "none"));
}

TEST(AtomicWrite, EmptyAndLargeContents) {
    test::TempDir dir;
    std::string big(3 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31);
    for (const std::string& bytes : {std::string(), big}) {
        ASSERT_TRUE(atomic_write_file(dir / "t", bytes).has_value());
        EXPECT_EQ(read_file(dir / "t"), bytes);
    }
}

}  // namespace
}  // namespace tf::platform
