/*
 * Tests the closures that start a job: making one touches no file, and calling it launches the
 * worker and returns its handle. The tests drain the handle before they look at the disk, because
 * the closing of the message channel is what shows that the worker is done. Titles depend on a
 * global language flag, which the title test switches as it goes.
 */
#include "zembops/job_start.h"

#include <gtest/gtest.h>

#include "util/lang.h"
#include "zembops_test_util.h"

using namespace zembops;

namespace {

std::vector<JobMessage> drain(JobHandle& h) {
    std::vector<JobMessage> out;
    JobMessage m;
    while (h.messages.recv(m) == tf::RecvStatus::Value) out.push_back(m);
    return out;
}

}  // namespace

TEST(StartClosures, CopyMoveLaunchesTheTransferWorker) {
    zt::TempDir t;
    zt::write_file(t / "src/a", "A");
    StartFn start = start_fn_copy_move({t / "src/a"}, t / "dst", true, false);
    JobHandle h = start();
    EXPECT_EQ(h.title, "Deplacement en cours");
    auto msgs = drain(h);
    ASSERT_FALSE(msgs.empty());
    EXPECT_TRUE(std::holds_alternative<msg::Finished>(msgs.back()));
    EXPECT_EQ(zt::read_file(t / "dst/a"), "A");
    EXPECT_FALSE(std::filesystem::exists(t / "src/a"));
}

TEST(StartClosures, MoveBackTakesTheRecordedPairs) {
    zt::TempDir t;
    zt::write_file(t / "dst/a", "A");
    // The pair holds the original place first and the present one second, so the file goes from
    // dst/a to src/a, in a folder the test never made.
    JobHandle h = start_fn_move_back({MovedPair{t / "src/a", t / "dst/a"}})();
    drain(h);
    EXPECT_EQ(zt::read_file(t / "src/a"), "A");
}

TEST(StartClosures, DeletionTitlesFollowTheLanguageAndTheLocation) {
    // 1 gives English titles and 0 French ones; the title check of the first test needs the French
    // value.
    tf::ui_language_flag = 1;
    JobHandle del = spawn_delete_job({}, true)();  // no path: nothing is touched
    EXPECT_EQ(del.title, "Permanent deletion");
    EXPECT_EQ(job_handle_title(JobKind::Delete, true, /*remote=*/true), "Remote deletion");
    tf::ui_language_flag = 0;
    EXPECT_EQ(job_handle_title(JobKind::Delete, false, /*remote=*/true), "Suppression distante");
    tf::ui_language_flag = 1;
    auto del_msgs = drain(del);
    ASSERT_FALSE(del_msgs.empty());
    EXPECT_EQ(std::get<msg::Finished>(del_msgs.back()).error_count, 0u);
    tf::ui_language_flag = 0;
}

TEST(StartClosures, ARemovedClosureNeverRuns) {
    zt::TempDir t;
    zt::write_file(t / "src/a", "A");
    { StartFn start = start_fn_copy_move({t / "src/a"}, t / "dst", false, false); }
    // The worker would have created this folder, so its absence shows that destroying the closure
    // launched nothing.
    EXPECT_FALSE(std::filesystem::exists(t / "dst"));
}
