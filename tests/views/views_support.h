#pragma once
// Helpers of the pane-view tests: a temporary folder tree, the user's folders in it
// (support/user_env.h), XDG_DATA_DIRS pointed at the fixture icon theme (tests/data/icons,
// read by the Linux shell icons), an App with both panes on folders of the tree, the UI
// driver drawing the pane area (and the sidebar), and a log of the row events of every
// frame.
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/app.h"
#include "shell/sidebar.h"
#include "support/env_vars.h"
#include "support/files.h"
#include "support/running_jobs.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "support/ui_driver.h"
#include "support/user_env.h"
#include "ui/fake_textures.h"
#include "ui/icons.h"
#include "ui/probe_click.h"
#include "ui/ui_probe.h"
#include "util/lang.h"
#include "util/path_utf8.h"
#include "views/view_area.h"

namespace tf::views_test {

inline std::filesystem::path fixture_share() { return tf::test::source_dir() / "tests/data/icons/share"; }

using test::ScopedEnvVars;
using tf::test::write_file;

struct FrameLog {
    int frame = 0;
    PaneFrameRecord left, right;
};

class ViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        temp_ = std::make_unique<test::TempDir>();
        root_ = temp_->path();
        user_ = std::make_unique<test::UserEnv>(root_);
        for (const char* d : {"cfg", "data", "tree"}) std::filesystem::create_directories(root_ / d);
        test::set_env_var("XDG_DATA_DIRS", path_utf8(fixture_share()));
        ui::probe_enable(true);
        ui::probe_reset();
        ui::icon_cache_clear(false);
        language_ = ui_language_flag.load();
        ui_language_flag = 1;
    }
    void TearDown() override {
        if (app_ && !test::end_running_jobs(app_->job_queue)) temp_->keep();
        app_.reset();
        ui::icon_cache_clear(false);
        ui::probe_enable(false);
        ui::probe_reset();
        ui_language_flag = language_;
        user_.reset();
        temp_.reset();
    }

    std::filesystem::path tree() const { return root_ / "tree"; }
    // tree()/rel, `rel` UTF-8 text with '/' between its names, written with the system's
    // separator (as the program writes the paths it makes).
    std::filesystem::path in_tree(std::string_view rel) const {
        return (tree() / path_from_utf8(rel)).make_preferred();
    }
    std::filesystem::path mkdir(std::string_view rel) {
        const auto p = in_tree(rel);
        std::filesystem::create_directories(p);
        return p;
    }
    std::filesystem::path file(std::string_view rel, std::string_view content = "x") {
        const auto p = in_tree(rel);
        std::filesystem::create_directories(p.parent_path());
        write_file(p, content);
        return p;
    }

    // An App with one tab per pane (not app_create: no window, no watcher, no About).
    App& make_app(const std::filesystem::path& left, const std::filesystem::path& right) {
        app_ = std::make_unique<App>();
        app_->panes[0] = new_pane(left, false);
        app_->panes[1] = new_pane(right, false);
        app_->active_side = PaneSide::Left;
        return *app_;
    }
    App& app() { return *app_; }
    Tab& left_tab() { return active_tab(app_->panes[0]); }
    Tab& right_tab() { return active_tab(app_->panes[1]); }

    // Draws the pane area over the whole display (and the sidebar first when asked); logs
    // the views' records of every frame.
    void draw_frame(ImVec2 size, bool with_sidebar) {
        ImVec2 min(0, 0);
        if (with_sidebar) min.x += sidebar_panel(*app_, ImVec2(0, 0), size);
        pane_area(*app_, min, size);
        log_.push_back(FrameLog{ImGui::GetFrameCount(), app_->pane_views.last[0], app_->pane_views.last[1]});
    }
    std::unique_ptr<test::UiDriver> driver(ImVec2 size = ImVec2(1200, 800), bool with_sidebar = false,
                                           Theme theme = Theme::Dark) {
        test::UiDriver::Options o;
        o.display_size = size;
        o.theme = theme;
        auto ui = std::make_unique<test::UiDriver>(o);
        ui->set_frame_body([this, size, with_sidebar] { draw_frame(size, with_sidebar); });
        return ui;
    }
    // The first logged frame whose left-pane events satisfy `pred`.
    const FrameLog* find_log(const std::function<bool(const RowEvents&)>& pred, PaneSide side = PaneSide::Left) const {
        for (const FrameLog& f : log_)
            if (pred(side == PaneSide::Left ? f.left.events : f.right.events)) return &f;
        return nullptr;
    }
    const ui::ProbeItem* item(std::string_view name) { return ui::test::probe_item(name); }
    const ui::ProbeItem* maybe(std::string_view name) { return ui::probe_last_frame().find(name); }
    std::vector<std::string> names_with_prefix(std::string_view prefix) {
        std::vector<std::string> out;
        for (const auto* it : ui::probe_last_frame().find_all_prefix(prefix)) out.push_back(it->name);
        return out;
    }
    // Texts of the rows of a pane's details table, in drawing order.
    std::vector<std::string> row_texts(std::string_view pane = "pane_left") {
        std::vector<std::string> out;
        const std::string prefix = "pane_area/" + std::string(pane) + "/details/row:";
        for (const auto& it : ui::probe_last_frame().items)
            if (it.name.starts_with(prefix) && it.name.find('/', prefix.size()) == std::string::npos)
                out.push_back(it.text.value_or(""));
        return out;
    }

    ScopedEnvVars env_{{"XDG_DATA_DIRS"}};
    std::unique_ptr<test::TempDir> temp_;
    std::unique_ptr<test::UserEnv> user_;
    std::filesystem::path root_;
    std::unique_ptr<App> app_;
    std::vector<FrameLog> log_;
    ui::test::FakeTextureFactory textures_;
    std::uint8_t language_ = 0;
};

}  // namespace tf::views_test
