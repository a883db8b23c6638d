// The sync copy opens each source from its compared folder down: a folder below the
// compared folder that became a link (to a folder outside holding a file of the same
// name) between the scan and the copy is never followed, nor is one exchanged for another
// folder. The copy is refused, nothing is written at the destination, the outside file is
// not read. The destination's folders are made and opened from the other compared folder
// down, never through a link. Linux: the links are made with symlink(2) (under Wine,
// CreateSymbolicLinkW makes none), the exchange is the kernel's RENAME_EXCHANGE.
#include <fcntl.h>
#include <stdio.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "compare/compare_state.h"
#include "compare/sync_copy.h"
#include "platform/file_ops.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

TEST(SyncCopyBelowItsRoot, AFolderThatBecameALinkIsNotFollowed) {
    test::TempDir t;
    write_file(t / "l/a/sub/f", "user f");
    write_file(t / "l/top", "user top");
    write_file(t / "outside/f", "outside f");
    write_file(t / "outside-a/sub/f", "outside f");
    fs::create_directories(t / "r");
    ASSERT_TRUE(sync_copy_file(SyncCopyItem{t / "l/top", t / "r/top", t / "l"}).has_value());
    EXPECT_EQ(read_file(t / "r/top"), "user top");
    const SyncCopyItem item{t / "l/a/sub/f", t / "r/a/sub/f", t / "l"};
    // `folder` goes aside and a link to `outside` takes its place, then comes back.
    const struct {
        fs::path folder;
        fs::path outside;
    } cases[] = {{t / "l/a/sub", t / "outside"}, {t / "l/a", t / "outside-a"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.string());
        fs::rename(c.folder, t / "aside");
        fs::create_directory_symlink(c.outside, c.folder);
        EXPECT_FALSE(sync_copy_file(item).has_value());
        EXPECT_FALSE(fs::exists(t / "r/a/sub/f"));
        fs::remove(c.folder);
        fs::rename(t / "aside", c.folder);
    }
    // Back in place, the same item copies.
    ASSERT_TRUE(sync_copy_file(item).has_value());
    EXPECT_EQ(read_file(t / "r/a/sub/f"), "user f");
}

// The destination side: a folder of the other compared tree that is a link (to a folder
// outside) is never written through, whether the copy would make a folder below it or
// write into it; the copy is refused and the outside folder stays empty.
TEST(SyncCopyBelowItsRoot, ALinkAmongTheDestinationsFoldersIsNotFollowed) {
    test::TempDir t;
    write_file(t / "l/a/sub/f", "user f");
    fs::create_directories(t / "r");
    fs::create_directories(t / "outside");
    for (const fs::path link : {t / "r/a", t / "r/a/sub"}) {
        SCOPED_TRACE(link.string());
        if (link == t / "r/a/sub") {
            fs::remove(t / "r/a");
            fs::create_directories(t / "r/a");
        }
        fs::create_directory_symlink(t / "outside", link);
        const auto copied = sync_copy_file(SyncCopyItem{t / "l/a/sub/f", t / "r/a/sub/f", t / "l", {}, t / "r"});
        EXPECT_FALSE(copied.has_value());
        EXPECT_TRUE(fs::is_empty(t / "outside"));
    }
    fs::remove(t / "r/a/sub");
    ASSERT_TRUE(sync_copy_file(SyncCopyItem{t / "l/a/sub/f", t / "r/a/sub/f", t / "l", {}, t / "r"}).has_value());
    EXPECT_EQ(read_file(t / "r/a/sub/f"), "user f");
}

// A compared folder exchanged in one step (renameat2 RENAME_EXCHANGE) with another real
// folder holding a file of the same name: the copy checks the identity the compare saw and
// copies nothing of the other folder.
TEST(SyncCopyBelowItsRoot, AFolderExchangedForAnotherIsNotCopiedFrom) {
    test::TempDir t;
    write_file(t / "l/a/sub/f", "user f");
    write_file(t / "other/f", "other f");
    fs::create_directories(t / "r");
    SyncCopyItem item{t / "l/a/sub/f", t / "r/a/sub/f", t / "l"};
    for (const fs::path& p : {t / "l", t / "l/a", t / "l/a/sub"}) item.folder_ids.push_back(platform::stat_info(p)->id);
    ASSERT_EQ(::renameat2(AT_FDCWD, (t / "l/a/sub").c_str(), AT_FDCWD, (t / "other").c_str(), RENAME_EXCHANGE), 0);
    const auto copied = sync_copy_file(item);
    ASSERT_FALSE(copied.has_value());
    EXPECT_EQ(copied.error().text, sync_folder_replaced_error().text);
    EXPECT_FALSE(fs::exists(t / "r/a/sub/f"));
    EXPECT_EQ(read_file(t / "l/a/sub/f"), "other f");
}

TEST(SyncCopyBelowItsRoot, TheItemsOfTheWindowNameTheirComparedFolder) {
    std::vector<CompareRow> rows(2);
    rows[0].rel_path = "x/y";
    rows[0].action = SyncAction::ToRight;
    rows[0].left.emplace();
    rows[1].rel_path = "z";
    rows[1].action = SyncAction::ToLeft;
    rows[1].right.emplace();
    const auto items = collect_sync_copy_items(rows, "/L", "/R");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].source_root, fs::path("/L"));
    EXPECT_EQ(items[1].source_root, fs::path("/R"));
    EXPECT_EQ(items[0].destination_root, fs::path("/R"));
    EXPECT_EQ(items[1].destination_root, fs::path("/L"));
}

}  // namespace
}  // namespace tf
