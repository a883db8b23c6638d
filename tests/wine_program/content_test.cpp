// The Windows program under Wine on what files hold: a zip and a 7z archive entered (their
// members listed) and left, the 7z extracted beside itself from its entry menu; a picture
// in the large-icons view drawn as its thumbnail (the window's pixels grabbed from the X
// server); a video's size read by the Windows ffprobe for the compression window.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/archive_make.h"
#include "support/files.h"
#include "support/image_fixtures.h"
#include "support/process.h"
#include "support/program_probe.h"
#include "support/temp_dir.h"
#include "support/wine_program.h"

namespace tf::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// The row of a pane showing `name`, from the last frame that has it.
json wait_row(const WineProgram& wine, const std::string& pane, const std::string& name) {
    return wine.wait_item([&](const json& it) {
        const std::string n = it["name"];
        return n == "pane_area/" + pane + "/details/row:" + name;
    });
}

class WineProgramContent : public ::testing::Test {
protected:
    TempDir tmp;
    WineProgram wine{tmp.path()};
};

TEST_F(WineProgramContent, AZipAndA7zAreBrowsedAndThe7zIsExtracted) {
    const fs::path left = tmp / "left", right = tmp / "right";
    fs::create_directories(left);
    fs::create_directories(right);
    make_zip(left / "pack.zip", {{"docs/", ""}, {"docs/readme.txt", "read me\n"}, {"top.txt", "top"}});
    fs::create_directories(tmp / "tree/inner");
    write_file(tmp / "tree/seven.txt", "seven\n");
    write_file(tmp / "tree/inner/deep.bin", std::string("\0\1\2\3 deep", 10));
    make_7z(right / "pack7.7z", tmp / "tree");
    wine.write_config(left, right);
    ASSERT_TRUE(wine.start()) << wine.failure();
    ASSERT_TRUE(wine.wait_frame([](const json& f) {
        return probe_pane_has_row(f, "pane_left", "pack.zip") && probe_pane_has_row(f, "pane_right", "pack7.7z");
    })) << wine.failure();

    // Enter on a row of `pane` and the rows it then lists.
    const auto open_row = [&](const std::string& pane, const std::string& row, const std::vector<std::string>& rows) {
        ASSERT_TRUE(wine.cursor_to(pane, row)) << row << "\n" << wine.failure();
        wine.key("Return");
        ASSERT_TRUE(wine.wait_frame([&](const json& f) { return probe_pane_rows(f, pane) == rows; })) << row << "\n"
                                                                                                      << wine.failure();
    };
    // Enter on the zip lists its root: the folder and the file.
    open_row("pane_left", "pack.zip", {"..", "docs", "top.txt"});
    // The path bar names the archive as a drive of its own.
    EXPECT_EQ(frame_text(wine.last_frame(), "path_bar/text_field:path_left"), "pack.zip:\\") << wine.failure();

    // The 7z in the other pane, and its inner folder.
    wine.key("Tab");
    open_row("pane_right", "pack7.7z", {"..", "inner", "seven.txt"});
    open_row("pane_right", "inner", {"..", "deep.bin"});

    // Backspace twice: out of the inner folder, then out of the archive, to its folder.
    wine.key("BackSpace");
    ASSERT_TRUE(wine.wait_frame([](const json& f) { return probe_pane_has_row(f, "pane_right", "seven.txt"); }))
        << wine.failure();
    wine.key("BackSpace");
    ASSERT_TRUE(wine.wait_frame([&](const json& f) {
        return frame_text(f, "path_bar/text_field:path_right") == wine_path(right) &&
               probe_pane_has_row(f, "pane_right", "pack7.7z");
    })) << wine.failure();

    // Extract here, from the archive's entry menu: a folder named after it beside it.
    const json row = wait_row(wine, "pane_right", "pack7.7z");
    ASSERT_TRUE(row.is_object()) << wine.failure();
    wine.click(row, 3, 24);
    const json extract = wine.wait_item("menu_item:Extract here");
    ASSERT_TRUE(extract.is_object()) << wine.failure();
    wine.click(extract);
    ASSERT_TRUE(wine.wait_frame([](const json& f) { return probe_pane_has_row(f, "pane_right", "pack7"); }))
        << wine.failure();
    ASSERT_TRUE(wine.wait_job_done()) << wine.failure();
    EXPECT_EQ(read_file(right / "pack7/seven.txt"), "seven\n");
    EXPECT_EQ(read_file(right / "pack7/inner/deep.bin"), std::string("\0\1\2\3 deep", 10));
    EXPECT_EQ(read_file(left / "pack.zip").size(), fs::file_size(left / "pack.zip")) << "the archive is kept";
    EXPECT_EQ(wine.close(), 0) << wine.failure();
}

TEST_F(WineProgramContent, APictureInTheIconViewIsDrawnAsItsThumbnail) {
    const fs::path pics = tmp / "pics";
    fs::create_directories(pics);
    // A colour no icon of the theme has.
    write_file(pics / "photo.png", png_bytes(Pixels::solid(96, 64, 230, 40, 190)));
    write_file(pics / "notes.txt", "hello");
    wine.write_config(pics, pics, {{"view_mode", "LargeIcons"}});
    ASSERT_TRUE(wine.start()) << wine.failure();
    const json thumb = wine.wait_item("pane_area/pane_left/grid/cell:photo.png/thumbnail");
    ASSERT_TRUE(thumb.is_object()) << wine.failure();
    // The text file keeps its icon.
    EXPECT_EQ(frame_item(wine.last_frame(), "pane_area/pane_left/grid/cell:notes.txt/thumbnail"), nullptr);

    // The thumbnail's rectangle shows the picture's colour (the frame may be redrawn while
    // the grab runs; the picture stays).
    const auto& r = thumb["rect"];
    const int x0 = static_cast<int>(r[0].get<double>()), y0 = static_cast<int>(r[1].get<double>());
    const int x1 = x0 + static_cast<int>(r[2].get<double>()), y1 = y0 + static_cast<int>(r[3].get<double>());
    const RgbaImage shot = wine.screenshot();
    ASSERT_FALSE(shot.rgba.empty()) << read_file(tmp / "grab.txt");
    ASSERT_LE(x1, shot.width);
    ASSERT_LE(y1, shot.height);
    int painted = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const auto p = shot.at(x, y);
            painted += std::abs(p[0] - 230) + std::abs(p[1] - 40) + std::abs(p[2] - 190) < 24;
        }
    const int area = (x1 - x0) * (y1 - y0);
    ASSERT_GT(area, 0);
    // The picture fills its rectangle's width at its own proportions (3:2).
    EXPECT_GE(painted * 2, area) << painted << " of " << area << " pixels";
    EXPECT_EQ(wine.close(), 0) << wine.failure();
}

TEST_F(WineProgramContent, AVideoIsProbedByTheWindowsFfprobe) {
    const fs::path videos = tmp / "videos";
    fs::create_directories(videos);
    ChildOptions o;
    o.argv = {"ffmpeg", "-hide_banner", "-loglevel", "error",     "-nostdin",
              "-y",     "-f",           "lavfi",     "-i",        "testsrc=s=320x240:d=1",
              "-c:v",   "libx264",      "-preset",   "ultrafast", (videos / "clip.mp4").string()};
    o.stderr_file = (tmp / "ffmpeg.txt").string();
    ASSERT_EQ(Child(o).wait_for(120s), 0) << read_file(tmp / "ffmpeg.txt");
    const fs::path tools = wine_setup().tools;
    ASSERT_TRUE(fs::exists(tools / "ffprobe.exe")) << tools << " holds no ffprobe.exe (make build-win64 puts it there)";
    wine.write_config(videos, tmp.path());
    // The tools are found on PATH, as on a machine where they are installed.
    ASSERT_TRUE(wine.start({}, {{"WINEPATH", wine_path(tools)}})) << wine.failure();

    const json row = wait_row(wine, "pane_left", "clip.mp4");
    ASSERT_TRUE(row.is_object()) << wine.failure();
    wine.click(row, 3, 24);
    const json entry = wine.wait_item("menu_item:Compress video...");
    ASSERT_TRUE(entry.is_object()) << wine.failure();
    wine.click(entry);
    const json size = wine.wait_item([](const json& it) {
        const std::string n = it["name"];
        return n.starts_with("video_compress:") && n.ends_with("/dimensions") && it.value("text", "") == "320x240";
    });
    ASSERT_TRUE(size.is_object()) << wine.failure();
    const std::string window = size["name"].get<std::string>().substr(0, size["name"].get<std::string>().find('/'));
    EXPECT_EQ(frame_text(wine.last_frame(), window + "/name"), "clip.mp4") << wine.failure();
    EXPECT_EQ(wine.close(), 0) << wine.failure();
}

}  // namespace
}  // namespace tf::test
