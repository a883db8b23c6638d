// The UI probe's file: one JSON line per frame into a file a test names, and a file that
// cannot be written told once, clearly, without stopping the frames or blocking on a FIFO.
#include <gtest/gtest.h>
#include <imgui.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/files.h"
#include "support/temp_dir.h"
#include "support/ui_driver.h"
#include "ui/ui_probe.h"

namespace tf::ui {
namespace {

namespace fs = std::filesystem;
using tf::test::UiDriver;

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
    std::vector<std::string> lines(const fs::path& p) {
        std::vector<std::string> out;
        std::istringstream in(test::read_file(p));
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    test::TempDir dir_;
    UiDriver ui_;
};

TEST_F(ProbeLog, EveryFrameIsOneJsonLineInAFileEmptiedFirst) {
    const fs::path file = dir_.path() / "probe.jsonl";
    test::write_file(file, "an older run\n");
    probe_log_to(file);
    ui_.ticks(3);
    EXPECT_FALSE(probe_log_error());
    const std::vector<std::string> got = lines(file);
    ASSERT_EQ(got.size(), 3u);
    int previous = -1;
    for (const std::string& l : got) {
        const auto frame = nlohmann::json::parse(l);
        EXPECT_GT(frame["frame"].get<int>(), previous);
        previous = frame["frame"].get<int>();
        ASSERT_EQ(frame["items"].size(), 1u) << l;
        EXPECT_EQ(frame["items"][0]["name"], "box") << l;
    }
    // Another file named: the first keeps its lines, the second gets the next frames.
    const fs::path second = dir_.path() / "second.jsonl";
    probe_log_to(second);
    ui_.ticks(2);
    EXPECT_EQ(lines(file).size(), 3u);
    EXPECT_EQ(lines(second).size(), 2u);
}

TEST_F(ProbeLog, AFileThatCannotBeWrittenIsToldOnceAndTheFramesGoOn) {
    const fs::path fifo = dir_.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(dir_.path() / "folder");
    struct Case {
        const char* what;
        fs::path path;
        const char* error;  // in the error's text
    };
    const Case cases[] = {
        {"in a missing folder", dir_.path() / "missing" / "probe.jsonl", "(os error 2)"},
        {"a folder", dir_.path() / "folder", "(os error 21)"},
        {"a FIFO without a reader", fifo, "(os error 6)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        probe_log_to(c.path);
        ::testing::internal::CaptureStderr();
        ui_.ticks(3);
        const std::string said = ::testing::internal::GetCapturedStderr();
        const auto error = probe_log_error();
        ASSERT_TRUE(error);
        EXPECT_NE(error->text.find(c.error), std::string::npos) << error->text;
        EXPECT_EQ(said, "UI probe: " + c.path.string() + ": " + error->text + "\n");
        // Recording goes on: the frames are still there for the program's own checks.
        EXPECT_NE(probe_last_frame().find("box"), nullptr);
    }
    EXPECT_FALSE(fs::exists(dir_.path() / "missing"));
    EXPECT_TRUE(fs::is_directory(dir_.path() / "folder"));
    EXPECT_TRUE(fs::is_empty(dir_.path() / "folder"));
    // Naming a good file again forgets the error.
    probe_log_to(dir_.path() / "good.jsonl");
    EXPECT_FALSE(probe_log_error());
    ui_.ticks(1);
    EXPECT_FALSE(probe_log_error());
    EXPECT_EQ(lines(dir_.path() / "good.jsonl").size(), 1u);
}

}  // namespace
}  // namespace tf::ui
