// Frames asked for by the job part of the logic step: every frame while a job is at work,
// none while every job waits for an answer or is paused, one when a message comes in;
// and a worker's message wakes the GUI only while no frames come by themselves.
#include <gtest/gtest.h>

#include <atomic>

#include "support/jobs_fixture.h"
#include "util/repaint.h"
#include "zembops/job_protocol.h"

namespace tf::jobs_test {
namespace {

std::atomic<int> g_job_repaints{0};
void count_job_repaint() { ++g_job_repaints; }

class JobFramesTest : public JobsTest {
protected:
    void SetUp() override {
        JobsTest::SetUp();
        set_job_repaint_handler(count_job_repaint);
    }
    void TearDown() override {
        set_job_repaint_handler(nullptr);
        set_job_messages_wake_gui(true);
        JobsTest::TearDown();
    }
    // The job frames asked for by `n` logic steps.
    int frames_of_steps(int n) {
        const int before = g_job_repaints.load();
        for (int i = 0; i < n; ++i) ui.tick([&] { app_logic_frame(app); });
        return g_job_repaints.load() - before;
    }
    // A job whose worker is the test: its message sender and control receiver.
    struct Worker {
        zembops::JobReporter reporter;
        Receiver<zembops::JobControl> control;
    };
    std::shared_ptr<Worker> add_job() {
        auto w = std::make_shared<Worker>();
        zembops::enqueue_job(app.job_queue, zembops::JobKind::Copy, "job", {"/test-disk"},
                             zembops::journal_info::None{}, [w] {
                                 auto [mtx, mrx] = make_channel<zembops::JobMessage>();
                                 auto [ctx, crx] = make_channel<zembops::JobControl>();
                                 w->reporter = zembops::JobReporter(std::move(mtx));
                                 w->control = std::move(crx);
                                 return zembops::JobHandle{std::move(mrx), std::move(ctx), "job"};
                             });
        return w;
    }
    // The GUI wake-ups a worker's message asks for.
    static std::uint64_t wakes_of(const std::function<void()>& send) {
        const std::uint64_t before = repaint_request_count();
        send();
        return repaint_request_count() - before;
    }
};

TEST_F(JobFramesTest, WaitingOrPausedJobsAskForFramesOnlyWhenAMessageComes) {
    auto w = add_job();
    ASSERT_EQ(jobs().size(), 1u);
    ASSERT_TRUE(jobs()[0].is_running());
    // At work: a frame every step, and its messages wake nothing (frames come anyway).
    EXPECT_EQ(frames_of_steps(4), 4);
    EXPECT_EQ(wakes_of([&] { w->reporter.progress("/a/1", 1, 3, 10, 30); }), 0u);
    EXPECT_EQ(frames_of_steps(1), 1);

    // A question: the step that takes it in asks for one frame, then none while it waits.
    EXPECT_EQ(wakes_of([&] { w->reporter.send(zembops::msg::Conflict{"/b/1"}); }), 0u);
    EXPECT_EQ(frames_of_steps(1), 1);
    ASSERT_TRUE(jobs()[0].pending_conflict.has_value());
    EXPECT_EQ(frames_of_steps(10), 0);
    // A message now wakes the GUI, and its step asks for one frame.
    EXPECT_EQ(wakes_of([&] { w->reporter.item_error("/a/2", "gone"); }), 1u);
    EXPECT_EQ(frames_of_steps(1), 1);
    EXPECT_EQ(frames_of_steps(5), 0);

    // Answered: at work again, every frame.
    zembops::answer_conflict(jobs(), jobs()[0].id, zembops::ctl::Replace{});
    EXPECT_EQ(frames_of_steps(3), 3);

    // Paused: the last progress sent before the worker saw the pause is taken in (one
    // frame), then nothing.
    zembops::pause_resume_job(jobs(), jobs()[0].id);
    EXPECT_EQ(frames_of_steps(1), 0);
    EXPECT_EQ(wakes_of([&] { w->reporter.progress("/a/3", 2, 3, 20, 30); }), 1u);
    EXPECT_EQ(frames_of_steps(1), 1);
    EXPECT_EQ(jobs()[0].files_done, 2u);
    EXPECT_EQ(frames_of_steps(10), 0);

    // The end of a paused job wakes the GUI and is taken in; the ended job asks for nothing.
    EXPECT_EQ(wakes_of([&] { w->reporter.finished(3, 1); }), 1u);
    EXPECT_EQ(frames_of_steps(1), 1);
    EXPECT_TRUE(jobs()[0].finished);
    EXPECT_EQ(frames_of_steps(5), 0);
}

TEST_F(JobFramesTest, OneJobAtWorkBesideAWaitingOneKeepsEveryFrame) {
    auto a = add_job();
    auto b = add_job();  // another disk key would start it at once; this one queues
    ASSERT_EQ(jobs().size(), 2u);
    a->reporter.send(zembops::msg::Conflict{"/b/1"});
    EXPECT_EQ(frames_of_steps(1), 1);
    // The second job waits for the first one's disk: it is queued, not at work.
    EXPECT_TRUE(jobs()[1].is_queued());
    EXPECT_EQ(frames_of_steps(5), 0);
    zembops::start_job_now(app.job_queue, jobs()[1].id);
    EXPECT_EQ(frames_of_steps(5), 5);
    b->reporter.finished(0, 0);
    EXPECT_EQ(frames_of_steps(1), 1);
    EXPECT_EQ(frames_of_steps(5), 0);
}

TEST_F(JobFramesTest, ARealCopyAtItsConflictQuestionAsksForNoFrames) {
    write_file(left_ / "a.txt", "new");
    write_file(right_ / "a.txt", "old");
    point_at(PaneSide::Left, "a.txt");
    start_copy_move(app, false);
    ASSERT_EQ(jobs().size(), 1u);
    ASSERT_TRUE(step_until([&] { return jobs()[0].pending_conflict.has_value(); }));
    EXPECT_EQ(frames_of_steps(20), 0);
    zembops::answer_conflict(jobs(), jobs()[0].id, zembops::ctl::Replace{});
    // While it works every step asks for a frame; its end is taken in by a step that
    // the worker's message woke.
    const int base = g_job_repaints.load();
    int steps = 0;
    ASSERT_TRUE(step_until([&] {
        ++steps;
        return jobs()[0].finished;
    }));
    EXPECT_GE(g_job_repaints.load() - base, steps);
    EXPECT_EQ(itest::read_file(right_ / "a.txt"), "new");
    EXPECT_EQ(frames_of_steps(5), 0);
}

}  // namespace
}  // namespace tf::jobs_test
