#pragma once
// Fixture of the shell tests: the user's folders in a temporary folder (support/user_env.h),
// a left and a right folder, the App built by app_create (About off unless a test asks for
// it), and the UI driver running the logic and UI steps every frame with the probe
// recording.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/config_read.h"
#include "app/config_write.h"
#include "app/drive_list.h"
#include "gui/toolkit_start.h"
#include "support/files.h"
#include "support/listing_wait.h"
#include "support/poll_until.h"
#include "support/running_jobs.h"
#include "support/temp_dir.h"
#include "support/ui_driver.h"
#include "support/user_env.h"
#include "ui/probe_click.h"
#include "ui/ui_probe.h"
#include "util/lang.h"
#include "util/path_utf8.h"

namespace tf::shell_test {

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        temp_ = std::make_unique<test::TempDir>();
        root_ = temp_->path();
        user_ = std::make_unique<test::UserEnv>(root_);
        language_ = ui_language_flag.load();
        ui_language_flag = 1;
        left_ = root_ / "left";
        right_ = root_ / "right";
        std::filesystem::create_directories(left_);
        std::filesystem::create_directories(right_);
        set_drive_list_source([this] { return drives_; });
        ui::probe_enable(true);
        ui::probe_reset();
    }
    void TearDown() override {
        if (app_ && !test::end_running_jobs(app_->job_queue)) temp_->keep();
        app_.reset();
        ui_.reset();
        ui::probe_enable(false);
        ui::probe_reset();
        set_drive_list_source({});
        ui_language_flag = language_;
        user_.reset();
        temp_.reset();
    }

    AppConfig config() const {
        AppConfig c = app_config_default();
        force_session_slots(c);
        c.left_path = path_utf8(left_);
        c.right_path = path_utf8(right_);
        c.lang = Lang::En;
        c.hide_about_on_startup = true;
        return c;
    }

    // The driver first (apply_style needs a GUI context), then the App.
    App& start(const AppConfig& c, test::UiDriver::Options o = {}) {
        if (!ui_) ui_ = std::make_unique<test::UiDriver>(o);
        app_ = app_create(c, false, std::nullopt);
        // The start lists on workers; the tests look at the rows from the first frames.
        EXPECT_TRUE(test::pump_until_installed(app_->panes));
        toolkit_start(*app_);
        ui_->set_frame_body([this] {
            app_logic_frame(*app_);
            app_ui_frame(*app_);
        });
        ui_->ticks(2);
        return *app_;
    }
    App& start() { return start(config()); }
    // A new driver and App, both in `theme`.
    App& restart_in_theme(Theme theme) {
        app_.reset();
        ui_.reset();
        AppConfig c = config();
        c.theme = theme;
        test::UiDriver::Options o;
        o.theme = theme;
        return start(c, o);
    }

    test::UiDriver& ui() { return *ui_; }
    App& app() { return *app_; }
    std::filesystem::path config_dir() const { return user_->config_dir(); }
    std::filesystem::path config_file() const { return config_dir() / "config.json"; }
    std::string config_text() const { return test::read_file(config_file()); }
    AppConfig saved_config() const { return load_config().config; }

    const ui::ProbeItem* item(std::string_view name) { return ui::test::probe_item(name); }
    const ui::ProbeItem* maybe(std::string_view name) { return ui::probe_last_frame().find(name); }
    bool click(std::string_view name) { return ui::test::probe_click(*ui_, name); }
    // Frames of the whole program until `done` holds (false when it never did).
    bool frames_until(const std::function<bool()>& done) {
        return test::poll_until([&] {
            ui_->tick();
            return done();
        });
    }
    // Whether the last frame drew the row of that name in the left pane's details.
    bool shows_row(std::string_view name) {
        return maybe("pane_area/pane_left/details/row:" + std::string(name)) != nullptr;
    }

    std::unique_ptr<test::TempDir> temp_;
    std::unique_ptr<test::UserEnv> user_;
    std::filesystem::path root_;
    std::filesystem::path left_, right_;
    std::vector<Drive> drives_;
    std::unique_ptr<test::UiDriver> ui_;
    std::unique_ptr<App> app_;
    std::uint8_t language_ = 0;
};

}  // namespace tf::shell_test
