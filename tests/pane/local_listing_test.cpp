// on real temporary folders. CI runs as root, so the unreadable folder is made
// real through the platform layer's failure injection; a non-root run also checks a real
// chmod 000 folder.
#include "pane/local_listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "pane_test_support.h"
#include "platform/dir_listing.h"
#include "support/unprivileged.h"

namespace tf {
namespace {

using test::TempDir;

struct FaultGuard {
    explicit FaultGuard(platform::DirListingFaults f) { platform::set_dir_listing_faults(std::move(f)); }
    ~FaultGuard() { platform::set_dir_listing_faults(std::nullopt); }
};

std::map<std::string, FileEntry> by_name(const Listing& rows) {
    std::map<std::string, FileEntry> m;
    for (const auto r : rows) m[std::string(r.name)] = r.entry();
    return m;
}

constexpr std::int64_t kSec = 1700000000;
constexpr long kNsec = 123456789;
constexpr FileTime kTime = 133444736001234567ull;  // (kSec + 11644473600) * 10^7 + kNsec / 100

class Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(dir / ".git");
        test::write_file(dir / ".bashrc", "alias ll='ls -l'\n");
        std::filesystem::create_directory(dir / "target");
        std::filesystem::create_directory(dir / "My.Data");
        std::filesystem::create_symlink("target", dir / "link_to_folder");
        std::filesystem::create_symlink("nowhere/at/all", dir / "broken_link");
        test::write_file(dir / std::string("bad\xFF.TXT"), "12345");
        test::write_file(dir / "Photo.JPG", std::string(1000, 'x'));
        test::write_file(dir / "archive.tar.gz", "");
        test::write_file(dir / "README", "r");
        test::write_file(dir / "trailing.", "t");
        for (const char* n : {".bashrc", "Photo.JPG", "README", "bad\xFF.TXT"}) test::set_mtime(dir / n, kSec, kNsec);
        test::set_mtime(dir / ".git", kSec, kNsec);
        test::set_mtime(dir / "broken_link", kSec + 5, 0);
    }
    TempDir dir;
};

TEST_F(Fixture, HiddenEntriesLeftOutWithoutShowHidden) {
    auto rows = list_local_folder(dir.path(), false);
    ASSERT_TRUE(rows.has_value());
    auto m = by_name(*rows);
    EXPECT_EQ(m.count(".git"), 0u);
    EXPECT_EQ(m.count(".bashrc"), 0u);
    EXPECT_EQ(rows->size(), 9u);
    for (const auto& r : *rows) EXPECT_FALSE(r.hidden) << r.name;
}

TEST_F(Fixture, ExactFlagsSizesTimesWithShowHidden) {
    auto rows = list_local_folder(dir.path(), true);
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 11u);
    auto m = by_name(*rows);

    const FileEntry& git = m.at(".git");
    EXPECT_TRUE(git.hidden);
    EXPECT_TRUE(git.is_dir);
    EXPECT_FALSE(git.is_link);
    EXPECT_EQ(git.extension, "");
    EXPECT_EQ(git.size, 0u);
    EXPECT_EQ(git.modified, kTime);

    const FileEntry& rc = m.at(".bashrc");
    EXPECT_TRUE(rc.hidden);
    EXPECT_FALSE(rc.is_dir);
    EXPECT_EQ(rc.extension, "");
    EXPECT_EQ(rc.size, 17u);
    EXPECT_EQ(rc.modified, kTime);

    const FileEntry& link = m.at("link_to_folder");
    EXPECT_TRUE(link.is_link);
    EXPECT_FALSE(link.is_dir);  // a link to a folder sorts among the non-folders
    EXPECT_EQ(link.size, 6u);   // the link's own size: the length of "target"
    EXPECT_FALSE(link.hidden);

    const FileEntry& broken = m.at("broken_link");
    EXPECT_TRUE(broken.is_link);
    EXPECT_FALSE(broken.is_dir);
    EXPECT_EQ(broken.size, 14u);
    EXPECT_EQ(broken.modified, file_time_from_unix(kSec + 5, 0));

    // Not UTF-8: the name is lossy text, the path keeps the raw bytes.
    const std::string lossy = "bad\xEF\xBF\xBD.TXT";
    const FileEntry& bad = m.at(lossy);
    EXPECT_EQ(bad.path.native(), (dir.path() / std::string("bad\xFF.TXT")).native());
    EXPECT_EQ(bad.extension, "txt");
    EXPECT_EQ(bad.size, 5u);
    EXPECT_EQ(bad.modified, kTime);
    EXPECT_TRUE(std::filesystem::exists(bad.path));

    EXPECT_EQ(m.at("Photo.JPG").extension, "jpg");
    EXPECT_EQ(m.at("Photo.JPG").size, 1000u);
    EXPECT_EQ(m.at("archive.tar.gz").extension, "gz");
    EXPECT_EQ(m.at("README").extension, "");
    EXPECT_EQ(m.at("trailing.").extension, "");
    EXPECT_EQ(m.at("My.Data").extension, "");
    EXPECT_TRUE(m.at("My.Data").is_dir);
    EXPECT_TRUE(m.at("target").is_dir);

    for (const auto& r : *rows) {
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
    EXPECT_TRUE(rows->empty());
}

TEST(LocalListing, MissingFolderAndFileAreErrors) {
    TempDir dir;
    auto missing = list_local_folder(dir / "nope", false);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().text, "No such file or directory (os error 2)");
    EXPECT_EQ(missing.error().os_code, 2);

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
    f.open = [locked](const std::filesystem::path& p) -> std::optional<int> {
        if (p == locked) return EACCES;
        return std::nullopt;
    };
    FaultGuard guard(std::move(f));
    auto rows = list_local_folder(locked, true);
    ASSERT_FALSE(rows.has_value());
    EXPECT_EQ(rows.error().text, "Permission denied (os error 13)");
    EXPECT_TRUE(list_local_folder(dir.path(), true).has_value());
}

TEST(LocalListing, UnreadableFolderForReal) {
    TempDir dir;
    std::filesystem::create_directory(dir / "locked");
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    ::chmod((dir / "locked").c_str(), 0);
    Result<Listing> rows = std::unexpected(Error{});
    {
        test::UnprivilegedFiles guard;
        rows = list_local_folder(dir / "locked", true);
    }
    ::chmod((dir / "locked").c_str(), 0700);
    ASSERT_FALSE(rows.has_value());
    EXPECT_EQ(rows.error().text, "Permission denied (os error 13)");
}

TEST(LocalListing, EntryVanishedAfterReaddirIsSkipped) {
    TempDir dir;
    test::write_file(dir / "stays", "1");
    test::write_file(dir / "vanishes", "2");
    test::write_file(dir / "unstatable", "3");
    platform::DirListingFaults f;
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
        if (n >= 6) return EIO;
        return std::nullopt;
    };
    FaultGuard guard(std::move(f));
    auto rows = list_local_folder(dir.path(), true);
    ASSERT_TRUE(rows.has_value());
    EXPECT_GE(rows->size(), 4u);  // six names read, "." and ".." among them or not
    EXPECT_LE(rows->size(), 6u);
}

TEST(LocalListing, VirtualPathNeverReachesTheFileSystem) {
    TempDir dir;
    // Even when a folder with the virtual root's name exists locally (relative to the
    // current folder), the virtual path is refused without a look.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    std::filesystem::create_directory("\\ARCHIVE");
    bool opened = false;
    platform::DirListingFaults f;
    f.open = [&](const std::filesystem::path&) -> std::optional<int> {
        opened = true;
        return std::nullopt;
    };
    FaultGuard guard(std::move(f));
    auto rows = list_local_folder("\\ARCHIVE", true);
    std::filesystem::current_path(cwd);
    ASSERT_FALSE(rows.has_value());
    EXPECT_EQ(rows.error().text, "No such file or directory (os error 2)");
    EXPECT_FALSE(opened);
}

TEST(FileTime, ScaleAndClamping) {
    EXPECT_EQ(file_time_from_unix(0, 0), 116444736000000000ull);
    EXPECT_EQ(file_time_from_unix(kSec, kNsec), kTime);
    EXPECT_EQ(file_time_from_unix(-11644473600, 0), 0u);
    EXPECT_EQ(file_time_from_unix(-11644473601, 999), 0u);  // before 1601: clamped
    EXPECT_EQ(file_time_from_unix(INT64_MAX, 0), UINT64_MAX);
}

TEST(LocalListing, TimeBefore1601IsClamped) {
    // ext4 keeps no time before 1901; tmpfs keeps any.
    std::error_code ec;
    const bool shm = std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0;
    TempDir dir(shm ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path());
    test::write_file(dir / "old", "x");
    test::set_mtime(dir / "old", -12000000000LL, 0);
    struct stat st;
    ASSERT_EQ(::stat((dir / "old").c_str(), &st), 0);
    if (st.st_mtim.tv_sec != -12000000000LL) GTEST_SKIP() << "this file system cannot keep a time before 1601";
    auto rows = list_local_folder(dir.path(), true);
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0].modified, 0u);
}

TEST(ListingThread, SendsOneResultAndTheErrorOfAMissingFolder) {
    test::TempDir dir;
    test::write_file(dir / "a.txt", "abc");
    auto [tx, rx] = make_channel<ListingResult>();
    listing_thread(tx, dir.path(), false);
    auto got = rx.try_recv();
    ASSERT_TRUE(got);
    ASSERT_TRUE(got->has_value());
    ASSERT_EQ((*got)->size(), 1u);
    EXPECT_EQ((*got)->front().name, "a.txt");

    listing_thread(tx, dir / "missing", false);
    auto err = rx.try_recv();
    ASSERT_TRUE(err);
    EXPECT_FALSE(err->has_value());
}

}  // namespace
}  // namespace tf
