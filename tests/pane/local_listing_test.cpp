// Local folder listings: rows with their flags, sizes, extensions and times, hidden
// entries, failures and the listing thread, on real temporary folders. CI runs as root, so
// the unreadable folder is made real through the platform layer's failure injection. Links,
// names that are not UTF-8 or end in a dot, a real chmod 000 folder and times before 1601
// are in local_listing_linux_test.cpp.
#include "pane/local_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "local_listing_support.h"
#include "pane_test_support.h"
#include "platform/dir_listing.h"

namespace tf {
namespace {

using test::by_name;
using test::FaultGuard;
using test::kNsec;
using test::kSec;
using test::kTime;
using test::TempDir;

// Runs list_local_folder against real temporary folders and checks the raw rows, before any tab
// sorts them or adds a parent row. The fixture holds a fixed mix of hidden, plain, dotted and
// empty items for the exact checks; the later tests build their own folders. Failures that are
// hard to produce on disk come from hooks that FaultGuard sets in the platform layer, so the
// listing must run while the guard is alive. The last tests cover the time conversion and the
// function that sends a listing over a channel.
class Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(dir / ".git");
        // 17 bytes counting the newline, the size checked later.
        test::write_file(dir / ".bashrc", "alias ll='ls -l'\n");
        std::filesystem::create_directory(dir / "target");
        std::filesystem::create_directory(dir / "My.Data");
        test::write_file(dir / "Photo.JPG", std::string(1000, 'x'));
        test::write_file(dir / "archive.tar.gz", "");
        test::write_file(dir / "README", "r");
        // Times are set once all content is in place, since writing to a file afterwards would
        // change its time again.
        for (const char* n : {".bashrc", "Photo.JPG", "README", ".git"})
            ASSERT_TRUE(test::set_mtime(dir / n, kSec, kNsec)) << n;
    }
    TempDir dir;
};

TEST_F(Fixture, HiddenEntriesLeftOutWithoutShowHidden) {
    auto rows = list_local_folder(dir.path(), false);
    ASSERT_TRUE(rows.has_value());
    auto m = by_name(*rows);
    EXPECT_EQ(m.count(".git"), 0u);
    EXPECT_EQ(m.count(".bashrc"), 0u);
    // Seven items were made and two start with a dot, which leaves five.
    EXPECT_EQ(rows->size(), 5u);
    for (const auto& r : *rows) EXPECT_FALSE(r.hidden) << r.name;
}

TEST_F(Fixture, ExactFlagsSizesTimesWithShowHidden) {
    auto rows = list_local_folder(dir.path(), true);
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 7u);
    auto m = by_name(*rows);

    const FileEntry& git = m.at(".git");
    EXPECT_TRUE(git.hidden);
    EXPECT_TRUE(git.is_dir);
    EXPECT_FALSE(git.is_link);
    // The dot that starts a name does not begin an extension, so .git and .bashrc have none.
    EXPECT_EQ(git.extension, "");
    // Folders report 0, whatever size the file system gives for the folder itself.
    EXPECT_EQ(git.size, 0u);
    EXPECT_EQ(git.modified, kTime);

    const FileEntry& rc = m.at(".bashrc");
    EXPECT_TRUE(rc.hidden);
    EXPECT_FALSE(rc.is_dir);
    EXPECT_EQ(rc.extension, "");
    EXPECT_EQ(rc.size, 17u);
    EXPECT_EQ(rc.modified, kTime);

    EXPECT_EQ(m.at("Photo.JPG").extension, "jpg");
    EXPECT_EQ(m.at("Photo.JPG").size, 1000u);
    // Only the part after the last dot counts, in lower case as for Photo.JPG. A folder gets no
    // extension even with a dot inside its name, as My.Data shows.
    EXPECT_EQ(m.at("archive.tar.gz").extension, "gz");
    EXPECT_EQ(m.at("README").extension, "");
    EXPECT_EQ(m.at("My.Data").extension, "");
    EXPECT_TRUE(m.at("My.Data").is_dir);
    EXPECT_TRUE(m.at("target").is_dir);

    for (const auto& r : *rows) {
        // The ".." row of a tab is not part of the listing, and the system's own "." and ".."
        // entries must not slip through as rows.
        EXPECT_FALSE(r.is_parent);
        EXPECT_TRUE(r.modified.has_value());
        EXPECT_NE(r.name, ".");
        EXPECT_NE(r.name, "..");
    }
}

TEST(LocalListing, EmptyFolderIsAnEmptyList) {
    TempDir dir;
    auto rows = list_local_folder(dir.path(), true);
    ASSERT_TRUE(rows.has_value());
    // Success with no rows, which callers must be able to tell from a failed listing.
    EXPECT_TRUE(rows->empty());
}

TEST(LocalListing, MissingFolderAndFileAreErrors) {
    TempDir dir;
    auto missing = list_local_folder(dir / "nope", false);
    ASSERT_FALSE(missing.has_value());
    // The system's own text and number (the text of Linux's in local_listing_linux_test).
    EXPECT_EQ(missing.error().os_code, ENOENT);
    EXPECT_NE(missing.error().text.find(" (os error "), std::string::npos) << missing.error().text;

    test::write_file(dir / "f.txt", "x");
    auto file = list_local_folder(dir / "f.txt", false);
    ASSERT_FALSE(file.has_value());
    EXPECT_EQ(file.error().text, "Not a directory (os error 20)");
}

TEST(LocalListing, UnreadableFolderThroughInjectedFailure) {
    TempDir dir;
    std::filesystem::create_directory(dir / "locked");
    platform::DirListingFaults f;
    const auto locked = dir / "locked";
    // The hook returns an error number to make the open fail, or nullopt to let it go ahead. It
    // holds its own copy of the path for as long as the hook is kept.
    f.open = [locked](const std::filesystem::path& p) -> std::optional<int> {
        if (p == locked) return EACCES;
        return std::nullopt;
    };
    FaultGuard guard(std::move(f));
    auto rows = list_local_folder(locked, true);
    ASSERT_FALSE(rows.has_value());
    EXPECT_EQ(rows.error().text, "Permission denied (os error 13)");
    // The hook is still set here, but it matches one path only, so the folder above lists
    // normally.
    EXPECT_TRUE(list_local_folder(dir.path(), true).has_value());
}

TEST(LocalListing, EntryVanishedAfterReaddirIsSkipped) {
    TempDir dir;
    test::write_file(dir / "stays", "1");
    test::write_file(dir / "vanishes", "2");
    test::write_file(dir / "unstatable", "3");
    platform::DirListingFaults f;
    // The names have already been read when this hook runs, so it fails the lookup of a single
    // entry. ENOENT means the entry is gone and its row is dropped; with EACCES it still exists
    // and must stay visible.
    f.status = [](const std::filesystem::path&, std::string_view name) -> std::optional<int> {
        if (name == "vanishes") return ENOENT;
        if (name == "unstatable") return EACCES;
        return std::nullopt;
    };
    FaultGuard guard(std::move(f));
    auto rows = list_local_folder(dir.path(), true);
    ASSERT_TRUE(rows.has_value());
    auto m = by_name(*rows);
    EXPECT_EQ(m.size(), 2u);
    EXPECT_EQ(m.count("vanishes"), 0u);
    EXPECT_EQ(m.at("stays").size, 1u);
    // Status unknown: the name is still shown, with size 0 and the 1970 epoch.
    EXPECT_EQ(m.at("unstatable").size, 0u);
    EXPECT_EQ(m.at("unstatable").modified, file_time_from_unix(0, 0));
    EXPECT_FALSE(m.at("unstatable").is_dir);
}

TEST(LocalListing, ReadErrorEndsWithTheRowsSoFar) {
    TempDir dir;
    for (int i = 0; i < 10; ++i) test::write_file(dir / ("f" + std::to_string(i)), "x");
    platform::DirListingFaults f;
    f.read = [](const std::filesystem::path&, std::size_t n) -> std::optional<int> {
        // Lets the first names through and then fails the read. The listing still counts as a
        // success and keeps the rows it has, so a partial result carries no error.
        if (n >= 6) return EIO;
        return std::nullopt;
    };
    FaultGuard guard(std::move(f));
    auto rows = list_local_folder(dir.path(), true);
    ASSERT_TRUE(rows.has_value());
    EXPECT_GE(rows->size(), 4u);  // six names read, "." and ".." among them or not
    EXPECT_LE(rows->size(), 6u);
}

TEST(FileTime, ScaleAndClamping) {
    // The scale counts steps of 100 ns from 1601: 11644473600 seconds up to 1970, times 10^7.
    EXPECT_EQ(file_time_from_unix(0, 0), 116444736000000000ull);
    // 123456789 ns become 1234567 steps; the remaining 89 ns are cut off.
    EXPECT_EQ(file_time_from_unix(kSec, kNsec), kTime);
    // Exactly the start of the scale, so this 0 is a true value; the next one, a second earlier,
    // is 0 only by clamping.
    EXPECT_EQ(file_time_from_unix(-11644473600, 0), 0u);
    EXPECT_EQ(file_time_from_unix(-11644473601, 999), 0u);  // before 1601: clamped
    // Too late a time stops at the largest value instead of wrapping round to an early one.
    EXPECT_EQ(file_time_from_unix(INT64_MAX, 0), UINT64_MAX);
}

TEST(ListingThread, SendsOneResultAndTheErrorOfAMissingFolder) {
    test::TempDir dir;
    test::write_file(dir / "a.txt", "abc");
    auto [tx, rx] = make_channel<ListingResult>();
    // Called directly, not on a thread of its own, so the result is already in the channel on
    // return and try_recv need not wait.
    listing_thread(tx, dir.path(), false);
    auto got = rx.try_recv();
    ASSERT_TRUE(got);
    // Two layers to tell apart: whether a message arrived, and whether the listing in it
    // succeeded.
    ASSERT_TRUE(got->has_value());
    ASSERT_EQ((*got)->size(), 1u);
    EXPECT_EQ((*got)->front().name, "a.txt");

    listing_thread(tx, dir / "missing", false);
    auto err = rx.try_recv();
    ASSERT_TRUE(err);
    // A failed listing is sent as a message too, so the receiver is not left waiting.
    EXPECT_FALSE(err->has_value());
}

}  // namespace
}  // namespace tf
