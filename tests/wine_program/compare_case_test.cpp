// The Windows program under Wine comparing a left `Readme.TXT` with a right `readme.txt`:
// one file there, so one row, whose copy to the right is counted as a replacement and
// replaces the right file's content under its own name, nothing copied back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/program_probe.h"
#include "support/temp_dir.h"
#include "support/wine_program.h"

namespace tf::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(WineProgramCompare, NamesDifferingInCaseAreOneRowAndItsCopyReplacesTheOtherFile) {
    TempDir tmp;
    fs::create_directories(tmp / "left");
    fs::create_directories(tmp / "right");
    write_file(tmp / "left/Readme.TXT", "new text, longer");
    write_file(tmp / "right/readme.txt", "old");
    WineProgram wine{tmp.path()};
    wine.write_config(tmp / "left", tmp / "right");
    ASSERT_TRUE(wine.start()) << wine.failure();
    ASSERT_TRUE(wine.wait_frame([](const json& f) {
        return probe_pane_rows(f, "pane_left").size() == 2 && probe_pane_rows(f, "pane_right").size() == 2;
    })) << wine.failure();
    wine.key("ctrl+shift+s");
    ASSERT_TRUE(wine.wait_item("compare_window/table/row:0/status").is_object()) << wine.failure();
    const json f = wine.last_frame();
    EXPECT_EQ(frame_text(f, "compare_window/table/row:0/path"), "Readme.TXT") << wine.failure();
    EXPECT_EQ(frame_text(f, "compare_window/table/row:0/status"), "different") << wine.failure();
    EXPECT_FALSE(frame_text(f, "compare_window/table/row:1/path").has_value()) << wine.failure();

    wine.click(wine.wait_item("compare_window/table/row:0/action:to_right"));
    wine.click(wine.wait_item("compare_window/button:Apply"));
    ASSERT_TRUE(wine.wait_item("compare_window/band:apply/text").is_object()) << wine.failure();
    EXPECT_EQ(frame_text(wine.last_frame(), "compare_window/band:apply/text"), "Copy 1 file(s), replacing 1?");
    wine.click(wine.wait_item("compare_window/band:apply/button:Apply"));
    // After the copy the rescan finds the two identical.
    ASSERT_TRUE(wine.wait_frame([](const json& fr) {
        return frame_text(fr, "compare_window/table/row:0/status") == "identical" ||
               !frame_text(fr, "compare_window/table/row:0/status").has_value();
    })) << wine.failure();
    EXPECT_EQ(read_file(tmp / "right/readme.txt"), "new text, longer");
    EXPECT_EQ(read_file(tmp / "left/Readme.TXT"), "new text, longer");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(tmp / "right")) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"readme.txt"});
    EXPECT_EQ(wine.close(), 0) << wine.failure();
}

}  // namespace
}  // namespace tf::test
