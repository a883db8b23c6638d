#pragma once
// The UI probe's file cases: a driver whose frames record one item, the probe reset around
// each case.
#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/temp_dir.h"
#include "support/ui_driver.h"
#include "ui/ui_probe.h"
#include "util/path_utf8.h"

namespace tf::ui {

struct ProbeFileCase {
    const char* what;
    std::filesystem::path path;
    const char* error;  // in the error's text
};

class ProbeLog : public ::testing::Test {
protected:
    void SetUp() override {
        probe_reset();
        ui_.set_frame_body([] {
            ImGui::Begin("probe_log_test");
            probe_add("box", ImVec2(10, 10), ImVec2(30, 20));
            ImGui::End();
        });
    }
    void TearDown() override {
        probe_log_to({});
        probe_reset();
    }
    std::vector<std::string> lines(const std::filesystem::path& p) {
        std::vector<std::string> out;
        std::istringstream in(test::read_file(p));
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    // `c.path` is named, cannot be written: the error is told once on standard error and
    // the frames are still recorded.
    void expect_told_once(const ProbeFileCase& c) {
        SCOPED_TRACE(c.what);
        probe_log_to(c.path);
        ::testing::internal::CaptureStderr();
        ui_.ticks(3);
        const std::string said = ::testing::internal::GetCapturedStderr();
        const auto error = probe_log_error();
        ASSERT_TRUE(error);
        EXPECT_NE(error->text.find(c.error), std::string::npos) << error->text;
        EXPECT_EQ(said, "UI probe: " + path_display(c.path) + ": " + error->text + "\n");
        // Recording goes on: the frames are still there for the program's own checks.
        EXPECT_NE(probe_last_frame().find("box"), nullptr);
    }
    test::TempDir dir_;
    test::UiDriver ui_;
};

}  // namespace tf::ui
