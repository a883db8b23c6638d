// The compact video job list in the real UI step, headless: the panel's height, the rows
// of each state, and what the restore, cancel and remove buttons do.
#include <gtest/gtest.h>

#include "shell/shell_fixture.h"
#include "ui/edge_panels.h"
#include "ui/palette.h"
#include "video/video_jobs_window.h"
#include "video/video_queue.h"

namespace tf {
namespace {

// Checks the list panel by giving jobs the fields of a state, ticking the UI and reading the items
// of their rows. Jobs from add_job carry in_list, which places them in the panel; restoring one
// clears that mark and takes its row away. A running job's events come from a sender held by the
// test, while its cancel flag is shared with the job, so a test can see a stop request even after
// the job is gone. Colours are compared with one fixed palette, so the checks hold only while the
// UI draws in that same theme.
class VideoJobListTest : public shell_test::ShellTest {
protected:
    // A job listed in the panel, in the state its fields give.
    VideoJob& add_job(std::uint64_t id, const std::string& name) {
        VideoJob j;
        j.id = id;
        j.input_path = left_ / name;
        j.output_path = j.input_path;
        j.in_list = true;
        app().video_jobs.push_back(std::move(j));
        return app().video_jobs.back();
    }
    // Gives the job an encode whose events the test sends (no ffmpeg behind it).
    Sender<VideoJobEvent> make_running(VideoJob& job) {
        auto [tx, rx] = make_channel<VideoJobEvent>();
        // An empty MediaInfo is enough to mark the job as analysed, since an encode follows the
        // analysis.
        job.media = MediaInfo{};
        job.running = RunningEncode{std::move(rx), nullptr, zembops::make_cancel_flag(), {}};
        return std::move(tx);
    }
    std::string text(std::string_view name) {
        const ui::ProbeItem* it = item(name);
        return it && it->text ? *it->text : std::string("<none>");
    }
    // A missing item or one without a colour gives a default Rgba, which then fails the comparison
    // with the palette colour instead of dereferencing null.
    ui::Rgba colour(std::string_view name) {
        const ui::ProbeItem* it = item(name);
        return it && it->color ? *it->color : ui::Rgba{};
    }
    // Returns null once the job has left the list, which is how removal is checked.
    VideoJob* job(std::uint64_t id) {
        auto i = video_job_index(app().video_jobs, id);
        return i ? &app().video_jobs[*i] : nullptr;
    }
    const ui::ThemePalette palette = ui::theme_palette(true);
};

TEST(VideoJobListHeight, GrowsWithTheJobsThenIsCapped) {
    // One job gives 78 and two give 140, so a job adds 62 to a fixed 16. Three would need 16 + 3 x
    // 62 = 202, which the cap cuts to 198.4.
    EXPECT_FLOAT_EQ(video_jobs_panel_height(1), 78.0f);
    EXPECT_FLOAT_EQ(video_jobs_panel_height(2), 140.0f);
    EXPECT_FLOAT_EQ(video_jobs_panel_height(2, 20.0f), 160.0f);  // a running job's statistics line
    EXPECT_FLOAT_EQ(video_jobs_panel_height(3), 198.4f);
    EXPECT_FLOAT_EQ(video_jobs_panel_height(10), 198.4f);
}

TEST_F(VideoJobListTest, WaitingRunningAndFinishedRows) {
    start();
    EXPECT_EQ(maybe("video_jobs_panel/job:1/name"), nullptr);  // no listed job: no panel
    add_job(1, "waiting.mp4").queued = true;
    Sender<VideoJobEvent> tx = make_running(add_job(2, "running.mp4"));
    add_job(3, "done.mp4").result = VideoJobResult{true, "Done in 3 s."};
    // Built by hand because add_job would set in_list; without that mark the job must have no row.
    VideoJob hidden;
    hidden.id = 7;
    hidden.input_path = left_ / "window.mp4";
    app().video_jobs.push_back(std::move(hidden));
    ui().ticks(2);

    // Rows are looked up here without the panel's prefix, so the names match on their last parts.
    EXPECT_EQ(text("job:1/name"), "waiting.mp4");
    EXPECT_EQ(item("job:1/icon:film")->tint, palette[ui::kSlotAccent]);
    EXPECT_NE(maybe("job:1/badge:waiting"), nullptr);
    EXPECT_NE(maybe("job:1/button:Cancel"), nullptr);
    EXPECT_EQ(item("job:1/restore/icon_button:chevron-up")->tooltip, "Restore");
    EXPECT_NE(maybe("job:1/remove/icon_button:x"), nullptr);

    // Before the first progress: 0.0, 0 and "-".
    EXPECT_EQ(text("job:2/stats"), "0.0x - 0 fps - -");
    EXPECT_EQ(text("job:2/progress"), "0.000");
    EXPECT_NE(maybe("job:2/button:Cancel"), nullptr);

    EXPECT_EQ(text("job:3/result"), "Done in 3 s.");
    EXPECT_EQ(colour("job:3/result"), palette[ui::kSlotSuccess]);
    EXPECT_NE(maybe("job:3/icon:circle-check"), nullptr);
    EXPECT_NE(maybe("job:3/button:Close"), nullptr);
    // A job shown in its own window is not in the list.
    EXPECT_EQ(maybe("job:7/name"), nullptr);
    // No percentage figure in the list.
    for (const ui::ProbeItem& i : ui::probe_last_frame().items)
        if (i.text && i.name.find("video_jobs_panel/") != std::string::npos)
            EXPECT_EQ(i.text->find('%'), std::string::npos) << i.name;

    // Flag 0 selects French. Text buttons change their item names with their labels, while icon
    // buttons keep theirs and change only the tooltip.
    ui_language_flag = 0;
    ui().ticks(1);
    EXPECT_NE(maybe("job:1/badge:en attente"), nullptr);
    EXPECT_EQ(item("job:1/restore/icon_button:chevron-up")->tooltip, "Agrandir");
    EXPECT_EQ(text("job:2/stats"), "0.0x - 0 im/s - -");
    EXPECT_NE(maybe("job:2/button:Annuler"), nullptr);
    EXPECT_NE(maybe("job:3/button:Fermer"), nullptr);
}

TEST_F(VideoJobListTest, ARunningRowBesideAWaitingOneLeavesEveryRowWholeOnASmallScreen) {
    test::UiDriver::Options o;
    o.display_size = ImVec2(1024, 700);
    start(config(), o);
    // Returns the height, held in rect.w, and also demands that the item is visible, so a part
    // that was scrolled or clipped out of sight fails even if its size is right.
    auto height = [&](std::string_view name) {
        const ui::ProbeItem* it = maybe(name);
        EXPECT_NE(it, nullptr) << name;
        EXPECT_TRUE(it == nullptr || it->visible) << name;
        return it ? it->rect.w : 0.0f;
    };
    // Alone in the list, each row has the room it needs: its parts' whole heights.
    add_job(1, "waiting.mp4").queued = true;
    ui().ticks(2);
    const float badge = height("job:1/badge:waiting"), waiting_cancel = height("job:1/button:Cancel");
    // The list is emptied so that the running row is also measured alone; both sets of heights are
    // the reference for the mixed lists below.
    app().video_jobs.clear();
    Sender<VideoJobEvent> tx = make_running(add_job(2, "running.mp4"));
    ui().ticks(2);
    const float stats = height("job:2/stats"), running_cancel = height("job:2/button:Cancel");
    // A missing item reads as height 0, and two zeros would compare equal below, so the reference
    // heights must be real.
    ASSERT_GT(badge, 0.0f);
    ASSERT_GT(stats, 0.0f);
    // Together, in either order, nothing is cut.
    for (const bool running_first : {true, false}) {
        SCOPED_TRACE(running_first ? "running first" : "waiting first");
        app().video_jobs.clear();
        if (running_first) tx = make_running(add_job(2, "running.mp4"));
        add_job(1, "waiting.mp4").queued = true;
        // The order in which the jobs are added is the order of the rows. The running row has a
        // statistics line that the waiting one lacks, so room shared out evenly could cut one of
        // them.
        if (!running_first) tx = make_running(add_job(2, "running.mp4"));
        ui().ticks(2);
        EXPECT_FLOAT_EQ(height("job:1/badge:waiting"), badge);
        EXPECT_FLOAT_EQ(height("job:1/button:Cancel"), waiting_cancel);
        EXPECT_FLOAT_EQ(height("job:2/button:Cancel"), running_cancel);
        EXPECT_FLOAT_EQ(height("job:2/stats"), stats);
    }
}

TEST_F(VideoJobListTest, FailedAnalysisAndAnalysingRows) {
    start();
    // The three jobs differ in one field each: a failed result, an analysis error, and nothing
    // set, which reads as still analysing.
    add_job(4, "failed.mp4").result = VideoJobResult{false, "Failed (code 1) after 2 s."};
    add_job(5, "broken.mp4").probe_error = "bad";
    add_job(6, "new.mp4");
    ui().ticks(2);
    EXPECT_EQ(colour("job:4/result"), palette[ui::kSlotDanger]);
    EXPECT_NE(maybe("job:4/icon:triangle-alert"), nullptr);
    EXPECT_EQ(colour("job:5/analysis_error"), palette[ui::kSlotDanger]);
    // The row shows a general text instead of the stored reason "bad"; the job's own window is
    // where the reason appears.
    EXPECT_EQ(text("job:5/analysis_error"), "Analysis error.");
    EXPECT_NE(maybe("job:6/spinner"), nullptr);
    EXPECT_EQ(text("job:6/analysing"), "Analyzing...");
    ui_language_flag = 0;
    ui().ticks(1);
    EXPECT_EQ(text("job:5/analysis_error"), "Erreur d'analyse.");
    EXPECT_EQ(text("job:6/analysing"), "Analyse...");
}

TEST_F(VideoJobListTest, ProgressFillsTheBarAndTheStatisticsLine) {
    start();
    Sender<VideoJobEvent> tx = make_running(add_job(1, "clip.mp4"));
    // The values are speed, frame rate, percentage and bit rate. 1.25 is printed with one decimal
    // as 1.2, 29.6 rounds to 30, and 40 percent becomes the bar's fraction 0.400.
    tx.send(video_event::Progress{1.25, 29.6f, 40.0f, "2100.5kbits/s"});
    ui().ticks(2);
    EXPECT_EQ(text("job:1/stats"), "1.2x - 30 fps - 2100.5kbits/s");
    EXPECT_EQ(text("job:1/progress"), "0.400");
    EXPECT_EQ(colour("job:1/progress"), palette[ui::kSlotAccent]);
}

TEST_F(VideoJobListTest, CancelRemovesAWaitingJobAndStopsARunningOne) {
    start();
    add_job(1, "waiting.mp4").queued = true;
    Sender<VideoJobEvent> tx = make_running(add_job(2, "running.mp4"));
    // This copy refers to the same flag as the job, so it shows the request that the button makes.
    const zembops::CancelFlag flag = job(2)->running->cancel;
    ui().ticks(2);
    ASSERT_TRUE(click("job:1/button:Cancel"));
    EXPECT_EQ(job(1), nullptr);
    ui().ticks(1);
    ASSERT_TRUE(click("job:2/button:Cancel"));
    // Cancel on a running job raises the flag and leaves the job in place; the result appears once
    // the Finished event has been read.
    EXPECT_TRUE(flag->load());
    ASSERT_NE(job(2), nullptr);
    EXPECT_NE(maybe("job:2/progress"), nullptr);  // the bar stays until the run ends
    tx.send(video_event::Finished{video_outcome::Canceled{}});
    ui().ticks(2);
    EXPECT_EQ(text("job:2/result"), "Canceled.");
    EXPECT_EQ(colour("job:2/result"), palette[ui::kSlotDanger]);
    ASSERT_TRUE(click("job:2/button:Close"));
    EXPECT_TRUE(app().video_jobs.empty());
    ui().ticks(1);
    EXPECT_EQ(maybe("job:2/name"), nullptr);
}

TEST_F(VideoJobListTest, RemoveEndsARunningJobInTheSameFrameAndRestoreKeepsItRunning) {
    start();
    Sender<VideoJobEvent> tx1 = make_running(add_job(1, "a.mp4"));
    Sender<VideoJobEvent> tx2 = make_running(add_job(2, "b.mp4"));
    // Taken before the click, because the job and its RunningEncode are gone when the flag is
    // checked.
    const zembops::CancelFlag flag = job(1)->running->cancel;
    ui().ticks(2);
    ASSERT_TRUE(click("job:1/remove/icon_button:x"));
    EXPECT_TRUE(flag->load());
    // Remove does not wait for a Finished event as Cancel does: the flag is raised and the job
    // leaves the list at once.
    EXPECT_EQ(job(1), nullptr);

    ui().ticks(1);
    ASSERT_TRUE(click("job:2/restore/icon_button:chevron-up"));
    ASSERT_NE(job(2), nullptr);
    // Restore changes where the job is shown and nothing else, so the encode must still be there
    // with its flag unset.
    EXPECT_FALSE(job(2)->in_list);
    EXPECT_TRUE(job(2)->running.has_value());
    EXPECT_FALSE(job(2)->running->cancel->load());
    ui().ticks(1);
    EXPECT_EQ(maybe("job:2/name"), nullptr);
}

TEST_F(VideoJobListTest, ManyJobsScrollInsideTheCappedPanel) {
    start();
    for (std::uint64_t id = 1; id <= 5; ++id) add_job(id, "clip" + std::to_string(id) + ".mp4").queued = true;
    ui().ticks(2);
    // From the first to the fifth name there are four row steps. At the 62 that the height rule
    // adds per job this comes to 248, more than the capped 198.4.
    const ui::ProbeItem* first = item("job:1/name");
    const ui::ProbeItem* last = item("job:5/name");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    // The rows reach beyond the panel's height: the list scrolls.
    EXPECT_GT(last->rect.y - first->rect.y, 198.4f);
}

}  // namespace
}  // namespace tf
