#pragma once
// Helpers of the dialog-body tests: the body drawn every frame in a centred window the
// way the modal-dialog step frames it (no title bar, fitted to its content unless asked
// otherwise), with a cleared close flag and an empty action slot per frame; the host stops
// drawing once the body asked to close, as the slot does.
#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/dialog_action.h"
#include "support/ui_driver.h"
#include "ui/fake_textures.h"
#include "ui/icons.h"
#include "ui/palette.h"
#include "ui/probe_click.h"
#include "ui/style.h"
#include "ui/ui_probe.h"
#include "util/lang.h"

namespace tf::dialogs_test {

using Body = std::function<void(bool& close, std::optional<DialogAction>& result)>;

struct DialogHost {
    std::string title = "dialog";
    Body body;
    bool resizable = false;
    ImVec2 size{0, 0};  // resizable windows: the starting size

    bool open = true;
    std::vector<DialogAction> results;  // every action handed over, in frame order
    int frames_drawn = 0;

    void frame() {
        if (!open) return;
        bool close = false;
        std::optional<DialogAction> result;
        const ImGuiIO& io = ImGui::GetIO();
        ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                                ImVec2(0.5f, 0.5f));
        ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoSavedSettings;
        if (resizable) ImGui::SetNextWindowSize(size, ImGuiCond_FirstUseEver);
        else flags |= ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoResize;
        ImGui::Begin(title.c_str(), nullptr, flags);
        body(close, result);
        ImGui::End();
        ++frames_drawn;
        if (close) open = false;
        if (result) results.push_back(std::move(*result));
    }
};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::probe_enable(true);
        ui::probe_reset();
        ui::icon_cache_clear(false);
        language_ = ui_language_flag.load();
        ui_language_flag = 1;
    }
    void TearDown() override {
        ui_language_flag = language_;
        ui::icon_cache_clear(false);
        ui::probe_enable(false);
        ui::probe_reset();
    }

    // A driver drawing the host every frame, settled so that the window has its size.
    std::unique_ptr<test::UiDriver> start(DialogHost& host, Theme theme = Theme::Dark) {
        test::UiDriver::Options o;
        o.theme = theme;
        auto ui = std::make_unique<test::UiDriver>(o);
        ui->set_frame_body([&host] { host.frame(); });
        ui->ticks(3);
        return ui;
    }
    static const ui::ProbeItem* item(std::string_view name) { return ui::test::probe_item(name); }
    static const ui::ProbeItem* maybe(std::string_view name) { return ui::probe_last_frame().find(name); }
    static std::string text_of(std::string_view name) {
        const ui::ProbeItem* it = item(name);
        return it != nullptr && it->text ? *it->text : std::string("<none>");
    }
    static bool click(test::UiDriver& ui, std::string_view name) { return ui::test::probe_click(ui, name); }

    ui::test::FakeTextureFactory textures;
    std::uint8_t language_ = 0;
};

}  // namespace tf::dialogs_test
