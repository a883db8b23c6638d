// The test-only widget gallery of the real program under a private X server: one
// screenshot shows the shared widgets in both themes, drawn through OpenGL textures, and
// the UI probe file lists what was drawn (TARNWICK_UI_PROBE).
#include <gtest/gtest.h>
#include <signal.h>
#include <nlohmann/json.hpp>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/png_read.h"
#include "support/process.h"
#include "support/program_child.h"
#include "support/test_paths.h"
#include "support/xvfb.h"

namespace tf::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Pixels inside [x, y, w, h] that differ from `bg` by more than a little.
int differing_pixels(const RgbaImage& img, const nlohmann::json& rect, std::array<int, 3> bg) {
    const int x0 = static_cast<int>(rect[0].get<double>()), y0 = static_cast<int>(rect[1].get<double>());
    const int x1 = x0 + static_cast<int>(rect[2].get<double>()), y1 = y0 + static_cast<int>(rect[3].get<double>());
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(img.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(img.width, x1); ++x) {
            const auto p = img.at(x, y);
            if (std::abs(p[0] - bg[0]) + std::abs(p[1] - bg[1]) + std::abs(p[2] - bg[2]) > 24) ++n;
        }
    return n;
}

TEST(GallerySmoke, ScreenshotShowsTheWidgetsInBothThemes) {
    TempDir tmp;
    fs::create_directories(tmp / "home");
    fs::create_directories(tmp / "config");
    fs::create_directories(tmp / "data");
    Xvfb x(1600, 1000);
    ChildOptions o = program_options(tmp.path(), x.display());
    o.env["TZ"] = "UTC";
    o.env["TARNWICKFILER_TEST_GALLERY"] = "1";
    o.env["TARNWICK_UI_PROBE"] = tmp / "probe.jsonl";
    o.env["TARNWICKFILER_TEST_SCREENSHOT"] = tmp / "shot.png";
    {
        Child app(o);
        ASSERT_TRUE(wait_for_file(tmp / "shot.png", 60s)) << read_file(tmp / "stderr.txt");
        app.signal(SIGTERM);
        EXPECT_EQ(app.wait_for(30s), 0) << read_file(tmp / "stderr.txt");
    }
    // Kept for a human look: <build>/tests/gallery_smoke.png.
    std::error_code ec;
    fs::copy_file(tmp / "shot.png", tf::test::binary_dir().string() + "/tests/gallery_smoke.png",
                  fs::copy_options::overwrite_existing, ec);

    const RgbaImage shot = read_png(tmp / "shot.png");
    ASSERT_EQ(shot.width, 1440);
    ASSERT_EQ(shot.height, 880);

    // The probe: one JSON line per frame, the frame of the screenshot among them.
    std::ifstream in(tmp / "probe.jsonl");
    std::string line, last_full;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        const auto j = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << line.substr(0, 200);
        ASSERT_TRUE(j.contains("frame"));
        ASSERT_TRUE(j["items"].is_array());
        if (lines == 5) last_full = line;  // the fifth frame is the screenshot's
    }
    ASSERT_GE(lines, 5) << "no probe lines: the UI step must call tf::ui::probe_install() once and draw "
                           "tf::ui::draw_test_gallery() when tf::ui::test_gallery_requested()";
    const auto frame = nlohmann::json::parse(last_full);
    auto find = [&](const std::string& name) -> const nlohmann::json* {
        for (const auto& it : frame["items"])
            if (it["name"] == name) return &it;
        return nullptr;
    };
    ASSERT_NE(find("gallery/dark/command_box"), nullptr)
        << "the UI step draws no test gallery: app_ui_frame must call tf::ui::draw_test_gallery() when "
           "tf::ui::test_gallery_requested() (src/ui/gallery.h)";
    // Left half on the dark panel colour (slot 1), right half on the light one.
    const std::array<int, 3> dark_bg{18, 20, 28}, light_bg{247, 245, 240};
    EXPECT_EQ(shot.at(3, shot.height - 3), dark_bg);
    EXPECT_EQ(shot.at(shot.width - 3, shot.height - 3), light_bg);
    for (const auto& [half, bg] :
         {std::pair{std::string("gallery/dark/"), dark_bg}, std::pair{std::string("gallery/light/"), light_bg}}) {
        SCOPED_TRACE(half);
        // Icons drawn through real textures: the large folder and the dialog's icon show.
        const auto* big = find(half + "folder_61.6");
        ASSERT_NE(big, nullptr);
        EXPECT_EQ((*big)["size"], 61.6);
        EXPECT_GT(differing_pixels(shot, (*big)["rect"], bg), 200);
        const auto* info =
            find(half + "dialog_header:Gallery - " + (half == "gallery/dark/" ? "dark" : "light") + "/icon:info");
        ASSERT_NE(info, nullptr);
        EXPECT_GT(differing_pixels(shot, (*info)["rect"], bg), 10);
        // The accent-filled button is painted.
        const auto* connect = find(half + "button:Connect");
        ASSERT_NE(connect, nullptr);
        EXPECT_GT(differing_pixels(shot, (*connect)["rect"], bg), 500);
        EXPECT_EQ((*connect)["enabled"], true);
        // A text is drawn in its font.
        const auto* title = find(half + "section_title:Favoris");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ((*title)["text"], "FAVORIS");
        EXPECT_EQ((*title)["font"], "GeistMono-Medium");
        EXPECT_GT(differing_pixels(shot, (*title)["rect"], bg), 20);
    }
}

}  // namespace
}  // namespace tf::test
