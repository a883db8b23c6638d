// The folder watcher where Linux tells more: a file read in a watched folder is reported
// as access, apart from the changes (the Windows watcher reports changes only).
#include <gtest/gtest.h>

#include <filesystem>

#include "dir_watcher_recorder.h"
#include "platform/dir_watcher.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace tf::platform {
namespace {

using watch_record::Recorder;
using watch_record::WatchedFolder;

TEST(DirWatcher, ReportsChangesAndAccessSeparately) {
    WatchedFolder w;
    ASSERT_TRUE(w.start());
    const test::TempDir& dir = w.dir;
    Recorder& rec = w.rec;

    // Reading a file is mere access.
    EXPECT_EQ(test::read_file(dir / "existing.txt"), "hello");
    EXPECT_TRUE(rec.wait_for(WatchEventKind::Access, dir / "existing.txt"));
    EXPECT_EQ(rec.changes(), 0);

    // A change after it is a change (made and renamed entries: dir_watcher_test.cpp).
    test::write_file(dir / "changed.txt", "x");
    EXPECT_TRUE(rec.wait_for(WatchEventKind::Change, dir / "changed.txt"));
}

}  // namespace
}  // namespace tf::platform
