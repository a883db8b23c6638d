#pragma once
// The App-level fixture of the job tests: both panes on local folders of a temporary
// tree, a headless GUI context (the logic step asks it for frames, the panels draw in it),
// the manual clock, helpers that make archive and remote tabs on either side, and bounded
// loops that run the logic step until the jobs reach a state.
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "app/app.h"
#include "app/job_dispatch.h"
#include "app/window_state.h"
#include "interactions_support.h"
#include "shell/job_panels.h"
#include "ui/fake_textures.h"
#include "ui/icons.h"
#include "ui/probe_click.h"
#include "ui/ui_probe.h"
#include "ui_driver.h"
#include "zembops/scheduler.h"

namespace tf::jobs_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using tf::test::write_file;

class JobsTest : public itest::InteractionTest {
protected:
    void SetUp() override {
        InteractionTest::SetUp();
        app.folder_refresh.watch_state = std::make_shared<DirWatchState>();
        set_main_window_hidden(false);
        ui::probe_enable(true);
        ui::probe_reset();
        ui::icon_cache_clear(false);
    }
    void TearDown() override {
        ui::probe_enable(false);
        ui::icon_cache_clear(false);
        InteractionTest::TearDown();
    }

    Tab& tab(PaneSide side) { return active_tab(app.pane(side)); }
    std::vector<zembops::Job>& jobs() { return app.job_queue.jobs; }

    // The cursor of the side's tab on the entry named `name`, nothing selected, and that
    // side active.
    void point_at(PaneSide side, std::string_view name) {
        app.active_side = side;
        Tab& t = tab(side);
        tab_reload_listing(t, false);
        t.selection.clear();
        t.cursor = row_of(t, name);
    }
    void make_archive_tab(PaneSide side, const fs::path& archive) {
        ASSERT_TRUE(enter_archive(app, side, archive));
        ASSERT_TRUE(test::wait_archive_work(app));
        ASSERT_TRUE(tab(side).archive.has_value());
    }

    // Runs the logic step (with a UI frame for its repaint requests) until `done`; false
    // when it never came within a minute (so a fault fails the test instead of hanging it).
    bool step_until(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < limit) {
            ui.tick([&] { app_logic_frame(app); });
            if (done()) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }
    bool all_jobs_ended() {
        return step_until([&] {
            for (const auto& j : jobs())
                if (!j.finished) return false;
            return true;
        });
    }
    // One frame of the whole UI step's job part: the logic step, then the job panel cut
    // from the viewport with its actions applied.
    void panel_frame() {
        app_logic_frame(app);
        PanelRegion region = viewport_region();
        jobs_edge_panel(app, region);
    }
    // Ticks with the job panel until `done`.
    bool panel_until(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < limit) {
            ui.tick([&] { panel_frame(); });
            if (done()) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }
    const ui::ProbeItem* item(std::string_view name) { return ui::probe_last_frame().find(name); }

    ui::test::FakeTextureFactory textures;  // icons without OpenGL
    test::UiDriver ui;
    ManualClock clock;
};

}  // namespace tf::jobs_test
