// The drive list's rebuild on Windows, whose drive queries may wait on a drive: it runs on a
// worker, the frame never waits for it, one runs at a time, and its list replaces the old
// one in the first frame after it ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "app/app.h"
#include "app/drive_list.h"
#include "platform/drives.h"
#include "support/poll_until.h"
#include "util/clock.h"

namespace tf {
namespace {

using namespace std::chrono_literals;

class DriveListWorker : public ::testing::Test {
protected:
    void SetUp() override {
        set_drive_list_source([this] {
            const int n = ++builds_;
            std::unique_lock lock(mutex_);
            released_.wait(lock, [&] { return open_; });
            return std::vector<Drive>{{"C:\\", "build " + std::to_string(n), 0, 0, false}};
        });
    }
    void TearDown() override {
        release();
        set_drive_list_source({});
    }
    void release() {
        std::lock_guard g(mutex_);
        open_ = true;
        released_.notify_all();
    }

    std::atomic<int> builds_{0};
    std::mutex mutex_;
    std::condition_variable released_;
    bool open_ = false;
    ManualClock clock_;
};

TEST_F(DriveListWorker, TheFrameNeverWaitsAndTheListComesWhenTheBuildEnds) {
    ASSERT_TRUE(platform::drive_queries_may_wait());
    App app;
    app.drives = {{"C:\\", "first", 0, 0, false}};
    app.drives_refreshed_at = now();
    clock_.advance(6s);
    // The build waits on its "drive": the frame goes on with the old list.
    EXPECT_FALSE(refresh_drives_if_due(app));
    ASSERT_TRUE(test::poll_until([&] { return builds_ == 1; }));
    EXPECT_EQ(app.drives[0].name, "first");
    clock_.advance(60s);
    EXPECT_FALSE(refresh_drives_if_due(app));  // one build at a time
    EXPECT_EQ(builds_, 1);

    release();
    ASSERT_TRUE(test::poll_until([&] { return refresh_drives_if_due(app); }));
    EXPECT_EQ(app.drives[0].name, "build 1");
    EXPECT_EQ(app.drives_refreshed_at, now());
    EXPECT_FALSE(refresh_drives_if_due(app));  // the stamp is the list's: 6 s from here
    clock_.advance(6s);
    EXPECT_FALSE(refresh_drives_if_due(app));
    ASSERT_TRUE(test::poll_until([&] { return refresh_drives_if_due(app); }));
    EXPECT_EQ(app.drives[0].name, "build 2");
}

TEST_F(DriveListWorker, NothingIsTakenWhileTheSidebarIsHidden) {
    release();
    App app;
    app.drives_refreshed_at = now();
    clock_.advance(6s);
    EXPECT_FALSE(refresh_drives_if_due(app));
    ASSERT_TRUE(test::poll_until([&] { return builds_ == 1; }));
    app.sidebar_visible = false;
    EXPECT_FALSE(refresh_drives_if_due(app));
    EXPECT_TRUE(app.drives.empty());
    app.sidebar_visible = true;
    ASSERT_TRUE(test::poll_until([&] { return refresh_drives_if_due(app); }));
    EXPECT_EQ(app.drives[0].name, "build 1");
}

}  // namespace
}  // namespace tf
