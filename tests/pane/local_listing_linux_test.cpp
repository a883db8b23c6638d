// Local folder listings where Linux has its own facilities: symbolic links (their own
// sizes and times), names that are not UTF-8 or end in a dot (Win32 trims a trailing dot),
// the C library's text of a missing folder (Windows gives its own text and number),
// a real chmod 000 folder entered as an unprivileged user, a virtual path whose name is a
// folder of the current one (on a system of drives it names a folder at the drive's root),
// and times before 1601 kept by tmpfs.
#include "pane/local_listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "local_listing_support.h"
#include "pane_test_support.h"
#include "platform/dir_listing.h"
#include "support/language_guard.h"
#include "support/unprivileged.h"

namespace tf {
namespace {

using test::by_name;
using test::FaultGuard;
using test::kNsec;
using test::kSec;
using test::kTime;
using test::TempDir;

TEST(LocalListing, LinksAndNamesNotUtf8OrEndingInADotKeepTheirOwnSizesTimesAndBytes) {
    TempDir dir;
    std::filesystem::create_directory(dir / "target");
    std::filesystem::create_symlink("target", dir / "link_to_folder");
    std::filesystem::create_symlink("nowhere/at/all", dir / "broken_link");
    test::write_file(dir / std::string("bad\xFF.TXT"), "12345");
    test::write_file(dir / "trailing.", "t");
    ASSERT_TRUE(test::set_mtime(dir / std::string("bad\xFF.TXT"), kSec, kNsec));
    ASSERT_TRUE(test::set_mtime(dir / "broken_link", kSec + 5, 0));
    auto rows = list_local_folder(dir.path(), false);
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 5u);
    for (const auto& r : *rows) EXPECT_FALSE(r.hidden) << r.name;
    auto m = by_name(*rows);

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

    EXPECT_EQ(m.at("trailing.").extension, "");
    EXPECT_EQ(m.at("trailing.").size, 1u);
}

TEST(LocalListing, AMissingFolderSaysItNoLongerExistsWithTheErrnoNumber) {
    TempDir dir;
    for (const std::uint8_t lang : {1, 0}) {
        test::LanguageGuard language(lang);
        auto missing = list_local_folder(dir / "nope", false);
        ASSERT_FALSE(missing.has_value());
        EXPECT_EQ(missing.error().text,
                  lang == 1 ? "This folder no longer exists (os error 2)" : "Ce dossier n'existe plus (os error 2)");
        EXPECT_EQ(missing.error().os_code, 2);
    }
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

TEST(LocalListing, TimeBefore1601IsClamped) {
    // ext4 keeps no time before 1901; tmpfs keeps any.
    std::error_code ec;
    const bool shm = std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0;
    TempDir dir(shm ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path());
    test::write_file(dir / "old", "x");
    (void)test::set_mtime(dir / "old", -12000000000LL, 0);  // a file system may refuse or clamp it
    struct stat st;
    ASSERT_EQ(::stat((dir / "old").c_str(), &st), 0);
    if (st.st_mtim.tv_sec != -12000000000LL) GTEST_SKIP() << "this file system cannot keep a time before 1601";
    auto rows = list_local_folder(dir.path(), true);
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0].modified, 0u);
}

}  // namespace
}  // namespace tf
