#include "app/folder_refresh.h"

#include <gtest/gtest.h>

#include "support/name_not_text.h"
#include "support/process.h"

namespace tf {
namespace {

using namespace std::chrono_literals;
using platform::WatchEvent;
using platform::WatchEventKind;

WatchEvent change(std::filesystem::path p) { return WatchEvent{WatchEventKind::Change, {std::move(p)}}; }

// Case is ignored on every system: a case-insensitive file system (Windows', or one mounted
// on Linux) may report a folder in another spelling than the pane's, and on a case-sensitive
// one two folders that differ in case only share a key, which at most lists one of them again
// for the other's change.
TEST(WatchKey, IgnoresCaseAndTrailingSeparatorsButNotInnerOnes) {
    EXPECT_EQ(watch_key("/Data/Work/"), "/data/work");
    EXPECT_EQ(watch_key("/DATA/WORK"), watch_key("/data/work//"));
    EXPECT_NE(watch_key("/data/work"), watch_key("/data\\work"));
    EXPECT_EQ(watch_key(path_from_utf8("/x/\xC4\xB0")), "/x/i\xCC\x87");  // full mapping of U+0130
    std::filesystem::path bad = path_from_utf8("/bad");
    bad += test::name_not_text();
    EXPECT_EQ(watch_key(bad), "/bad" + test::name_not_text_shown());
}

TEST(DirWatch, EventMarksParentAndPathAndAccessIsDropped) {
    ManualClock clock;
    DirWatchState state;
    dir_watch_event_handler(state, WatchEvent{WatchEventKind::Access, {"/w/a.txt"}});
    EXPECT_TRUE(state.changed.empty());
    dir_watch_event_handler(state, change("/Work/Out.txt"));
    EXPECT_EQ(state.changed.count("/work"), 1u);
    EXPECT_EQ(state.changed.count("/work/out.txt"), 1u);
    // A pane showing the folder under another spelling of its case is the same key.
    clock.advance(500ms);
    EXPECT_TRUE(dir_watch_poll(state, "/WORK/"));
    EXPECT_FALSE(dir_watch_poll(state, "/work"));  // consumed
}

// The settle rule: quiet for 0.4 s, or at the latest 2 s after the first change.
TEST(DirWatch, BurstSettlesAfterQuietOrMaxAge) {
    ManualClock clock;
    DirWatchState state;
    dir_watch_event_handler(state, change("/w/f"));
    clock.advance(399ms);
    EXPECT_FALSE(dir_watch_poll(state, "/w"));
    clock.advance(1ms);
    EXPECT_TRUE(dir_watch_poll(state, "/w"));

    // A write every 100 ms for 5 s: consumed about every 2 s, then once after the end.
    int listings = 0;
    for (int i = 0; i < 50; ++i) {
        dir_watch_event_handler(state, change("/w/f"));
        clock.advance(100ms);
        listings += dir_watch_poll(state, "/w");
    }
    EXPECT_GE(listings, 2);
    EXPECT_LE(listings, 3);
    clock.advance(400ms);
    EXPECT_TRUE(dir_watch_poll(state, "/w"));
}

TEST(DirWatch, ForgetAndPrune) {
    ManualClock clock;
    DirWatchState state;
    dir_watch_event_handler(state, change("/w/f"));
    dir_watch_forget(state, "/w");
    clock.advance(1s);
    EXPECT_FALSE(dir_watch_poll(state, "/w"));
    EXPECT_EQ(state.changed.size(), 1u);  // "/w/f" is nobody's folder
    dir_watch_prune(state);
    EXPECT_EQ(state.changed.size(), 1u);
    clock.advance(1s);
    dir_watch_prune(state);
    EXPECT_TRUE(state.changed.empty());
}

}  // namespace
}  // namespace tf
