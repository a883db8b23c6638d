// The sync copy opens each source from its compared folder down: a folder below the
// compared folder that became a link (to a folder outside holding a file of the same
// name) between the scan and the copy is never followed. The copy is refused, nothing is
// written at the destination, the outside file is not read. Linux: the links are made
// with symlink(2) (under Wine, CreateSymbolicLinkW makes none).
#include <gtest/gtest.h>

#include <filesystem>

#include "compare/compare_state.h"
#include "compare/sync_copy.h"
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
}

}  // namespace
}  // namespace tf
