// The real program under a private X server, driven with xdotool: a right click on a video
// opens the entry menu, "Compress video..." opens the compression window, whose analysis by
// the installed ffprobe shows the clip's size, and Compress runs the installed ffmpeg to
// the end; a second video then opens a second window beside the first, not on top of it.
// What the program shows is read from its UI probe file.
#include <gtest/gtest.h>
#include <signal.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/program_child.h"
#include "support/program_probe.h"
#include "support/xvfb.h"

namespace tf::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class VideoCompressSmoke : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* d : {"home", "config/TarnwickFiler/TarnwickFiler/config", "data", "tmp", "videos"})
            fs::create_directories(tmp / d);
        const nlohmann::json cfg = {{"theme", "Dark"},
                                    {"left_path", (tmp / "videos").string()},
                                    {"right_path", (tmp / "home").string()},
                                    {"lang", "En"},
                                    {"hide_about_on_startup", true}};
        write_file(tmp / "config/TarnwickFiler/TarnwickFiler/config/config.json", cfg.dump(2));
    }

    // A short clip made by the installed ffmpeg.
    void make_clip(const fs::path& out) {
        ChildOptions o;
        o.argv = {"ffmpeg", "-hide_banner", "-loglevel", "error",     "-nostdin",
                  "-y",     "-f",           "lavfi",     "-i",        "testsrc=s=320x240:d=1",
                  "-c:v",   "libx264",      "-preset",   "ultrafast", out.string()};
        o.stderr_file = tmp / "ffmpeg.txt";
        Child c(o);
        ASSERT_EQ(c.wait_for(120s), 0) << read_file(tmp / "ffmpeg.txt");
    }

    // The last whole frame of the probe file (null before the first).
    nlohmann::json last_frame() const { return last_probe_frame(tmp / "probe.jsonl"); }
    // The first item of a frame whose name satisfies `match`.
    static const nlohmann::json* find(const nlohmann::json& f, const std::function<bool(const std::string&)>& match) {
        for (const auto& it : f["items"])
            if (match(it["name"].get<std::string>())) return &it;
        return nullptr;
    }
    static const nlohmann::json* named(const nlohmann::json& f, const std::string& name) {
        return find(f, [&](const std::string& n) { return n == name || n.ends_with("/" + name); });
    }
    // Waits (a generous bound for "does not hang") until the last frame has an item that
    // satisfies `match`; returns a copy of it, or null.
    nlohmann::json wait_item(const std::function<bool(const nlohmann::json&)>& match) const {
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < end) {
            const nlohmann::json f = last_frame();
            if (f.is_object())
                for (const auto& it : f["items"])
                    if (match(it)) return it;
            std::this_thread::sleep_for(50ms);
        }
        return nullptr;
    }
    nlohmann::json wait_named(const std::string& name) const {
        return wait_item([&](const nlohmann::json& it) {
            const std::string n = it["name"];
            return it.value("visible", true) && (n == name || n.ends_with("/" + name));
        });
    }
    void xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        ChildOptions o;
        o.argv = args;
        o.env = {{"DISPLAY", x.display()}};
        Child c(o);
        ASSERT_EQ(c.wait_for(30s), 0) << args[1];
    }
    // Moves the pointer onto a probe item of the main window and clicks: at its middle, or
    // `from_left` points into it (a pane row lies partly under the compression window).
    void click(const nlohmann::json& item, int button, double from_left = -1) {
        ASSERT_TRUE(item.is_object());
        const auto& r = item["rect"];
        const double dx = from_left >= 0 ? std::min(from_left, r[2].get<double>() / 2) : r[2].get<double>() / 2;
        const int cx = static_cast<int>(r[0].get<double>() + dx);
        const int cy = static_cast<int>(r[1].get<double>() + r[3].get<double>() / 2);
        xdotool({"mousemove", "--window", window_, std::to_string(cx), std::to_string(cy)});
        xdotool({"click", std::to_string(button)});
    }
    // Right click on the row, then "Compress video..." in the menu.
    void compress_from_menu(const std::string& file) {
        const nlohmann::json row = wait_item([&](const nlohmann::json& it) {
            const std::string n = it["name"];
            return n.starts_with("pane_area/pane_left/details/row:") && it.value("text", "") == file;
        });
        ASSERT_TRUE(row.is_object()) << "no row " << file << "\n" << read_file(tmp / "stderr.txt");
        click(row, 3, 24);
        const nlohmann::json entry = wait_named("menu_item:Compress video...");
        ASSERT_TRUE(entry.is_object()) << "no menu for " << file << "\n" << read_file(tmp / "stderr.txt");
        click(entry, 1);
    }
    // The top-left corner of a compression window: of its first item.
    static std::pair<double, double> window_corner(const nlohmann::json& f, const std::string& prefix) {
        const nlohmann::json* it = find(f, [&](const std::string& n) { return n.starts_with(prefix); });
        if (it == nullptr) return {-1, -1};
        return {(*it)["rect"][0].get<double>(), (*it)["rect"][1].get<double>()};
    }

    TempDir tmp;
    Xvfb x{1600, 1000};
    std::string window_;
};

TEST_F(VideoCompressSmoke, TheEntryMenuOpensTheCompressionWindowAndASecondOneBesideIt) {
    make_clip(tmp / "videos/clip.mp4");
    make_clip(tmp / "videos/other.mp4");
    ChildOptions o = program_options(tmp.path(), x.display());
    o.env["TMPDIR"] = tmp / "tmp";
    o.env["TARNWICK_UI_PROBE"] = tmp / "probe.jsonl";
    Child app(o);

    // Only a mapped window takes the focus: the program names its window before showing
    // it, so the search waits for a visible one.
    {
        ChildOptions s;
        s.argv = {"xdotool", "search", "--sync", "--onlyvisible", "--name", "^TarnwickFiler$"};
        s.env = {{"DISPLAY", x.display()}};
        s.stdout_file = tmp / "window.txt";
        Child c(s);
        ASSERT_EQ(c.wait_for(60s), 0) << read_file(tmp / "stderr.txt");
        window_ = read_file(tmp / "window.txt");
        window_ = window_.substr(0, window_.find('\n'));
        ASSERT_FALSE(window_.empty());
    }
    xdotool({"windowfocus", "--sync", window_});

    compress_from_menu("clip.mp4");
    // The analysis by the real ffprobe fills the window.
    const nlohmann::json size = wait_item([](const nlohmann::json& it) {
        const std::string n = it["name"];
        return n.starts_with("video_compress:") && n.ends_with("/dimensions") && it.value("text", "") == "320x240";
    });
    ASSERT_TRUE(size.is_object()) << read_file(tmp / "stderr.txt");
    const std::string first = size["name"].get<std::string>().substr(0, size["name"].get<std::string>().find('/'));
    const nlohmann::json name = wait_named(first + "/name");
    ASSERT_TRUE(name.is_object());
    EXPECT_EQ(name.value("text", ""), "clip.mp4");
    const nlohmann::json compress = wait_named(first + "/button:Compress");
    ASSERT_TRUE(compress.is_object());
    click(compress, 1);
    ASSERT_TRUE(wait_named(first + "/button:Open folder").is_object()) << read_file(tmp / "stderr.txt");
    // The encode wrote one new file beside the clip, named after it.
    std::vector<std::string> made;
    for (const auto& e : fs::directory_iterator(tmp / "videos"))
        if (e.path().filename() != "clip.mp4" && e.path().filename() != "other.mp4")
            made.push_back(e.path().filename());
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(made[0].starts_with("clip_")) << made[0];
    EXPECT_GT(fs::file_size(tmp / "videos" / made[0]), 0u);

    // A second video: its own window, placed apart from the first, which stays open. The
    // pane shows the made file first, so no row moves between finding one and clicking it.
    const nlohmann::json made_row = wait_item([&](const nlohmann::json& it) {
        return it["name"].get<std::string>().starts_with("pane_area/pane_left/details/row:") &&
               it.value("text", "") == made[0];
    });
    ASSERT_TRUE(made_row.is_object()) << "no row " << made[0];
    compress_from_menu("other.mp4");
    const nlohmann::json other = wait_item([&](const nlohmann::json& it) {
        const std::string n = it["name"];
        return n.starts_with("video_compress:") && !n.starts_with(first + "/") && n.ends_with("/name") &&
               it.value("text", "") == "other.mp4";
    });
    ASSERT_TRUE(other.is_object()) << read_file(tmp / "stderr.txt");
    const std::string second = other["name"].get<std::string>().substr(0, other["name"].get<std::string>().find('/'));
    const nlohmann::json f = last_frame();
    EXPECT_NE(named(f, first + "/name"), nullptr) << "the first window is gone";
    const auto [x1, y1] = window_corner(f, first + "/");
    const auto [x2, y2] = window_corner(f, second + "/");
    EXPECT_GE(std::abs(x2 - x1) + std::abs(y2 - y1), 20.0) << x1 << "," << y1 << " / " << x2 << "," << y2;

    app.signal(SIGTERM);
    EXPECT_EQ(app.wait_for(30s), 0) << read_file(tmp / "stderr.txt");
}

}  // namespace
}  // namespace tf::test
