#include "platform/dir_watcher.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include "support/process.h"

namespace tf::platform {
namespace {

using namespace std::chrono_literals;

struct Recorder {
    std::mutex m;
    std::condition_variable cv;
    std::vector<WatchEvent> events;
    DirWatcher::Handler handler() {
        return [this](const WatchEvent& e) {
            std::lock_guard lock(m);
            events.push_back(e);
            cv.notify_all();
        };
    }
    // Waits until an event of `kind` naming `path` arrived.
    bool wait_for(WatchEventKind kind, const std::filesystem::path& path) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, 60s, [&] {
            for (const auto& e : events)
                for (const auto& p : e.paths)
                    if (e.kind == kind && p == path) return true;
            return false;
        });
    }
    int changes() {
        std::lock_guard lock(m);
        int n = 0;
        for (const auto& e : events) n += e.kind == WatchEventKind::Change;
        return n;
    }
};

TEST(DirWatcher, ReportsChangesAndAccessSeparately) {
    test::TempDir dir;
    test::write_file(dir / "existing.txt", "hello");
    Recorder rec;
    auto watcher = make_dir_watcher(rec.handler());
    ASSERT_TRUE(watcher) << watcher.error().text;
    ASSERT_TRUE((*watcher)->watch(dir.path()));

    // Reading a file is mere access.
    EXPECT_EQ(test::read_file(dir / "existing.txt"), "hello");
    EXPECT_TRUE(rec.wait_for(WatchEventKind::Access, dir / "existing.txt"));
    EXPECT_EQ(rec.changes(), 0);

    test::write_file(dir / "new.txt", "x");
    EXPECT_TRUE(rec.wait_for(WatchEventKind::Change, dir / "new.txt"));
    std::filesystem::rename(dir / "new.txt", dir / "renamed.txt");
    EXPECT_TRUE(rec.wait_for(WatchEventKind::Change, dir / "renamed.txt"));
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
