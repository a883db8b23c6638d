// The Windows program under Wine, started as a user starts it (support/wine_program.h): its
// first frame and window, its folders under drive-letter paths, F5 copying a file to the
// other pane, F8 moving one to the Recycle Bin (Wine's freedesktop trash) and Ctrl+Z
// bringing it back. What the program shows is read from its UI probe file; the files are
// checked on the Linux side.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/files.h"
#include "support/program_probe.h"
#include "support/temp_dir.h"
#include "support/wine_program.h"

namespace tf::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// Bytes of every value, in a file larger than one copy buffer.
std::string binary_content() {
    std::string s;
    for (int i = 0; i < 3 * 1024 * 1024 + 17; ++i) s.push_back(static_cast<char>((i * 131 + i / 977) & 0xFF));
    return s;
}

class WineProgramFiles : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* d : {"left/sub", "right"}) fs::create_directories(tmp / d);
        write_file(tmp / "left/alpha.txt", "alpha\r\n");
        write_file(tmp / "left/data.bin", binary_content());
        write_file(tmp / "right/r.txt", "r");
        wine.write_config(tmp / "left", tmp / "right");
    }
    // Starts the program and waits for both panes' rows.
    void start_listed() {
        ASSERT_TRUE(wine.start()) << wine.failure();
        ASSERT_TRUE(wine.wait_frame([](const json& f) {
            return probe_pane_rows(f, "pane_left").size() == 4 && probe_pane_rows(f, "pane_right").size() == 2;
        })) << wine.failure();
    }
    void cursor_to(const std::string& row) {
        ASSERT_TRUE(wine.cursor_to("pane_left", row)) << row << "\n" << wine.failure();
    }
    void close_cleanly() { EXPECT_EQ(wine.close(), 0) << wine.failure(); }

    TempDir tmp;
    WineProgram wine{tmp.path()};
};

TEST_F(WineProgramFiles, TheFirstFrameComesInAWindowNamedTarnwickFiler) {
    ASSERT_TRUE(wine.start()) << wine.failure();
    // start() found the window by its name, exactly.
    EXPECT_FALSE(wine.window().empty());
    json f;
    ASSERT_TRUE(wine.wait_frame([](const json& fr) { return fr.contains("frame") && fr["items"].size() > 10; }, &f))
        << wine.failure();
    EXPECT_TRUE(frame_has_prefix(f, "pane_area/pane_left/")) << wine.failure();
    EXPECT_TRUE(frame_has_prefix(f, "pane_area/pane_right/")) << wine.failure();
    close_cleanly();
    // Closed by the user, the program wrote its configuration back, paths as Windows shows them.
    const json cfg = json::parse(read_file(wine.config_file()), nullptr, false);
    ASSERT_TRUE(cfg.is_object()) << read_file(wine.config_file());
    EXPECT_EQ(cfg["left_path"], wine_path(tmp / "left"));
}

TEST_F(WineProgramFiles, FoldersAreListedUnderTheirDriveLetterPaths) {
    start_listed();
    const json f = wine.last_frame();
    const std::string left = wine_path(tmp / "left");
    ASSERT_TRUE(left.starts_with("Z:\\")) << left;
    EXPECT_EQ(frame_text(f, "path_bar/text_field:path_left"), left) << wine.failure();
    EXPECT_EQ(frame_text(f, "path_bar/text_field:path_right"), wine_path(tmp / "right")) << wine.failure();
    EXPECT_EQ(probe_pane_rows(f, "pane_left"), (std::vector<std::string>{"..", "sub", "alpha.txt", "data.bin"}));
    EXPECT_EQ(probe_pane_rows(f, "pane_right"), (std::vector<std::string>{"..", "r.txt"}));
    EXPECT_EQ(frame_text(f, "pane_left/details/row:data.bin/size"), "3.00 MB") << wine.failure();

    // Entering the subfolder shows its path with a backslash and its empty listing.
    cursor_to("sub");
    wine.key("Return");
    ASSERT_TRUE(wine.wait_frame([&](const json& fr) {
        return frame_text(fr, "path_bar/text_field:path_left") == left + "\\sub";
    })) << wine.failure();
    close_cleanly();
}

TEST_F(WineProgramFiles, F5CopiesAFileToTheOtherPaneByteExact) {
    start_listed();
    cursor_to("data.bin");
    wine.key("F5");
    ASSERT_TRUE(wine.wait_frame([](const json& f) {
        const auto rows = probe_pane_rows(f, "pane_right");
        return std::find(rows.begin(), rows.end(), "data.bin") != rows.end();
    })) << wine.failure();
    ASSERT_TRUE(wine.wait_job_done()) << wine.failure();
    EXPECT_EQ(read_file(tmp / "right/data.bin"), binary_content());
    EXPECT_EQ(read_file(tmp / "left/data.bin"), binary_content());
    // Nothing else appeared beside it (no temporary left behind).
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(tmp / "right")) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"data.bin", "r.txt"}));
    close_cleanly();
}

TEST_F(WineProgramFiles, F8MovesAFileToTheRecycleBinAndCtrlZBringsItBack) {
    start_listed();
    cursor_to("alpha.txt");
    wine.key("F8");
    const json confirm = wine.wait_item("modal/button:Recycle bin");
    ASSERT_TRUE(confirm.is_object()) << wine.failure();
    EXPECT_EQ(frame_text(wine.last_frame(), "modal/delete_list/path"), wine_path(tmp / "left/alpha.txt"));
    wine.click(confirm);
    ASSERT_TRUE(wine.wait_frame([](const json& f) {
        const auto rows = probe_pane_rows(f, "pane_left");
        return std::find(rows.begin(), rows.end(), "alpha.txt") == rows.end();
    })) << wine.failure();
    ASSERT_TRUE(wine.wait_job_done(1)) << wine.failure();

    // It lies in the trash, with its content and its origin.
    EXPECT_FALSE(fs::exists(tmp / "left/alpha.txt"));
    EXPECT_EQ(read_file(wine.trash() / "files/alpha.txt"), "alpha\r\n");
    const std::string info = read_file(wine.trash() / "info/alpha.txt.trashinfo");
    EXPECT_NE(info.find("Path=" + (tmp / "left/alpha.txt").string()), std::string::npos) << info;

    wine.key("ctrl+z");
    ASSERT_TRUE(wine.wait_job_done(2)) << wine.failure();
    ASSERT_TRUE(wine.wait_frame([](const json& f) {
        const auto rows = probe_pane_rows(f, "pane_left");
        return std::find(rows.begin(), rows.end(), "alpha.txt") != rows.end();
    })) << wine.failure();
    EXPECT_EQ(read_file(tmp / "left/alpha.txt"), "alpha\r\n");
    EXPECT_FALSE(fs::exists(wine.trash() / "files/alpha.txt"));
    EXPECT_FALSE(fs::exists(wine.trash() / "info/alpha.txt.trashinfo"));
    close_cleanly();
}

}  // namespace
}  // namespace tf::test
