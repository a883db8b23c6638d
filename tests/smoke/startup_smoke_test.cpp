// Starts the real program under a private X server with software rendering.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "support/png_read.h"
#include "support/process.h"
#include "support/program_child.h"
#include "support/test_paths.h"
#include "support/xvfb.h"

namespace tf::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class StartupSmoke : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(tmp / "home");
        fs::create_directories(tmp / "config");
        fs::create_directories(tmp / "data");
    }
    std::string config_path() const { return tmp / "config/TarnwickFiler/TarnwickFiler/config/config.json"; }
    ChildOptions options(const std::string& display) const {
        ChildOptions o = program_options(tmp.path(), display);
        o.env["TARNWICKFILER_TEST_SCREENSHOT"] = tmp / "shot.png";
        return o;
    }
    // Starts the program, waits for its screenshot, ends it with SIGTERM. `while_running`
    // runs once the screenshot is there.
    RgbaImage run_once(const Xvfb& x, const std::function<void()>& while_running = {}) {
        Child app(options(x.display()));
        EXPECT_TRUE(wait_for_file(tmp / "shot.png", 60s)) << read_file(tmp / "stderr.txt");
        RgbaImage shot = read_png(tmp / "shot.png");
        if (while_running) while_running();
        app.signal(SIGTERM);
        EXPECT_EQ(app.wait_for(30s), 0) << read_file(tmp / "stderr.txt");
        return shot;
    }
    TempDir tmp;
};

// The first values of the window's icon property as the window system holds it.
std::string window_icon_head(const TempDir& tmp, const std::string& display) {
    ChildOptions o;
    o.argv = {"sh", "-c",
              "xprop -id \"$(xdotool search --classname TarnwickFiler | head -n 1)\" -notype -f _NET_WM_ICON 32c "
              "'=$0+' _NET_WM_ICON | head -c 64"};
    o.env = {{"DISPLAY", display}};
    o.stdout_file = tmp / "icon.txt";
    Child c(o);
    EXPECT_EQ(c.wait_for(30s), 0);
    return read_file(tmp / "icon.txt");
}

TEST_F(StartupSmoke, DefaultRunShowsDarkWindowAndWritesDefaultConfig) {
    Xvfb x;
    std::string icon;
    RgbaImage shot = run_once(x, [&] { icon = window_icon_head(tmp, x.display()); });
    // The window carries its 256 x 256 icon.
    EXPECT_TRUE(icon.starts_with("_NET_WM_ICON=256, 256, ")) << icon;
    ASSERT_FALSE(shot.rgba.empty());
    EXPECT_EQ(shot.width, 1440);
    EXPECT_EQ(shot.height, 880);
    // The bottom-right corner lies in the function-key bar's margin: the dark pane colour.
    EXPECT_EQ(shot.at(shot.width - 3, shot.height - 3), (std::array<int, 3>{0x0C, 0x0E, 0x14}));

    std::string golden = read_file(tf::test::source_dir().string() + "/tests/data/config/default.json");
    ASSERT_FALSE(golden.empty());
    for (std::size_t at; (at = golden.find("/home/tester")) != std::string::npos;) golden.replace(at, 12, tmp / "home");
    EXPECT_EQ(read_file(config_path()), golden);
}

TEST_F(StartupSmoke, TheWindowFitsA1280x800Screen) {
    // The default 1440 x 880 is larger than the screen: the first frames fit it to the
    // screen minus 16 on each axis.
    Xvfb x(1280, 800);
    RgbaImage shot = run_once(x);
    ASSERT_FALSE(shot.rgba.empty());
    EXPECT_EQ(shot.width, 1264);
    EXPECT_EQ(shot.height, 784);
}

TEST_F(StartupSmoke, LightThemeAndClampedSize) {
    fs::create_directories(fs::path(config_path()).parent_path());
    write_file(config_path(), R"({"theme": "Light", "window_size": [300.0, 5000.0]})");
    Xvfb x(1600, 1000);
    RgbaImage shot = run_once(x);
    ASSERT_FALSE(shot.rgba.empty());
    EXPECT_EQ(shot.width, 760);    // the minimum
    EXPECT_LE(shot.height, 1000);  // at most the screen
    // The function-key bar's margin in the light pane colour.
    EXPECT_EQ(shot.at(shot.width - 3, shot.height - 3), (std::array<int, 3>{0xFD, 0xFC, 0xFA}));
    // The stored size is kept as read.
    EXPECT_NE(read_file(config_path()).find("    300.0,\n    5000.0\n"), std::string::npos);
}

// An idle window draws nothing: after the first frames, five quiet seconds add none.
TEST_F(StartupSmoke, IdleWindowDrawsNoFrames) {
    Xvfb x;
    ChildOptions o = options(x.display());
    o.env["TARNWICKFILER_TEST_FRAME_COUNT"] = tmp / "frames.txt";
    Child app(o);
    ASSERT_TRUE(wait_for_file(tmp / "shot.png", 60s));
    std::this_thread::sleep_for(5s);
    app.signal(SIGTERM);
    ASSERT_EQ(app.wait_for(30s), 0);
    const int frames = std::stoi(read_file(tmp / "frames.txt"));
    // Five frames for the picture, a couple for the toolkit to settle, and the exit.
    EXPECT_LE(frames, 12);
}

// The first frame on screen already shows the icons its UI step made: the renderer's
// shaders are built on a worker holding the GL context while that step runs, and the
// textures it makes are uploaded once the context is back, before the frame is drawn.
TEST_F(StartupSmoke, TheFirstFrameOnScreenShowsItsIcons) {
    Xvfb x;
    ChildOptions o = options(x.display());
    o.env["TARNWICKFILER_TEST_SCREENSHOT_FRAME"] = "1";
    o.env["TARNWICK_UI_PROBE"] = (tmp / "probe.jsonl").string();
    const RgbaImage shot = [&] {
        Child app(o);
        EXPECT_TRUE(wait_for_file(tmp / "shot.png", 60s)) << read_file(tmp / "stderr.txt");
        RgbaImage s = read_png(tmp / "shot.png");
        app.signal(SIGTERM);
        EXPECT_EQ(app.wait_for(30s), 0) << read_file(tmp / "stderr.txt");
        return s;
    }();
    ASSERT_FALSE(shot.rgba.empty());
    // The probe's first frame that was shown (a frame drawing glyphs the atlas lacks is not).
    nlohmann::json frame;
    std::ifstream in(tmp / "probe.jsonl");
    for (std::string line; std::getline(in, line);) {
        const auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_discarded()) continue;
        bool shown = true;
        for (const auto& it : j["items"]) shown = shown && it["name"] != "frame/not_shown";
        if (shown) {
            frame = j;
            break;
        }
    }
    ASSERT_TRUE(frame.is_object());
    int icons = 0, inked = 0;
    for (const auto& it : frame["items"]) {
        const std::string name = it["name"];
        const std::size_t at = name.rfind("icon:");
        if (at == std::string::npos || (at != 0 && name[at - 1] != '/')) continue;
        const auto& r = it["rect"];
        const int x0 = static_cast<int>(r[0].get<double>()), y0 = static_cast<int>(r[1].get<double>());
        const int x1 = x0 + static_cast<int>(r[2].get<double>()), y1 = y0 + static_cast<int>(r[3].get<double>());
        if (x0 < 0 || y0 < 0 || x1 > shot.width || y1 > shot.height || x1 - x0 < 8) continue;
        ++icons;
        const std::array<int, 3> bg = shot.at(x0, y0);  // the icons' corners are clear
        int ink = 0;
        for (int y = y0; y < y1; ++y)
            for (int xx = x0; xx < x1; ++xx) {
                const auto p = shot.at(xx, y);
                ink += std::abs(p[0] - bg[0]) + std::abs(p[1] - bg[1]) + std::abs(p[2] - bg[2]) > 24;
            }
        inked += ink >= 4;
    }
    EXPECT_GE(icons, 8);
    EXPECT_GE(inked * 4, icons * 3) << inked << " of " << icons << " icons show";
}

TEST_F(StartupSmoke, NoDisplayExitsWithError) {
    ChildOptions o = options("");
    o.env["DISPLAY"] = std::nullopt;
    Child app(o);
    EXPECT_EQ(app.wait_for(30s), 1);
    const std::string err = read_file(tmp / "stderr.txt");
    EXPECT_EQ(err.rfind("Error: ", 0), 0u) << err;
    EXPECT_FALSE(fs::exists(config_path()));
}

}  // namespace
}  // namespace tf::test
