// The folder watcher: changes in a watched folder reach the handler on the watcher's thread;
// an unwatched folder is silent and a missing one is refused.
#include "platform/dir_watcher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "dir_watcher_recorder.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace tf::platform {
namespace {

using watch_record::Recorder;
using watch_record::WatchedFolder;

// Made and renamed entries are changes; a file read meanwhile is none.
TEST(DirWatcher, ReportsMadeAndRenamedEntriesAsChanges) {
    WatchedFolder w;
    ASSERT_TRUE(w.start());
    const test::TempDir& dir = w.dir;
    Recorder& rec = w.rec;

    EXPECT_EQ(test::read_file(dir / "existing.txt"), "hello");
    test::write_file(dir / "new.txt", "x");
    EXPECT_TRUE(rec.wait_for(WatchEventKind::Change, dir / "new.txt"));
    std::filesystem::rename(dir / "new.txt", dir / "renamed.txt");
    EXPECT_TRUE(rec.wait_for(WatchEventKind::Change, dir / "renamed.txt"));
    std::lock_guard lock(rec.m);
    for (const auto& e : rec.events)
        for (const auto& p : e.paths)
            if (e.kind == WatchEventKind::Change) {
                EXPECT_NE(p, dir / "existing.txt");
            }
}

TEST(DirWatcher, UnwatchedFolderIsSilentAndMissingFolderIsRefused) {
    test::TempDir dir;
    Recorder rec;
    auto watcher = make_dir_watcher(rec.handler());
    ASSERT_TRUE(watcher);
    auto refused = (*watcher)->watch(dir / "missing");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().text.find("(os error 2)"), std::string::npos);

    ASSERT_TRUE((*watcher)->watch(dir.path()));
    (*watcher)->unwatch(dir.path());
    test::write_file(dir / "after.txt", "x");
    // A later watched change proves the thread is alive and the first was never reported.
    test::TempDir other;
    ASSERT_TRUE((*watcher)->watch(other.path()));
    test::write_file(other / "b.txt", "x");
    EXPECT_TRUE(rec.wait_for(WatchEventKind::Change, other / "b.txt"));
    std::lock_guard lock(rec.m);
    for (const auto& e : rec.events)
        for (const auto& p : e.paths) EXPECT_NE(p, dir / "after.txt");
}

}  // namespace
}  // namespace tf::platform
