// The real program under a private X server shows a Japanese name with its own glyphs,
// taken from a system face: on the X server's screen its pixels differ from those of a
// name made of replacement boxes, which is what it would show without that face.
#include <gtest/gtest.h>
#include <signal.h>
#include <stb/stb_image.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "support/program_probe.h"
#include "support/xvfb.h"

namespace tf::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kJapanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";  // the word for Japan
const std::string kBoxes = "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD";     // three replacement characters

struct GreyShot {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    int grey(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
        return (rgba[i] + rgba[i + 1] + rgba[i + 2]) / 3;
    }
};

TEST(ScriptNamesSmoke, AJapaneseNameShowsItsGlyphs) {
    TempDir tmp;
    const fs::path root = tmp.path();
    for (const char* d : {"home", "tmp", "data", "left", "right"}) fs::create_directories(root / d);
    std::ofstream(root / "left" / (kJapanese + ".txt")) << "j";
    std::ofstream(root / "left" / (kBoxes + ".txt")) << "b";
    write_program_config(root / "left", root / "right", root / "cfg/TarnwickFiler/TarnwickFiler/config/config.json");
    Xvfb x(1600, 1000);
    const fs::path probe = root / "probe.jsonl";
    const ChildOptions o = program_options(x.display(), root, probe);
    Child app(o);
    // The rows' name texts as the program last drew them.
    nlohmann::json jp, boxes;
    auto find_names = [&](const nlohmann::json& f) {
        jp = boxes = nullptr;
        for (const auto& it : f["items"]) {
            const std::string name = it["name"];
            if (name == "pane_area/pane_left/details/row:" + kJapanese + ".txt/name") jp = it["rect"];
            if (name == "pane_area/pane_left/details/row:" + kBoxes + ".txt/name") boxes = it["rect"];
        }
        return jp.is_array() && boxes.is_array();
    };
    ASSERT_TRUE(wait_probe_frame(probe, find_names, nullptr, 60s)) << read_file(o.stderr_file);
    std::string window;
    {
        // A visible window only: one not yet mapped cannot be grabbed.
        ChildOptions s;
        s.argv = {"xdotool", "search", "--sync", "--onlyvisible", "--name", "^TarnwickFiler$"};
        s.env = {{"DISPLAY", x.display()}};
        s.stdout_file = (root / "window.txt").string();
        Child search(s);
        ASSERT_EQ(search.wait_for(30s), 0);
        window = read_file(s.stdout_file);
        window = window.substr(0, window.find('\n'));
    }
    // The window as the X server shows it, grabbed until the names differ (a generous bound
    // for "does not hang"): the system face's glyphs arrive a frame after the name is drawn.
    int ink = 0, differ = 0;
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
        ChildOptions g;
        g.argv = {"ffmpeg",
                  "-loglevel",
                  "error",
                  "-y",
                  "-f",
                  "x11grab",
                  "-window_id",
                  window,
                  "-i",
                  x.display(),
                  "-frames:v",
                  "1",
                  (root / "grab.png").string()};
        g.env = {{"DISPLAY", x.display()}};
        Child grab(g);
        ASSERT_EQ(grab.wait_for(30s), 0);
        GreyShot shot;
        int n = 0;
        unsigned char* data = stbi_load((root / "grab.png").c_str(), &shot.width, &shot.height, &n, 4);
        ASSERT_NE(data, nullptr);
        shot.rgba.assign(data, data + static_cast<std::size_t>(shot.width) * shot.height * 4);
        stbi_image_free(data);
        ASSERT_TRUE(find_names(last_probe_frame(probe)));
        // The first half of each name, side by side: how many pixels differ.
        const int w = static_cast<int>(std::min(jp[2].get<double>(), boxes[2].get<double>()) * 0.5);
        const int h = static_cast<int>(std::min(jp[3].get<double>(), boxes[3].get<double>()));
        const int jx = static_cast<int>(jp[0].get<double>()), jy = static_cast<int>(jp[1].get<double>());
        const int bx = static_cast<int>(boxes[0].get<double>()), by = static_cast<int>(boxes[1].get<double>());
        ASSERT_GT(w, 10);
        ASSERT_LE(std::max(jx, bx) + w, shot.width);
        ASSERT_LE(std::max(jy, by) + h, shot.height);
        ink = differ = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int a = shot.grey(jx + x, jy + y), b = shot.grey(bx + x, by + y);
                ink += a > 100;
                differ += std::abs(a - b) > 60;
            }
        if (ink > 20 && differ > 40) break;
    }
    EXPECT_GT(ink, 20) << "the Japanese name draws nothing";
    EXPECT_GT(differ, 40) << "the Japanese name is drawn as replacement boxes";
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait_for(30s), 0) << read_file(o.stderr_file);
}

}  // namespace
}  // namespace tf::test
