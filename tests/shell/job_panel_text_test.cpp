// The figures and texts of the job panels, computed from job records alone.
#include <gtest/gtest.h>

#include "shell/job_panel_text.h"
#include "util/clock.h"
#include "util/lang.h"

namespace tf {
namespace {

using namespace std::chrono_literals;
using zembops::Job;

// The size texts below count in steps of 1024, so 1 * MiB must print as "1 MB" and 512 * 1024
// bytes as "512 kB".
constexpr std::uint64_t MiB = 1024 * 1024;

class PanelText : public ::testing::Test {
protected:
    // The language flag is global and several tests end in French. Setting it to English both
    // before and after each test keeps one test's language out of the next, even when an assertion
    // stops a test early.
    void SetUp() override { ui_language_flag = 1; }
    void TearDown() override { ui_language_flag = 1; }
    // A started job, running for `elapsed`.
    Job running(std::chrono::nanoseconds elapsed) {
        // The start is placed in the past of the manual clock, so exactly `elapsed` has passed
        // when a test hands clock.get() to the function it checks. A negative value puts the start
        // in the future.
        Job j;
        j.id = 7;
        j.started_at = clock.get() - elapsed;
        return j;
    }
    // Time moves only when a test asks for it, so rates and times left come out as exact figures.
    ManualClock clock;
};

TEST_F(PanelText, ProgressFraction) {
    Job j;
    // With neither a byte total nor a file total the fraction is 0, not a division by zero.
    EXPECT_EQ(job_progress_fraction(j), 0.0f);
    j.files_total = 5;
    j.files_done = 2;
    EXPECT_FLOAT_EQ(job_progress_fraction(j), 0.4f);
    j.bytes_total = 4;
    j.bytes_done = 1;
    EXPECT_FLOAT_EQ(job_progress_fraction(j), 0.25f);  // bytes win over files
    j.bytes_done = 9;
    EXPECT_FLOAT_EQ(job_progress_fraction(j), 1.0f);  // clamped
}

TEST_F(PanelText, InformationLineOfTheOperationsPanel) {
    struct Case {
        const char* name;
        std::chrono::nanoseconds elapsed;
        std::uint64_t done, total;
        bool paused;
        std::string current;
        std::string expected;
    };
    // The first row worked through: 1 MiB in 2 s is 512 kB/s, and the 2 MiB left at that rate take
    // 4 s. In the last row more is done than announced, so the remainder must stop at 0; an
    // unsigned 3 MiB - 4 MiB would wrap to a huge time left.
    const Case cases[] = {
        {"rate and time left", 2s, 1 * MiB, 3 * MiB, false, "", "1 MB / 3 MB  -  512 kB/s - 4 s left"},
        {"with the current item", 2s, 1 * MiB, 3 * MiB, false, "/a/b.txt",
         "1 MB / 3 MB  -  512 kB/s - 4 s left  -  /a/b.txt"},
        {"first half second: no rate", 500ms, 1 * MiB, 3 * MiB, false, "", "1 MB / 3 MB"},
        {"paused: no rate, paused", 10s, 1 * MiB, 3 * MiB, true, "", "1 MB / 3 MB  -  paused"},
        {"nothing done yet: no rate", 10s, 0, 3 * MiB, false, "x", "0 B / 3 MB  -  x"},
        {"no byte total: no byte figures", 10s, 0, 0, false, "", ""},
        {"more done than announced: nothing left", 2s, 4 * MiB, 3 * MiB, false, "",
         "4 MB / 3 MB  -  2 MB/s - 0 s left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job j = running(c.elapsed);
        j.bytes_done = c.done;
        j.bytes_total = c.total;
        j.paused = c.paused;
        j.current_item = c.current;
        EXPECT_EQ(progress_info_line(j, clock.get()), c.expected);
    }
    // The byte figures do not depend on a start time; only the rate and the time left are dropped.
    Job never = Job{};  // never started: no rate
    never.bytes_total = 10;
    never.bytes_done = 5;
    EXPECT_EQ(progress_info_line(never, clock.get()), "5 B / 10 B");
    // A clock that went backwards counts as no time elapsed.
    Job back = running(-5s);
    back.bytes_total = 10;
    back.bytes_done = 5;
    // The start lies 5 s after the clock's time. The rate must be absent, neither negative nor
    // infinite.
    EXPECT_FALSE(job_rate(back, clock.get()).has_value());
    ui_language_flag = 0;
    // The same figures as the first case, so only the wording may differ: French puts its word
    // before the duration.
    Job fr = running(2s);
    fr.bytes_done = 1 * MiB;
    fr.bytes_total = 3 * MiB;
    fr.paused = false;
    EXPECT_EQ(progress_info_line(fr, clock.get()), "1 MB / 3 MB  -  512 kB/s - reste 4 s");
}

TEST_F(PanelText, SummariesOfAFinishedJob) {
    Job j;
    j.finished = true;
    j.files_done = 8;
    EXPECT_EQ(progress_summary_text(j), "Done: 8 item(s) processed.");
    j.errors = {{"/x/a", "no space"}, {"/x/b", "denied"}};
    // The total is files_done plus the errors, 8 + 2 = 10; files_total is never set here.
    EXPECT_EQ(progress_summary_text(j), "Done with 2 error(s) out of 10 item(s).");
    EXPECT_EQ(job_error_line(j.errors[0]), "/x/a : no space");
    EXPECT_EQ(queue_finished_text(j), "2 error(s) out of 10 item(s).");
    // The two errors are still recorded, yet a cancelled job reports only its cancellation: that
    // check comes before the error count.
    j.cancelled = true;
    EXPECT_EQ(progress_summary_text(j), "Operation canceled.");
    EXPECT_EQ(queue_finished_text(j), "Canceled.");
    ui_language_flag = 0;
    EXPECT_EQ(progress_summary_text(j), "Operation annulee.");
    j.cancelled = false;
    EXPECT_EQ(progress_summary_text(j), "Termine avec 2 erreur(s) sur 10 element(s).");
    j.errors.clear();
    EXPECT_EQ(progress_summary_text(j), "Termine : 8 element(s) traite(s).");
}

TEST_F(PanelText, AFinishedCopyInTheQueueShowsItsItemsSizeAndDuration) {
    Job j;
    j.finished = true;
    j.files_done = 3;
    // Only bytes_done is set, so the size shown is what was really copied, not the announced
    // total.
    j.bytes_done = 3 * MiB;
    j.started_at = clock.get();
    j.finished_at = clock.get() + 65s;
    // 65 s splits into 1 min and 5 s, with the seconds padded to two digits.
    EXPECT_EQ(queue_finished_text(j), "3 item(s) \u00b7 3 MB \u00b7 1 min 05 s");
    // With an end but no start there is no duration to compute, and the text falls back to 0 s.
    j.started_at.reset();
    EXPECT_EQ(queue_finished_text(j), "3 item(s) \u00b7 3 MB \u00b7 0 s");
}

TEST_F(PanelText, WaitingAndQuestionTexts) {
    Job j;
    EXPECT_EQ(job_waiting_text(j), "waiting");
    j.waiting_text = "/mnt/data";
    EXPECT_EQ(job_waiting_text(j), "waiting for /mnt/data");
    j.pending_conflict = std::filesystem::path("/d/a.txt");
    EXPECT_EQ(job_conflict_text(j), "Already exists: /d/a.txt");
    j.pending_trash_question = zembops::PendingTrashQuestion{"/d/x", "read-only"};
    EXPECT_EQ(job_trash_question_text(j), "Cannot move to Recycle Bin: /d/x (read-only)");
    ui_language_flag = 0;
    EXPECT_EQ(job_waiting_text(j), "en attente de /mnt/data");
    // Only the sentence is translated; the path and the reason are inserted as the job recorded
    // them.
    EXPECT_EQ(job_trash_question_text(j), "Impossible de mettre a la corbeille : /d/x (read-only)");
}

// A name that is not UTF-8 (only a system whose names are bytes has one) is shown with
// U+FFFD in its place.
TEST_F(PanelText, ConflictWithANameThatIsNotUtf8) {
    Job j;
    // The \xff escape ends at the dot, which is not a hexadecimal digit, so the name holds exactly
    // one invalid byte. The three bytes expected below are the UTF-8 form of U+FFFD.
    j.pending_conflict = std::filesystem::path("/d/a\xff.txt");
    EXPECT_EQ(job_conflict_text(j), "Already exists: /d/a\xEF\xBF\xBD.txt");
}

TEST_F(PanelText, QueueLines) {
    Job j = running(2s);
    j.handle.emplace();
    j.files_done = 1;
    j.files_total = 4;
    EXPECT_EQ(queue_info_line(j), "1 / 4 file(s)");
    // Two seconds have passed, but with no bytes done there is no rate, and the text is empty.
    EXPECT_EQ(queue_rate_text(j, clock.get()), "");
    j.bytes_done = 1 * MiB;
    j.bytes_total = 3 * MiB;
    j.current_item = "/a";
    EXPECT_EQ(queue_info_line(j), "1 / 4 file(s) \u00b7 1 MB / 3 MB  \u00b7  /a");
    EXPECT_EQ(queue_rate_text(j, clock.get()), "512 kB/s \u00b7 4 s left");
    j.paused = true;
    EXPECT_EQ(queue_rate_text(j, clock.get()), "paused");
}

TEST_F(PanelText, QueueFiguresAndFooter) {
    std::vector<Job> jobs(4);
    // The state comes from which fields are set: a start function without a handle is queued, a
    // handle without `finished` is running.
    jobs[0].start = [] { return zembops::JobHandle{}; };  // queued
    jobs[1].handle.emplace();                             // running
    jobs[1].started_at = clock.get() - 2s;
    jobs[1].bytes_total = 3 * MiB;
    jobs[1].bytes_done = 1 * MiB;
    jobs[2].handle.emplace();  // running, paused, more done than total
    jobs[2].paused = true;
    jobs[2].bytes_total = 10;
    // 10 - 20 would wrap if subtracted unsigned; this job must add 0 to the remaining total.
    jobs[2].bytes_done = 20;
    jobs[3].handle.emplace();  // finished
    jobs[3].finished = true;
    jobs[3].bytes_total = 100;
    QueueFigures f = queue_figures(jobs);
    EXPECT_EQ(f.running, 2u);
    EXPECT_EQ(f.queued, 1u);
    EXPECT_FALSE(f.all_paused);
    EXPECT_EQ(queue_counts_text(f), "2 running \u00b7 1 waiting");
    // Only job 1 adds to the total: 3 - 1 = 2 MiB, which at its 512 kB/s takes 4 s.
    EXPECT_EQ(queue_footer_text(jobs, clock.get()), "total remaining 2 MB \u00b7 about 4 s");
    jobs[1].paused = true;
    // Only running jobs are asked whether they are paused: the queued and the finished one are
    // not, and the answer is still true. The 2 MB stay in the footer, but with no rate left the
    // estimate goes.
    EXPECT_TRUE(queue_figures(jobs).all_paused);
    EXPECT_EQ(queue_footer_text(jobs, clock.get()), "total remaining 2 MB");
    // No running job: 0 B and no estimate; all paused is false.
    std::vector<Job> none(1);
    // A default job has neither a start function nor a handle, so it does not count as running.
    // "All paused" over no running jobs must be false, not true for want of a counterexample.
    EXPECT_FALSE(queue_figures(none).all_paused);
    EXPECT_EQ(queue_footer_text(none, clock.get()), "total remaining 0 B");
    ui_language_flag = 0;
    EXPECT_EQ(queue_counts_text(f), "2 en cours \u00b7 1 en attente");
    EXPECT_EQ(queue_footer_text(none, clock.get()), "total restant 0 B");
}

}  // namespace
}  // namespace tf
