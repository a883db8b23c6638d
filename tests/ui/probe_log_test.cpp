// The UI probe's file: one JSON line per frame into a file a test names, and a file that
// cannot be written told once, clearly, without stopping the frames (a FIFO without a
// reader, which must not block them, is in probe_log_linux_test.cpp).
#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "probe_log_fixture.h"
#include "support/files.h"
#include "ui/ui_probe.h"
#include "util/path_compare.h"

namespace tf::ui {
namespace {

namespace fs = std::filesystem;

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
    fs::create_directories(dir_.path() / "folder");
    // A missing folder is each system's error (Windows answers "path not found"); a folder is
    // told as such on both.
    constexpr bool kDrives = kLocalPathSyntax == PathSyntax::Drive;
    const ProbeFileCase cases[] = {
        {"in a missing folder", dir_.path() / "missing" / "probe.jsonl", kDrives ? "(os error 3)" : "(os error 2)"},
        {"a folder", dir_.path() / "folder", "(os error 21)"},
    };
    for (const ProbeFileCase& c : cases) expect_told_once(c);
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
