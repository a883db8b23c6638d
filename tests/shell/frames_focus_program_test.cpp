// The real program under a private X server, driven with xdotool: after each trigger no
// input follows, and the program's own frames must bring the final picture (the hover
// preview after its delay, an alert raised by the search window's button, an alert whose
// wrapped message settles the window's size); and the keyboard goes where the program
// says: Tab after a click on a pane's button only switches panes, a window opened from the
// keyboard (search, connection) takes what is typed in its field from its first frame, and
// questions (an alert over the search window, the delete confirmation) are answered with
// Tab and Enter.
// What the program shows is read from its UI probe file (one JSON line per frame).
#include <signal.h>

#include <fmt/format.h>

#include <chrono>
#include <optional>

#include "platform/process.h"
#include "support/poll_until.h"
#include "support/program_probe.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace tf::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const json* find(const json& f, std::string_view name) {
    if (!f.is_object() || !f.contains("items")) return nullptr;
    for (const auto& it : f["items"])
        if (it["name"] == name) return &it;
    return nullptr;
}
// The item of that name when it is shown (drawn, and not in a window hidden this frame).
const json* shown(const json& f, std::string_view name) {
    const json* it = find(f, name);
    return it != nullptr && it->value("visible", true) ? it : nullptr;
}
std::string text_of(const json& f, std::string_view name) {
    const json* it = find(f, name);
    return it != nullptr ? it->value("text", std::string()) : std::string("<none>");
}
bool has_prefix(const json& f, std::string_view prefix) {
    if (!f.is_object() || !f.contains("items")) return false;
    for (const auto& it : f["items"])
        if (std::string(it["name"]).starts_with(prefix)) return true;
    return false;
}
struct Centre {
    int x = 0, y = 0;
};
Centre centre(const json& it) {
    const auto& r = it["rect"];
    return {static_cast<int>(r[0].get<double>() + r[2].get<double>() / 2),
            static_cast<int>(r[1].get<double>() + r[3].get<double>() / 2)};
}

class FramesFocusProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::find_on_path("xdotool")) << "xdotool is missing: scripts/setup.sh installs it";
        for (const char* d : {"home", "tmp", "data", "left/sub", "right"})
            std::filesystem::create_directories(root_ / d);
        std::ofstream(left_ / "notes.txt") << "first line of the notes";
        std::ofstream(right_ / "quince.txt") << "q";
        write_program_config(left_, right_, root_ / "cfg/TarnwickFiler/TarnwickFiler/config/config.json");
    }
    json last() const { return last_probe_frame(probe_); }
    bool wait(const std::function<bool(const json&)>& ok) const { return wait_probe_frame(probe_, ok); }
    void xdo(std::vector<std::string> args) const { run_xdotool(std::move(args), x_->display()); }
    // A click at the centre of the item, whose frame must be on screen. The click is aimed
    // once the last two frames show the item at one place: a window that has just appeared
    // may be placed again in its next frame (an alert is centred once its size is known),
    // and a slow program may not have drawn that frame yet when the test reads.
    void click(std::string_view name) const {
        json f;
        const json* it = nullptr;
        const auto settled = [&] {
            const std::vector<std::string> lines = probe_lines(probe_);
            if (lines.size() < 2) return false;
            const json before = json::parse(lines[lines.size() - 2], nullptr, false);
            f = json::parse(lines.back(), nullptr, false);
            const json* was = shown(before, name);
            it = shown(f, name);
            return was != nullptr && it != nullptr && (*was)["rect"] == (*it)["rect"];
        };
        (void)poll_until(settled, kPollLimit, 20ms);  // still moving at the limit: the last frame is aimed at
        ASSERT_NE(it, nullptr) << name << " is not shown";
        const Centre c = centre(*it);
        xdo({"mousemove", std::to_string(c.x), std::to_string(c.y)});
        xdo({"click", "1"});
    }

    TempDir tmp_;
    std::filesystem::path root_ = tmp_.path();
    std::filesystem::path left_ = root_ / "left", right_ = root_ / "right";
    // The program on its own X server, its window focused once the left pane is listed.
    void start_program() {
        x_.emplace(1600, 1000, false);
        const ChildOptions o = program_options(x_->display(), root_, probe_);
        app_.emplace(o);
        err_ = o.stderr_file;
        ASSERT_TRUE(wait([](const json& f) {
            return probe_pane_rows(f, "pane_left") == std::vector<std::string>{"..", "sub", "notes.txt"};
        })) << read_file(err_);
        xdo({"search", "--sync", "--onlyvisible", "--name", "^TarnwickFiler$", "windowfocus", "--sync", "%1"});
    }

    std::filesystem::path probe_ = root_ / "probe.jsonl";
    std::optional<Xvfb> x_;
    std::optional<Child> app_;
    std::string err_;
};

TEST_F(FramesFocusProgram, FramesComeWithoutInputAndTheKeyboardGoesWhereTheProgramSays) {
    start_program();
    Child& app = *app_;
    const std::string err = err_;
    const std::string left_path = text_of(last(), "pane_area/pane_left/path_bar/text_field:path_left");
    const std::string right_path = text_of(last(), "pane_area/pane_right/path_bar/text_field:path_right");

    // 1. The pointer comes to rest on a row: the preview shows once its delay has passed.
    {
        const json f = last();
        const json* row = shown(f, "pane_area/pane_left/details/row:notes.txt");
        ASSERT_NE(row, nullptr);
        const Centre c = centre(*row);
        xdo({"mousemove", std::to_string(c.x), std::to_string(c.y)});
        EXPECT_TRUE(wait([](const json& f) {
            const json* t = shown(f, "pane_area/pane_left/details/row:notes.txt/hover_preview/preview_text");
            return t != nullptr && t->value("text", "") == "first line of the notes";
        })) << "the hover preview never showed";
    }

    // 2. A click on the left pane's Refresh, then Tab and a letter: the right pane becomes
    // active and the letter filters it; the left path field keeps its text.
    click("pane_area/pane_left/toolbar/button:rotate-cw");
    xdo({"key", "Tab"});
    xdo({"type", "q"});
    EXPECT_TRUE(wait([](const json& f) { return has_prefix(f, "pane_area/pane_right/filter/badge:q "); }))
        << "the letter did not filter the right pane";
    const json after_tab = last();
    EXPECT_EQ(text_of(after_tab, "pane_area/pane_left/path_bar/text_field:path_left"), left_path);
    EXPECT_FALSE(has_prefix(after_tab, "pane_area/pane_left/filter/"));
    xdo({"key", "Escape"});  // the right pane's filter emptied
    ASSERT_TRUE(wait([](const json& f) { return !has_prefix(f, "pane_area/pane_right/filter/"); }));

    // 3. Alt+F7 then "needle" and Enter, at once: the search window's name mask has it and
    // its folder keeps the tab's; the pane behind is not filtered and its ".." row is not
    // opened. Then the folder is replaced by "needle" too.
    xdo({"key", "alt+F7"});
    xdo({"type", "needle"});
    xdo({"key", "Return"});
    EXPECT_TRUE(wait([](const json& f) { return text_of(f, "search_window/text_field:mask") == "needle"; }))
        << text_of(last(), "search_window/text_field:mask");
    const json after_search = last();
    EXPECT_EQ(text_of(after_search, "search_window/text_field:folder"), right_path);
    EXPECT_FALSE(has_prefix(after_search, "pane_area/pane_right/filter/"));
    EXPECT_EQ(text_of(after_search, "pane_area/pane_right/path_bar/text_field:path_right"), right_path);
    const std::string needle = right_path + "/needle";
    click("search_window/text_field:folder");
    xdo({"key", "End"});
    xdo({"type", "/needle"});
    ASSERT_TRUE(wait([&](const json& f) { return text_of(f, "search_window/text_field:folder") == needle; }))
        << text_of(last(), "search_window/text_field:folder");

    // 4. The search window's button raises the run's first alert: it shows with no input
    // after the click.
    click("search_window/button:Search");
    EXPECT_TRUE(wait([&](const json& f) {
        const json* m = shown(f, "modal/message");
        return m != nullptr && m->value("text", "") == "\"" + needle + "\" is not an accessible folder.";
    })) << "the alert never showed";
    click("modal/button:OK");
    ASSERT_TRUE(wait([](const json& f) { return !has_prefix(f, "modal/"); }));
    click("search_window/dialog_header:Search/close");
    ASSERT_TRUE(wait([](const json& f) { return !has_prefix(f, "search_window/"); }));

    // 5. A path too long for one line in the path field: its alert, new to the run, settles
    // at its size, far lower than the program's window, with no input after Enter.
    const std::string missing = (left_ / std::string(40, 'm') / std::string(40, 'n') / std::string(40, 'o') /
                                 std::string(40, 'p') / std::string(40, 'q'))
                                    .string();
    xdo({"key", "ctrl+l"});
    xdo({"type", missing});
    xdo({"key", "Return"});
    EXPECT_TRUE(wait([&](const json& f) {
        const json* m = shown(f, "modal/message");
        const json* w = shown(f, "modal/window");
        const json* bar = find(f, "panel:function_key_bar");
        if (m == nullptr || w == nullptr || bar == nullptr || m->value("text", "").find(missing) == std::string::npos)
            return false;
        const double line = 20.0, window_h = (*bar)["rect"][1].get<double>() + (*bar)["rect"][3].get<double>();
        const double msg_y = (*m)["rect"][1], msg_h = (*m)["rect"][3], win_y = (*w)["rect"][1], win_h = (*w)["rect"][3];
        return msg_h > 2 * line && win_h < window_h * 0.5 && msg_y >= win_y && msg_y + msg_h <= win_y + win_h;
    })) << "the wrapped alert did not settle at its size";
    click("modal/button:OK");
    ASSERT_TRUE(wait([](const json& f) { return !has_prefix(f, "modal/"); }));

    // 6. Ctrl+N then a host name, at once: the connection window's host field has it.
    xdo({"key", "ctrl+n"});
    xdo({"type", "files.example"});
    EXPECT_TRUE(wait([](const json& f) { return text_of(f, "connect_window/text_field:host") == "files.example"; }))
        << text_of(last(), "connect_window/text_field:host");
    EXPECT_FALSE(has_prefix(last(), "pane_area/pane_right/filter/"));
    EXPECT_FALSE(has_prefix(last(), "pane_area/pane_left/filter/"));

    app.signal(SIGTERM);
    EXPECT_EQ(app.wait_for(30s), 0) << read_file(err);
}

TEST_F(FramesFocusProgram, QuestionsAreInFrontAndAnsweredWithTabAndEnter) {
    start_program();
    Child& app = *app_;
    const std::string err = err_;

    // 1. Alt+F7, then typing: the name mask has it, the folder keeps the tab's.
    const std::string left_path = text_of(last(), "pane_area/pane_left/path_bar/text_field:path_left");
    xdo({"key", "alt+F7"});
    xdo({"type", "*.md"});
    EXPECT_TRUE(wait([](const json& f) { return text_of(f, "search_window/text_field:mask") == "*.md"; }))
        << text_of(last(), "search_window/text_field:mask");
    EXPECT_EQ(text_of(last(), "search_window/text_field:folder"), left_path);

    // 2. A folder that does not exist, then Search: the alert shows over the search window
    // and takes the keys; Tab reaches the header's close button, then OK, and Enter on OK
    // closes it, leaving the search window open.
    click("search_window/text_field:folder");
    xdo({"key", "End"});
    xdo({"type", "/missing"});
    ASSERT_TRUE(
        wait([&](const json& f) { return text_of(f, "search_window/text_field:folder") == left_path + "/missing"; }));
    click("search_window/button:Search");
    ASSERT_TRUE(wait([](const json& f) { return shown(f, "modal/button:OK") != nullptr; })) << "no alert";
    xdo({"type", "x"});
    xdo({"key", "Return"});
    xdo({"key", "Tab"});
    xdo({"key", "Tab"});
    EXPECT_TRUE(wait([](const json& f) {
        const json* focus = shown(f, "modal/nav_focus");
        const json* ok = shown(f, "modal/button:OK");
        return focus != nullptr && ok != nullptr && (*focus)["rect"] == (*ok)["rect"];
    })) << "Tab did not put the focus on OK";
    EXPECT_EQ(text_of(last(), "search_window/text_field:mask"), "*.md") << "the alert has the keys";
    EXPECT_TRUE(shown(last(), "modal/button:OK") != nullptr) << "Enter without the focus on OK closed the alert";
    xdo({"key", "Return"});
    EXPECT_TRUE(wait([](const json& f) { return !has_prefix(f, "modal/") && has_prefix(f, "search_window/"); }))
        << "Enter on OK did not close the alert";
    click("search_window/dialog_header:Search/close");
    ASSERT_TRUE(wait([](const json& f) { return !has_prefix(f, "search_window/"); }));

    // 3. F8 on notes.txt: Escape and Enter leave the confirmation open; Tab, Tab puts the
    // focus on "Recycle bin" and Enter moves the file to the recycle bin.
    xdo({"key", "End"});
    ASSERT_TRUE(wait([](const json& f) { return probe_cursor_row(f, "pane_left") == "notes.txt"; }));
    xdo({"key", "F8"});
    ASSERT_TRUE(wait([](const json& f) { return shown(f, "modal/button:Recycle bin") != nullptr; }))
        << "no confirmation";
    xdo({"key", "Escape"});
    xdo({"key", "Return"});
    xdo({"key", "Tab"});
    xdo({"key", "Tab"});
    EXPECT_TRUE(wait([](const json& f) {
        const json* focus = shown(f, "modal/nav_focus");
        const json* button = shown(f, "modal/button:Recycle bin");
        return focus != nullptr && button != nullptr && (*focus)["rect"] == (*button)["rect"];
    })) << "Tab did not put the focus on the confirming button";
    EXPECT_TRUE(std::filesystem::exists(left_ / "notes.txt"));
    EXPECT_EQ(probe_cursor_row(last(), "pane_left"), "notes.txt") << "a pane key reached the pane";
    xdo({"key", "Return"});
    EXPECT_TRUE(wait([](const json& f) {
        return !has_prefix(f, "modal/") && probe_pane_rows(f, "pane_left") == std::vector<std::string>{"..", "sub"};
    })) << "the confirmation was not answered";
    EXPECT_FALSE(std::filesystem::exists(left_ / "notes.txt"));

    app.signal(SIGTERM);
    EXPECT_EQ(app.wait_for(30s), 0) << read_file(err);
}

}  // namespace
}  // namespace tf::test
