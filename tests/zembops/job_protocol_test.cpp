/*
 * Tests the channels between a job's worker and the GUI, from the control poll up to a whole
 * launched job. poll_job_control reads queued controls and returns true when the worker must stop.
 * run_guarded is called on the test's own thread, inside a block whose end destroys the reporter,
 * so the message channel is closed before it is drained. launch_job puts a body on another thread,
 * with controls going in and messages coming out through the handle.
 */
#include "zembops/job_protocol.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

using namespace zembops;
using namespace std::chrono_literals;

namespace {

// Ends only when the sending side is gone, so a test must let go of its reporter first, or this
// waits forever.
std::vector<JobMessage> drain_blocking(tf::Receiver<JobMessage>& rx) {
    std::vector<JobMessage> out;
    JobMessage m;
    while (rx.recv(m) == tf::RecvStatus::Value) out.push_back(m);
    return out;
}

}  // namespace

TEST(PollJobControl, EmptyChannelLetsTheWorkerGoOn) {
    auto [tx, rx] = tf::make_channel<JobControl>();
    EXPECT_FALSE(poll_job_control(rx));
}

TEST(PollJobControl, ClosedChannelIsAStop) {
    auto [tx, rx] = tf::make_channel<JobControl>();
    // Overwriting tx drops the only sender, which closes the channel with nothing queued.
    tx = tf::Sender<JobControl>();
    EXPECT_TRUE(poll_job_control(rx));
}

TEST(PollJobControl, CancelStops) {
    auto [tx, rx] = tf::make_channel<JobControl>();
    tx.send(ctl::Cancel{});
    EXPECT_TRUE(poll_job_control(rx));
}

TEST(PollJobControl, StrayAnswersAndResumeAreDiscarded) {
    auto [tx, rx] = tf::make_channel<JobControl>();
    tx.send(ctl::Resume{});
    tx.send(ctl::Rename{"x"});
    tx.send(ctl::CancelAll{});
    tx.send(ctl::Replace{});
    tx.send(ctl::TrashAnswer{TrashChoice::SkipAll});
    EXPECT_FALSE(poll_job_control(rx));
    // everything was read: a later Cancel is the next control
    tx.send(ctl::Cancel{});
    // If a call read just one control, this second one would meet the Rename and return false, so
    // the result also shows that the first call emptied the queue.
    EXPECT_TRUE(poll_job_control(rx));
}

TEST(PollJobControl, PauseThenResumeGoesOn) {
    auto [tx, rx] = tf::make_channel<JobControl>();
    tx.send(ctl::Pause{});
    tx.send(ctl::Skip{});  // discarded while paused
    // Queued before the poll starts, so the pause ends without blocking and the test needs no
    // second thread.
    tx.send(ctl::Resume{});
    EXPECT_FALSE(poll_job_control(rx));
}

TEST(PollJobControl, PausedWorkerWaitsAndACancelStopsItAtOnce) {
    auto [tx, rx] = tf::make_channel<JobControl>();
    tx.send(ctl::Pause{});
    // Atomic because it is read while the thread runs; result can be a plain bool, as it is read
    // only after the join.
    std::atomic<bool> returned{false};
    bool result = false;
    std::thread t([&, rx = std::move(rx)]() mutable {
        result = poll_job_control(rx);
        returned = true;
    });
    // A thread slow to start cannot fail the next check, since returned is still false then too.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(returned.load());  // blocked while paused
    tx.send(ctl::Cancel{});
    t.join();
    EXPECT_TRUE(result);
}

TEST(PollJobControl, PausedWorkerStopsWhenTheGuiDropsItsEnd) {
    auto [tx, rx] = tf::make_channel<JobControl>();
    tx.send(ctl::Pause{});
    bool result = false;
    std::thread t([&, rx = std::move(rx)]() mutable { result = poll_job_control(rx); });
    std::this_thread::sleep_for(20ms);
    // Has to come before the join, which would otherwise wait on a worker that stays paused.
    tx = tf::Sender<JobControl>();
    t.join();
    EXPECT_TRUE(result);
}

TEST(RunGuarded, AThrowingBodyEndsWithAnItemErrorAndFinished) {
    auto [mtx, mrx] = tf::make_channel<JobMessage>();
    auto [ctx, crx] = tf::make_channel<JobControl>();
    {
        JobReporter rep(std::move(mtx));
        run_guarded(
            [](JobReporter& r, tf::Receiver<JobControl>&) {
                r.started(3, 10);
                throw std::runtime_error("boom");
            },
            rep, crx, "/some/item");
    }
    auto msgs = drain_blocking(mrx);
    // One started message from the body, then the ItemError and the Finished that run_guarded adds
    // for the exception.
    ASSERT_EQ(msgs.size(), 3u);
    auto* e = std::get_if<msg::ItemError>(&msgs[1]);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->path, Path("/some/item"));
    EXPECT_NE(e->error.find("boom"), std::string::npos);
    auto* f = std::get_if<msg::Finished>(&msgs[2]);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->error_count, 1u);
}

TEST(RunGuarded, ABodyThatReturnsWithoutItsEndGetsOne) {
    auto [mtx, mrx] = tf::make_channel<JobMessage>();
    auto [ctx, crx] = tf::make_channel<JobControl>();
    {
        JobReporter rep(std::move(mtx));
        // An int is not a std::exception, so a handler for that type alone would miss it. The body
        // reports nothing itself, which leaves two messages.
        run_guarded([](JobReporter&, tf::Receiver<JobControl>&) { throw 42; }, rep, crx);
    }
    auto msgs = drain_blocking(mrx);
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<msg::ItemError>(msgs[0]));
    EXPECT_TRUE(std::holds_alternative<msg::Finished>(msgs[1]));
}

TEST(RunGuarded, ANormalEndIsLeftAlone) {
    auto [mtx, mrx] = tf::make_channel<JobMessage>();
    auto [ctx, crx] = tf::make_channel<JobControl>();
    {
        JobReporter rep(std::move(mtx));
        run_guarded([](JobReporter& r, tf::Receiver<JobControl>&) { r.cancelled(); }, rep, crx);
    }
    auto msgs = drain_blocking(mrx);
    // A second message here would mean that run_guarded added an end to a job that had already
    // sent its own.
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<msg::Cancelled>(msgs[0]));
}

TEST(LaunchJob, RunsTheBodyOnItsOwnThreadAndClosesTheChannelAfterIt) {
    auto caller = std::this_thread::get_id();
    std::atomic<bool> other_thread{false};
    JobHandle h = launch_job("t", [&](JobReporter& r, tf::Receiver<JobControl>& c) {
        other_thread = std::this_thread::get_id() != caller;
        r.started(0, 0);
        // waits for the GUI: a Cancel arrives through the handle
        JobControl x;
        // Keeps the receiving end alive until the Cancel comes, so the checked send below cannot
        // arrive too late.
        while (c.recv(x) == tf::RecvStatus::Value)
            if (std::holds_alternative<ctl::Cancel>(x)) break;
        r.cancelled();
    });
    EXPECT_EQ(h.title, "t");
    EXPECT_TRUE(h.control.send(ctl::Cancel{}));
    auto msgs = drain_blocking(h.messages);  // returns once the worker dropped its end
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<msg::Cancelled>(msgs[1]));
    EXPECT_TRUE(other_thread.load());
}

// A fixture that ends the jobs still running waits only on the handles a worker serves: a
// handle made otherwise (a test's own channels, held open) tells it has none.
TEST(LaunchJob, TheHandleTellsWhetherItsWorkerStillRuns) {
    JobHandle h = launch_job("t", [](JobReporter& r, tf::Receiver<JobControl>& c) {
        JobControl x;
        while (c.recv(x) == tf::RecvStatus::Value)
            if (std::holds_alternative<ctl::Cancel>(x)) break;
        r.cancelled();
    });
    EXPECT_FALSE(h.worker.expired());  // it waits for the Cancel
    EXPECT_TRUE(h.control.send(ctl::Cancel{}));
    drain_blocking(h.messages);
    // Needs the worker's token to be released no later than its message channel closes, or this
    // would race with the thread's end.
    EXPECT_TRUE(h.worker.expired());

    auto [mtx, mrx] = tf::make_channel<JobMessage>();
    auto [ctx, crx] = tf::make_channel<JobControl>();
    const JobHandle made{std::move(mrx), std::move(ctx), "fake"};
    EXPECT_TRUE(made.worker.expired());
}
