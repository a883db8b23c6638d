// The headless scheduler table: fake workers (start closures whose channels the test
// holds) and a manual clock.
#include "zembops/scheduler.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>

#include <gtest/gtest-spi.h>

#include "support/poll_until.h"
#include "support/running_jobs.h"
#include "util/clock.h"
#include "zembops/job_protocol.h"
#include "zembops/job_start.h"
#include "zembops_test_util.h"

using namespace zembops;
using namespace std::chrono_literals;

namespace {

// The worker side of a fake job.
struct Fake {
    // Set only inside the start closure, so it tells whether the scheduler has really called it.
    bool started = false;
    // The worker's two channel ends, empty until the job starts. Replacing tx with an empty sender
    // plays a worker that died, and replacing rx makes later sends to it fail.
    tf::Sender<JobMessage> tx;
    tf::Receiver<JobControl> rx;

    // Empties the channel, so a second call returns only what was sent since the first. Tests use
    // this to discard controls they do not want to count.
    std::vector<JobControl> controls() {
        std::vector<JobControl> out;
        JobControl c;
        while (rx.try_recv(c) == tf::RecvStatus::Value) out.push_back(c);
        return out;
    }
    // The second value is the error count; the job ends clean.
    void finish(std::uint64_t files = 1) { tx.send(msg::Finished{files, 0}); }
};

// The closure and the test share the Fake. Nothing is made until the scheduler calls the closure,
// which then keeps the worker's ends in the Fake and hands the opposite ends back in the handle.
StartFn fake_start(std::shared_ptr<Fake> f) {
    return [f]() {
        auto [mtx, mrx] = tf::make_channel<JobMessage>();
        auto [ctx, crx] = tf::make_channel<JobControl>();
        f->started = true;
        f->tx = std::move(mtx);
        f->rx = std::move(crx);
        return JobHandle{std::move(mrx), std::move(ctx), "fake"};
    };
}

// Enqueuing also runs a scheduling pass, so a job whose keys are free has started when this
// returns. With the default journal information, the job ends without leaving a record.
std::shared_ptr<Fake> add(JobQueue& q, std::vector<std::string> keys, JobJournalInfo info = journal_info::None{}) {
    auto f = std::make_shared<Fake>();
    enqueue_job(q, JobKind::Copy, "job", std::move(keys), std::move(info), fake_start(f));
    return f;
}

// One frame of the job part of the logic step as orders it.
JobIntake frame(JobQueue& q) {
    // Messages are read first, so that a disk freed by an ending job is given on in the same
    // frame. Without an ending there is no scheduling pass.
    auto in = take_job_messages(q.jobs);
    if (in.any_job_ended) schedule_jobs(q.jobs);
    (void)remove_ended_jobs(q.jobs, tf::now());  // the queue is checked instead
    return in;
}

bool is_control(const JobControl& c, std::size_t index) { return c.index() == index; }
// Positions of the alternatives in the JobControl variant. They must be changed together with it:
// an alternative put in before them shifts all three.
constexpr std::size_t kCancel = 7, kPause = 8, kResume = 9;

}  // namespace

TEST(Scheduler, IdsStartAtOneAndGrow) {
    tf::ManualClock clock;
    JobQueue q;
    add(q, {});
    add(q, {});
    EXPECT_EQ(q.jobs[0].id, 1u);
    EXPECT_EQ(q.jobs[1].id, 2u);
    EXPECT_EQ(q.next_job_id, 3u);
}

TEST(Scheduler, TwoJobsOnOneDiskRunOneAfterTheOther) {
    tf::ManualClock clock;
    JobQueue q;
    auto a = add(q, {"/"});
    auto b = add(q, {"/"});
    EXPECT_TRUE(a->started);
    EXPECT_FALSE(b->started);
    // The waiting text is the busy key itself, and it is cleared once the job starts.
    EXPECT_EQ(q.jobs[1].waiting_text, std::optional<std::string>("/"));
    EXPECT_TRUE(q.jobs[0].started_at.has_value());
    frame(q);
    EXPECT_FALSE(b->started);  // nothing ended
    a->finish();
    auto in = frame(q);
    EXPECT_TRUE(in.any_job_ended);
    EXPECT_TRUE(b->started);  // in the frame in which the first one's end is read
    EXPECT_FALSE(q.jobs[1].waiting_text.has_value());
}

// A Cancelled message ends a job just as Finished does, so it must also trigger the pass that
// starts the next one.
TEST(Scheduler, ACancelledHolderAlsoFreesItsDisk) {
    tf::ManualClock clock;
    JobQueue q;
    auto a = add(q, {"/"});
    auto b = add(q, {"/"});
    a->tx.send(msg::Cancelled{});
    frame(q);
    EXPECT_TRUE(b->started);
}

TEST(Scheduler, AWaitingJobDoesNotReserveItsKeys) {
    tf::ManualClock clock;
    JobQueue q;
    auto d = add(q, {"/d"});
    // Only /d is busy, yet the job needs both keys and so waits. The pass goes on beyond it, which
    // lets the later job on /e start.
    auto cd = add(q, {"/c", "/d"});
    auto e = add(q, {"/e"});
    EXPECT_TRUE(d->started);
    EXPECT_FALSE(cd->started);
    EXPECT_EQ(q.jobs[1].waiting_text, std::optional<std::string>("/d"));
    EXPECT_TRUE(e->started);
    // and a later job on /c still starts: the waiting job holds nothing
    auto c = add(q, {"/c"});
    EXPECT_TRUE(c->started);
}

TEST(Scheduler, TheFirstBusyKeyInSortedOrderIsTheWaitingText) {
    tf::ManualClock clock;
    JobQueue q;
    add(q, {"/c"});
    add(q, {"/d"});
    // Both of its keys are held by running jobs; only the first is shown, not the whole list.
    auto cd = add(q, {"/c", "/d"});
    EXPECT_FALSE(cd->started);
    EXPECT_EQ(q.jobs[2].waiting_text, std::optional<std::string>("/c"));
}

TEST(Scheduler, KeylessJobsStartAtOnceWhateverRuns) {
    tf::ManualClock clock;
    JobQueue q;
    add(q, {"/"});
    add(q, {"/"});
    auto up = add(q, {});
    auto down = add(q, {});
    EXPECT_TRUE(up->started);
    EXPECT_TRUE(down->started);
}

TEST(Scheduler, StartedButPausedOrQuestioningJobsKeepTheirDisksBusy) {
    tf::ManualClock clock;
    JobQueue q;
    auto a = add(q, {"/"});
    // The job is paused and has an open question at the same time. Its keys are freed only by its
    // end, since its worker still has work on that disk.
    pause_resume_job(q.jobs, 1);
    a->tx.send(msg::Conflict{"/x/y"});
    frame(q);
    auto b = add(q, {"/"});
    EXPECT_FALSE(b->started);
}

TEST(Scheduler, CancellingAQueuedJobRemovesItsRowAtOnce) {
    tf::ManualClock clock;
    JobQueue q;
    add(q, {"/"});
    auto b = add(q, {"/"});
    // Job 2 never started, so there is no worker to tell or to wait for, and the row can go
    // immediately.
    remove_job(q, 2);
    ASSERT_EQ(q.jobs.size(), 1u);
    EXPECT_FALSE(b->started);
}

TEST(Scheduler, CancellingARunningJobKeepsItsRowUntilTheWorkerSaysCancelled) {
    tf::ManualClock clock;
    JobQueue q;
    auto a = add(q, {"/"});
    // For a running job this only sends Cancel. The row is marked when the worker answers, because
    // until then it may still be writing and must keep its disk.
    remove_job(q, 1);
    ASSERT_EQ(q.jobs.size(), 1u);
    auto cs = a->controls();
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_TRUE(is_control(cs[0], kCancel));
    frame(q);
    EXPECT_FALSE(q.jobs[0].finished);
    a->tx.send(msg::Cancelled{});
    auto in = frame(q);
    EXPECT_TRUE(q.jobs[0].finished);
    EXPECT_TRUE(q.jobs[0].cancelled);
    // A cancelled job leaves no journal record.
    EXPECT_TRUE(in.records.empty());
}

TEST(Scheduler, RemovingAFinishedJobSendsToAnEndedWorkerAndChangesNothing) {
    tf::ManualClock clock;
    JobQueue q;
    auto a = add(q, {"/"});
    a->finish();
    // Dropping the receiver makes the Cancel sent below fail. That failure must not turn a
    // finished job into a cancelled one.
    a->rx = tf::Receiver<JobControl>();  // the worker is gone
    frame(q);
    remove_job(q, 1);
    ASSERT_EQ(q.jobs.size(), 1u);
    EXPECT_TRUE(q.jobs[0].finished);
    EXPECT_FALSE(q.jobs[0].cancelled);
}

TEST(Scheduler, UnknownIdsDoNothing) {
    tf::ManualClock clock;
    JobQueue q;
    add(q, {"/"});
    remove_job(q, 99);
    pause_resume_job(q.jobs, 99);
    start_job_now(q, 99);
    move_queued_job(q, 99, 1);
    EXPECT_EQ(q.jobs.size(), 1u);
}

TEST(Scheduler, MovingQueuedJobsSwapsThemAmongTheQueuedOnly) {
    tf::ManualClock clock;
    JobQueue q;
    add(q, {"/"});              // 1 runs
    auto b = add(q, {"/"});     // 2 queued
    auto c = add(q, {"/"});     // 3 queued
    // Job 1 stands above job 2 but is running, so it is no partner for a swap and the order stays.
    move_queued_job(q, 2, -1);  // first queued up: nothing
    move_queued_job(q, 3, +1);  // last queued down: nothing
    EXPECT_EQ(q.jobs[1].id, 2u);
    EXPECT_EQ(q.jobs[2].id, 3u);
    move_queued_job(q, 3, -1);
    EXPECT_EQ(q.jobs[0].id, 1u);  // the running job keeps its place
    EXPECT_EQ(q.jobs[1].id, 3u);
    EXPECT_EQ(q.jobs[2].id, 2u);
    EXPECT_FALSE(b->started);
    EXPECT_FALSE(c->started);
}

TEST(Scheduler, AMoveThatChangesNothingDoesNotSchedule) {
    tf::ManualClock clock;
    JobQueue q;
    auto a = add(q, {"/"});     // 1 runs
    auto b = add(q, {"/"});     // 2 waits
    auto c = add(q, {"/"});     // 3 waits
    // Set by hand, without a frame, so the disk is free while b still waits. A needless scheduling
    // pass in either of the next two calls would start b and give itself away.
    q.jobs[0].finished = true;  // its disk is free, but no pass has run since
    move_queued_job(q, 2, -1);
    move_queued_job(q, 3, +1);
    EXPECT_FALSE(b->started);
    move_queued_job(q, 2, +1);  // a real move: the pass starts the new first
    EXPECT_EQ(q.jobs[1].id, 3u);
    EXPECT_FALSE(b->started);
    EXPECT_TRUE(c->started);
}

TEST(Scheduler, MovingSkipsStartedAndFinishedJobs) {
    tf::ManualClock clock;
    JobQueue q;
    auto a = add(q, {"/"});   // A runs (its worker kept alive)
    auto b = add(q, {"/"});   // B waits
    auto c = add(q, {"/c"});  // C runs, then finishes
    c->finish();
    (void)take_job_messages(q.jobs);  // the queue is checked instead
    auto d = add(q, {"/"});           // D waits
    // The nearest queued job above 4 is 2, as 3 has finished. The two trade places and 3 keeps its
    // own: 1, 2, 3, 4 becomes 1, 4, 3, 2.
    move_queued_job(q, 4, -1);
    EXPECT_FALSE(b->started);
    EXPECT_FALSE(d->started);
    std::vector<std::uint64_t> ids;
    for (const auto& j : q.jobs) ids.push_back(j.id);
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{1, 4, 3, 2}));
}

TEST(Scheduler, MovingAJobEarlierGivesItTheDiskFirst) {
    tf::ManualClock clock;
    JobQueue q;
    auto a = add(q, {"/"});
    auto b = add(q, {"/"});
    auto c = add(q, {"/"});
    // The order is now 1, 3, 2. A pass goes through the queue from the front, so c gets the disk
    // when a ends.
    move_queued_job(q, 3, -1);
    a->finish();
    frame(q);
    EXPECT_TRUE(c->started);
    EXPECT_FALSE(b->started);
}

TEST(Scheduler, StartNowRunsAWaitingJobBesideTheHolder) {
    tf::ManualClock clock;
    JobQueue q;
    auto a = add(q, {"/"});
    auto b = add(q, {"/"});
    // Starts the job although its key is busy. From here two jobs hold "/", and the key is free
    // only when both have ended.
    start_job_now(q, 2);
    EXPECT_TRUE(b->started);
    EXPECT_FALSE(q.jobs[1].waiting_text.has_value());
    EXPECT_TRUE(q.jobs[1].started_at.has_value());
    // it now counts as busy
    auto c = add(q, {"/"});
    EXPECT_FALSE(c->started);
    a->finish();
    frame(q);
    EXPECT_FALSE(c->started);  // b still holds "/"
    b->finish();
    frame(q);
    EXPECT_TRUE(c->started);
}

TEST(Scheduler, PauseAndResumeToggleAndSend) {
    tf::ManualClock clock;
    JobQueue q;
    auto a = add(q, {});
    pause_resume_job(q.jobs, 1);
    EXPECT_TRUE(q.jobs[0].paused);
    pause_resume_job(q.jobs, 1);
    EXPECT_FALSE(q.jobs[0].paused);
    // Both controls are still in the channel, in the order sent, because a fake reads nothing by
    // itself.
    auto cs = a->controls();
    ASSERT_EQ(cs.size(), 2u);
    EXPECT_TRUE(is_control(cs[0], kPause));
    EXPECT_TRUE(is_control(cs[1], kResume));
    // a queued job (no handle) is left alone
    add(q, {"/"});
    add(q, {"/"});
    // Job 2 holds the disk and job 3 waits. Without a worker to pause, the flag must stay off, or
    // the row would show a pause that nobody was told of.
    pause_resume_job(q.jobs, 3);
    EXPECT_FALSE(q.jobs[2].paused);
    // a failed send (worker gone) still flips the flag
    a->rx = tf::Receiver<JobControl>();
    pause_resume_job(q.jobs, 1);
    EXPECT_TRUE(q.jobs[0].paused);
}

TEST(Scheduler, PauseOrResumeAllPausesTheUnpausedFirst) {
    tf::ManualClock clock;
    JobQueue q;
    auto a = add(q, {});
    auto b = add(q, {});
    pause_resume_job(q.jobs, 1);
    // Throws away the Pause just sent, so the empty channel checked below proves that no second
    // one followed.
    a->controls();
    // One job is paused and one is not. As long as any is unpaused the call pauses, and it leaves
    // the already paused one alone.
    pause_or_resume_all(q);
    EXPECT_TRUE(q.jobs[0].paused);
    EXPECT_TRUE(q.jobs[1].paused);
    EXPECT_TRUE(a->controls().empty());  // nothing resumed, nothing sent twice
    auto bc = b->controls();
    ASSERT_EQ(bc.size(), 1u);
    EXPECT_TRUE(is_control(bc[0], kPause));
    pause_or_resume_all(q);  // all paused: resume all
    EXPECT_FALSE(q.jobs[0].paused);
    EXPECT_FALSE(q.jobs[1].paused);
    EXPECT_TRUE(is_control(a->controls().at(0), kResume));
}

TEST(Scheduler, TwoJobsStartedInOnePassHaveIndependentChannels) {
    tf::ManualClock clock;
    JobQueue q;
    auto a = add(q, {"/a"});
    auto b = add(q, {"/b"});
    pause_resume_job(q.jobs, 1);
    EXPECT_EQ(a->controls().size(), 1u);
    EXPECT_TRUE(b->controls().empty());
}

TEST(Scheduler, ClearAndDismiss) {
    tf::ManualClock clock;
    JobQueue q;
    auto a = add(q, {});
    auto b = add(q, {});
    auto c = add(q, {});
    a->finish();
    frame(q);
    clear_finished_jobs(q);
    ASSERT_EQ(q.jobs.size(), 2u);
    EXPECT_EQ(q.jobs[0].id, 2u);
    // Job 3 is still running, but dismissing takes its row away regardless, unlike clearing, which
    // removed only the finished job 1.
    dismiss_jobs(q, {3});
    ASSERT_EQ(q.jobs.size(), 1u);
    EXPECT_EQ(q.jobs[0].id, 2u);
}

TEST(Scheduler, SortDedupPaths) {
    std::vector<std::string> k{"/b", "/a", "/b", "/", "/a"};
    sort_dedup_paths(k);
    EXPECT_EQ(k, (std::vector<std::string>{"/", "/a", "/b"}));
}

// --- the intake ---

TEST(JobIntake, EverythingBeforeFinishedIsTakenInOneFrame) {
    tf::ManualClock clock;
    JobQueue q;
    // Journal information other than None is needed here, or the end of the job would leave no
    // record to look at.
    auto a = add(q, {}, journal_info::Copy{{"/s"}, "/d"});
    a->tx.send(msg::Started{3, 300});
    a->tx.send(msg::Progress{"/s/1", 1, 3, 100, 300});
    a->tx.send(msg::Progress{"/s/2", 2, 3, 200, 300});
    a->tx.send(msg::Finished{3, 0});
    auto in = take_job_messages(q.jobs);
    Job& j = q.jobs[0];
    EXPECT_EQ(j.current_item, "/s/2");
    // Finished carries no byte count, so the 200 of the last Progress stays, while the file count
    // rises from 2 to the 3 that Finished reports.
    EXPECT_EQ(j.bytes_done, 200u);
    EXPECT_EQ(j.files_done, 3u);
    EXPECT_TRUE(j.finished);
    EXPECT_TRUE(j.finished_at.has_value());
    ASSERT_EQ(in.records.size(), 1u);
    EXPECT_EQ(in.records[0].files_done, 3u);
    EXPECT_TRUE(in.records[0].no_errors);
    // The information moves from the job into the record, so the same end cannot be recorded
    // twice.
    EXPECT_TRUE(std::holds_alternative<journal_info::None>(j.journal_info));
    EXPECT_TRUE(in.any_job_ended);
    // Still true in the very call that reads the last job's end; it does not describe the state
    // after the call.
    EXPECT_TRUE(in.any_job_unfinished);
}

TEST(JobIntake, AConflictEndsTheJobsReadingForThisFrame) {
    tf::ManualClock clock;
    JobQueue q;
    auto a = add(q, {}, journal_info::Copy{{"/s"}, "/d"});
    a->tx.send(msg::Conflict{"/d/file.txt"});
    // Already in the channel behind the question, but reading stops at the Conflict. The end is
    // taken only by the next call.
    a->tx.send(msg::Finished{0, 0});
    auto in = take_job_messages(q.jobs);
    EXPECT_EQ(q.jobs[0].conflict_name, "file.txt");
    EXPECT_EQ(q.jobs[0].pending_conflict, std::optional<Path>("/d/file.txt"));
    EXPECT_FALSE(q.jobs[0].finished);
    EXPECT_FALSE(in.any_job_ended);
    in = take_job_messages(q.jobs);
    EXPECT_TRUE(q.jobs[0].finished);
}

TEST(JobIntake, AConflictOnAPathWithoutFileNameLeavesTheNameEmpty) {
    tf::ManualClock clock;
    JobQueue q;
    auto a = add(q, {});
    a->tx.send(msg::Conflict{"/"});
    take_job_messages(q.jobs);
    EXPECT_EQ(q.jobs[0].conflict_name, "");
    // The root has no file name to show, but the question itself must still be open, or the worker
    // would wait for an answer that nobody is asked for.
    EXPECT_TRUE(q.jobs[0].pending_conflict.has_value());
}

TEST(JobIntake, InvalidUtf8InTheCurrentItemIsReplaced) {
    tf::ManualClock clock;
    JobQueue q;
    auto a = add(q, {});
    a->tx.send(msg::Progress{Path(std::string("/a\xff")), 0, 0, 0, 0});
    take_job_messages(q.jobs);
    // The byte FF can never occur in UTF-8. It becomes U+FFFD, which is the three bytes EF BF BD,
    // and the text before it is kept.
    EXPECT_EQ(q.jobs[0].current_item, "/a\xEF\xBF\xBD");
}

TEST(JobIntake, ErrorsMakeTheRecordNotClean) {
    tf::ManualClock clock;
    JobQueue q;
    auto a = add(q, {}, journal_info::Move{{"/s"}, "/d", {}});
    a->tx.send(msg::ItemError{"/s/x", "bad"});
    a->tx.send(msg::Finished{0, 1});
    auto in = take_job_messages(q.jobs);
    ASSERT_EQ(in.records.size(), 1u);
    EXPECT_FALSE(in.records[0].no_errors);
    ASSERT_EQ(q.jobs[0].errors.size(), 1u);
}

TEST(JobIntake, MovedItemsFillTheMoveJournalInformation) {
    tf::ManualClock clock;
    JobQueue q;
    // The list of moved pairs starts empty and is filled from MovedItems, so the record names what
    // really moved and not merely what was selected.
    auto a = add(q, {}, journal_info::Move{{"/s/a"}, "/d", {}});
    a->tx.send(msg::MovedItems{{MovedPair{"/s/a", "/d/a"}}});
    a->tx.send(msg::Finished{1, 0});
    auto in = take_job_messages(q.jobs);
    ASSERT_EQ(in.records.size(), 1u);
    auto& mv = std::get<journal_info::Move>(in.records[0].journal_info);
    ASSERT_EQ(mv.moved.size(), 1u);
    EXPECT_EQ(mv.moved[0].destination, Path("/d/a"));
}

TEST(JobIntake, TrashedItemsAreMovedIntoTheRecord) {
    tf::ManualClock clock;
    JobQueue q;
    auto a = add(q, {}, journal_info::Delete{false, {"/x"}});
    TrashedItem t;
    t.deleted_path = "/x";
    a->tx.send(msg::TrashedItems{{t}});
    a->tx.send(msg::Finished{1, 0});
    auto in = take_job_messages(q.jobs);
    ASSERT_EQ(in.records.size(), 1u);
    EXPECT_EQ(in.records[0].trashed_items.size(), 1u);
    // The items go into the record by move, which leaves the job's own list empty.
    EXPECT_TRUE(q.jobs[0].trashed_items.empty());
}

TEST(JobIntake, ACancelledJobLeavesNoRecord) {
    tf::ManualClock clock;
    JobQueue q;
    auto a = add(q, {}, journal_info::Move{{"/s"}, "/d", {}});
    a->tx.send(msg::Cancelled{});
    auto in = take_job_messages(q.jobs);
    EXPECT_TRUE(in.records.empty());
    EXPECT_TRUE(in.any_job_ended);
    EXPECT_TRUE(q.jobs[0].cancelled);
}

TEST(JobIntake, AJobWithoutJournalInformationEndsWithoutRecordButStillReschedules) {
    tf::ManualClock clock;
    JobQueue q;
    auto a = add(q, {"/"});
    auto b = add(q, {"/"});
    a->finish();
    // The first job ends without a record, so the pass must depend on any_job_ended and not on
    // whether there are records.
    auto in = frame(q);
    EXPECT_TRUE(in.records.empty());
    EXPECT_TRUE(in.any_job_ended);
    EXPECT_TRUE(b->started);
}

TEST(JobIntake, QueuedOnlyJobsStillCountAsUnfinished) {
    tf::ManualClock clock;
    JobQueue q;
    auto a = add(q, {"/"});
    a->rx = tf::Receiver<JobControl>();
    add(q, {"/"});  // waits; never started
    auto in = take_job_messages(q.jobs);
    EXPECT_TRUE(in.any_job_unfinished);
    EXPECT_FALSE(in.any_job_ended);
}

TEST(JobIntake, AWorkerGoneWithoutItsEndEndsTheJobWithAnErrorAndFreesTheDisk) {
    tf::ManualClock clock;
    JobQueue q;
    auto a = add(q, {"/"}, journal_info::Move{{"/s"}, "/d", {}});
    auto b = add(q, {"/"});
    a->tx.send(msg::Started{1, 1});
    // An empty sender in its place closes the channel. Started is still read first, then the
    // closed channel counts as an end with one error, which frees the disk and leaves a record
    // that is not clean.
    a->tx = tf::Sender<JobMessage>();  // the worker dies
    auto in = frame(q);
    EXPECT_TRUE(q.jobs[0].finished);
    EXPECT_FALSE(q.jobs[0].cancelled);
    EXPECT_EQ(q.jobs[0].errors.size(), 1u);
    ASSERT_EQ(in.records.size(), 1u);
    EXPECT_FALSE(in.records[0].no_errors);
    EXPECT_TRUE(b->started);
}

TEST(JobIntake, AJobCancelledDuringItsQuestionKeepsTheQuestion) {
    tf::ManualClock clock;
    JobQueue q;
    auto a = add(q, {});
    a->tx.send(msg::Conflict{"/d/x"});
    take_job_messages(q.jobs);
    remove_job(q, 1);
    a->tx.send(msg::Cancelled{});
    take_job_messages(q.jobs);
    EXPECT_TRUE(q.jobs[0].cancelled);
    // The cancel does not clear the question. It goes only with the answer, even though that
    // answer can no longer be delivered.
    EXPECT_TRUE(q.jobs[0].pending_conflict.has_value());
    // the answer reaches no worker and only clears the question
    a->rx = tf::Receiver<JobControl>();
    answer_conflict(q.jobs, 1, ctl::Skip{});
    EXPECT_FALSE(q.jobs[0].pending_conflict.has_value());
}

TEST(JobIntake, AnsweringSendsAndClears) {
    tf::ManualClock clock;
    JobQueue q;
    auto a = add(q, {});
    a->tx.send(msg::TrashFailed{"/x", "no trash"});
    take_job_messages(q.jobs);
    ASSERT_TRUE(q.jobs[0].pending_trash_question.has_value());
    EXPECT_EQ(q.jobs[0].pending_trash_question->error, "no trash");
    // Does two things, both checked: the question goes from the row, and the choice reaches the
    // worker as exactly one control.
    answer_trash_question(q.jobs, 1, TrashChoice::SkipAll);
    EXPECT_FALSE(q.jobs[0].pending_trash_question.has_value());
    auto cs = a->controls();
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(std::get<ctl::TrashAnswer>(cs[0]).choice, TrashChoice::SkipAll);
}

// --- removal 30 s after the end ---

TEST(RemoveEndedJobs, AJobLeavesThirtySecondsAfterItsEnd) {
    tf::ManualClock clock;
    JobQueue q;
    auto a = add(q, {});
    a->finish();
    take_job_messages(q.jobs);
    // One millisecond short of the 30 s, so the row stays and the returned wait is that last
    // millisecond.
    clock.advance(29'999ms);
    auto next = remove_ended_jobs(q.jobs, tf::now());
    ASSERT_EQ(q.jobs.size(), 1u);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(*next, std::chrono::nanoseconds(1ms));
    clock.advance(1ms);
    next = remove_ended_jobs(q.jobs, tf::now());
    EXPECT_TRUE(q.jobs.empty());
    EXPECT_FALSE(next.has_value());
}

TEST(RemoveEndedJobs, TheNextFrameIsAtTheNearestRemoval) {
    tf::ManualClock clock;
    JobQueue q;
    auto a = add(q, {});
    auto b = add(q, {});
    a->finish();
    take_job_messages(q.jobs);
    clock.advance(15s);
    b->finish();
    take_job_messages(q.jobs);
    clock.advance(5s);  // a is 20 s old, b 5 s
    // a has 10 s left and b 25 s, and the smaller wait is returned. When a has gone, b is 15 s old
    // and has 15 s left.
    auto next = remove_ended_jobs(q.jobs, tf::now());
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(*next, std::chrono::nanoseconds(10s));
    clock.advance(10s);
    next = remove_ended_jobs(q.jobs, tf::now());
    ASSERT_EQ(q.jobs.size(), 1u);
    EXPECT_EQ(q.jobs[0].id, 2u);
    EXPECT_EQ(*next, std::chrono::nanoseconds(15s));
}

TEST(RemoveEndedJobs, UnfinishedJobsStay) {
    tf::ManualClock clock;
    JobQueue q;
    add(q, {});
    clock.advance(100s);
    // No job has ended, so there is no removal to wake up for, however long the job has been
    // there.
    EXPECT_FALSE(remove_ended_jobs(q.jobs, tf::now()).has_value());
    EXPECT_EQ(q.jobs.size(), 1u);
}

// --- real start closures under the scheduler ---

TEST(SchedulerWithRealJobs, ACopyRemovedWhileWaitingNeverTouchesAnyFile) {
    tf::ManualClock clock;
    zt::TempDir tmp;
    zt::write_file(tmp / "src/a.txt", "a");
    std::filesystem::create_directories(tmp / "dst");
    JobQueue q;
    auto key = disk_keys_of({tmp / "src", tmp / "dst"});
    // Both folders lie in one temporary folder and so on one disk. The test needs this single
    // shared key, or the fake blocker would not hold back the real copy.
    ASSERT_EQ(key.size(), 1u);
    auto blocker = add(q, key);
    enqueue_job(q, JobKind::Copy, "Copy to dst", key, journal_info::Copy{{tmp / "src/a.txt"}, tmp / "dst"},
                start_fn_copy_move({tmp / "src/a.txt"}, tmp / "dst", false, false));
    ASSERT_TRUE(q.jobs[1].waiting_text.has_value());
    // The removal must come before the blocker's end; otherwise the next frame would start the
    // copy.
    remove_job(q, 2);
    blocker->finish();
    frame(q);
    // The row left is the blocker's: it has finished, but its 30 s have not passed on the manual
    // clock.
    EXPECT_EQ(q.jobs.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(tmp / "dst/a.txt"));
}

TEST(SchedulerWithRealJobs, ACopyRunsToItsJournalRecord) {
    zt::TempDir tmp;
    zt::write_file(tmp / "src/a.txt", "hello");
    JobQueue q;
    std::vector<Path> sources{tmp / "src/a.txt"};
    auto keys = disk_keys_of({tmp / "src/a.txt", tmp / "dst"});
    enqueue_job(q, JobKind::Copy, "Copy", keys, journal_info::Copy{sources, tmp / "dst"},
                start_fn_copy_move(sources, tmp / "dst", false, true));
    JobIntake all;
    tf::test::poll_until([&] {
        auto in = take_job_messages(q.jobs);
        // Records are collected over all calls, since a record is handed out only by the call that
        // reads the job's end, and in goes away with each poll.
        for (auto& r : in.records) all.records.push_back(std::move(r));
        return q.jobs[0].finished;
    });
    ASSERT_TRUE(q.jobs[0].finished);
    EXPECT_TRUE(q.jobs[0].errors.empty());
    EXPECT_EQ(q.jobs[0].files_done, 1u);
    ASSERT_EQ(all.records.size(), 1u);
    EXPECT_EQ(zt::read_file(tmp / "dst/a.txt"), "hello");
}

// The fixtures' end of the jobs still running (support/running_jobs.h): a fake job, whose
// channels the test holds open, is never waited on; a real worker is cancelled and waited
// for; one that does not end within the bound fails the test instead of hanging it.
TEST(SchedulerWithRealJobs, TheEndOfRunningJobsWaitsForRealWorkersOnlyAndBoundsTheWait) {
    tf::ManualClock clock;
    JobQueue q;
    auto fake = add(q, {});
    std::promise<void> go;
    // Shared, because both the start closure and the worker body keep a copy, and a plain future
    // cannot be copied.
    std::shared_future<void> released = go.get_future().share();
    enqueue_job(q, JobKind::Copy, "deaf", {}, journal_info::None{}, [released] {
        return launch_job("deaf", [released](JobReporter& r, tf::Receiver<JobControl>&) {
            released.wait();  // takes no Cancel
            r.finished(0, 0);
        });
    });
    enqueue_job(q, JobKind::Copy, "listening", {}, journal_info::None{}, [] {
        return launch_job("listening", [](JobReporter& r, tf::Receiver<JobControl>& c) {
            JobControl x;
            // Waits for controls and skips others than Cancel. The loop also ends if the channel
            // closes, so this worker cannot hang when the queue goes away.
            while (c.recv(x) == tf::RecvStatus::Value)
                if (std::holds_alternative<ctl::Cancel>(x)) break;
            r.cancelled();
        });
    });
    ASSERT_TRUE(fake->started);
    // The deaf worker outlasts the 200 ms, and the failure expected here has to name it. The macro
    // catches that failure, so it does not count against this test.
    EXPECT_NONFATAL_FAILURE(tf::test::end_running_jobs(q, 200ms), "\"deaf\"");
    // Must come before the second call, which would otherwise run into its bound on the same
    // worker.
    go.set_value();
    EXPECT_TRUE(tf::test::end_running_jobs(q));
    EXPECT_TRUE(q.jobs[1].handle->worker.expired());
    EXPECT_TRUE(q.jobs[2].handle->worker.expired());
    EXPECT_TRUE(fake->controls().empty());  // a fake is neither cancelled nor waited on
}
