// The job panels drawn through OpenGL under a private X server, with real copy jobs: one
// finished, one asking about an existing file, one waiting for the disk. The screenshots
// are kept as test artefacts (build/tests/jobs_*.png) and checked against the probe.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "app/app.h"
#include "app/config_read.h"
#include "app/job_dispatch.h"
#include "app/window_state.h"
#include "pane/listing.h"
#include "shell/job_panels.h"
#include "support/gl_screenshot.h"
#include "support/poll_until.h"
#include "support/process.h"
#include "support/ui_driver.h"
#include "support/xvfb.h"
#include "ui/icons.h"
#include "ui/item.h"
#include "util/lang.h"
#include "views/view_area.h"
#include "zembops/scheduler.h"

namespace tf::jobs_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using tf::test::read_file;
using tf::test::write_file;

// Stands alone (not on the interaction fixture, whose helpers clash with the X server's).
class JobsScreenshot : public ::testing::Test {
protected:
    // Sets the language flag to 1 because the test looks up the button by its English label,
    // "button:Replace". The probe is switched on and reset here, so the frames rendered later can
    // be searched by item name.
    void SetUp() override {
        ui_language_flag = 1;
        fs::create_directories(left_);
        fs::create_directories(right_);
        app.config = app_config_default();
        app.panes[0] = new_pane(left_, false);
        app.panes[1] = new_pane(right_, false);
        app.folder_refresh.watch_state = std::make_shared<DirWatchState>();
        set_main_window_hidden(false);
        ui::probe_enable(true);
        ui::probe_reset();
    }
    // Runs before the fixture's members are destroyed, and also after a failed ASSERT. An unset
    // DISPLAY is put back as unset, not as an empty string.
    void TearDown() override {
        ui::probe_enable(false);
        if (display_) ::setenv("DISPLAY", display_->c_str(), 1);
        else ::unsetenv("DISPLAY");
    }
    std::vector<zembops::Job>& jobs() { return app.job_queue.jobs; }
    // Puts the left pane's cursor on the named file and leaves nothing selected, so the copy
    // started next concerns that one entry. The listing is reloaded first because the files were
    // written after the pane was made. A name that isn't listed leaves the cursor where the reload
    // put it.
    void point_at(std::string_view name) {
        app.active_side = PaneSide::Left;
        Tab& t = active_tab(app.panes[0]);
        tab_reload_listing(t, false);
        t.selection.clear();
        for (std::size_t i = 0; i < t.entries.size(); ++i)
            if (t.entries[i].name == name) t.cursor = i;
    }
    // Runs the logic step until `done` (bounded).
    bool step_until(const std::function<bool()>& done) {
        // The predicate is checked after a logic frame, never before the first one. A false return
        // means the polling gave up, so callers assert on the result.
        return test::poll_until([&] {
            driver_.tick([&] { app_logic_frame(app); });
            return done();
        });
    }
    test::Screenshot render(Theme theme, const char* artefact, const test::GlWindow& window) {
        test::ScreenshotOptions o;
        o.theme = theme;
        o.artefact = artefact;
        // Both icon caches are emptied before each render shuts down, so the second render on the
        // same window starts without icons from the first.
        o.before_shutdown = [&] {
            ui::icon_cache_clear(true);
            app.icon_cache = IconCache{};
        };
        return test::render_screenshot(
            window,
            [&] {
                // The job panel goes first; the panes then get the bounds that region holds after
                // that call.
                PanelRegion region = viewport_region();
                jobs_edge_panel(app, region);
                pane_area(app, ui::to_vec(region.min), ui::to_vec(region.max));
            },
            o);
    }

    test::TempDir tmp_;
    fs::path left_ = fs::path(tmp_.path()) / "left";
    fs::path right_ = fs::path(tmp_.path()) / "right";
    // Members are initialised in declaration order, so this reads DISPLAY before xvfb_ is
    // constructed. The null check matters because a std::string can't be built from a null
    // pointer.
    std::optional<std::string> display_ =
        std::getenv("DISPLAY") ? std::optional<std::string>(std::getenv("DISPLAY")) : std::nullopt;
    App app;
    test::UiDriver driver_;
    ManualClock clock_;
    test::Xvfb xvfb_{1440, 880};
};

TEST_F(JobsScreenshot, BothPanelsWithRealJobs) {
    // Only a.txt exists on both sides, and with different contents, so only its copy has a
    // question to ask.
    write_file(left_ / "a.txt", "new");
    write_file(left_ / "b.txt", "bee");
    write_file(left_ / "c.txt", "sea");
    write_file(right_ / "a.txt", "old");
    // The order decides the three states: b.txt copies freely and finishes, a.txt stops at its
    // question, and c.txt queues behind it.
    for (const char* name : {"b.txt", "a.txt", "c.txt"}) {
        point_at(name);
        start_copy_move(app, false);
    }
    ASSERT_EQ(jobs().size(), 3u);
    ASSERT_TRUE(step_until([&] { return jobs()[0].finished && jobs()[1].pending_conflict.has_value(); }));
    // The third job shows the first disk key of the second as what it waits for: an open question
    // keeps the disk occupied.
    EXPECT_EQ(jobs()[2].waiting_text, jobs()[1].disk_keys.front());

    const test::GlWindow window(xvfb_.display(), 1440, 880);
    ASSERT_NE(window.get(), nullptr) << "no OpenGL 3.3 window under Xvfb";
    for (const bool queue : {false, true}) {
        SCOPED_TRACE(queue ? "queue panel" : "progress panel");
        app.queue_panel_visible = queue;
        const Theme theme = queue ? Theme::Light : Theme::Dark;
        const test::Screenshot shot = render(theme, queue ? "jobs_queue_light.png" : "jobs_progress_dark.png", window);
        ASSERT_GT(shot.width, 0);
        const ui::ProbeFrame& f = ui::probe_last_frame();
        const std::string panel = queue ? "queue_panel" : "progress_panel";
        const ui::ProbeItem* p = f.find("panel:" + panel);
        ASSERT_NE(p, nullptr);
        // The panel is filled with slot 1 of the theme, at its bottom-right corner.
        const ui::Rgba fill = ui::theme_palette(theme == Theme::Dark)[ui::kSlotPanelBg];
        // The rect holds x, y, width and height. A panel at (0, 700) sized 1440 by 180 would be
        // sampled at (1436, 876), four pixels in from both edges.
        const auto px = shot.at(p->rect.x + p->rect.z - 4, p->rect.y + p->rect.w - 4);
        EXPECT_NEAR(px[0], fill.r, 3);
        EXPECT_NEAR(px[1], fill.g, 3);
        EXPECT_NEAR(px[2], fill.b, 3);
        const std::array<int, 3> bg{fill.r, fill.g, fill.b};
        // Names use job ids, which start at 1, while jobs() is indexed from 0: job:2 is jobs()[1],
        // the one with the question.
        for (const std::string& name :
             {panel + "/job:1/title", panel + "/job:2/question", panel + "/job:2/button:Replace"}) {
            const ui::ProbeItem* it = f.find(name);
            ASSERT_NE(it, nullptr) << name;
            // A probe entry shows only that the item was laid out; the ink measured against the
            // panel fill checks that it reached the picture.
            EXPECT_GT(shot.ink(*it, bg), 10) << name;
        }
    }
    // The question is still open: answer it so that the worker ends.
    zembops::answer_conflict(jobs(), 2, zembops::ctl::Skip{});
    // Skipping ends the second job and frees the disk, so the third can run. The old a.txt must
    // survive, and c.txt must arrive.
    ASSERT_TRUE(step_until([&] { return jobs()[1].finished && jobs()[2].finished; }));
    EXPECT_EQ(read_file(right_ / "a.txt"), "old");
    EXPECT_EQ(read_file(right_ / "c.txt"), "sea");
}

}  // namespace
}  // namespace tf::jobs_test
