// The real program under a private X server, driven with xdotool: Tab switches panes and
// the arrows move the cursor of the active one, Ctrl+H shows hidden files and config.json
// says so after exit, Ctrl+K opens the command palette and Escape closes it. What the
// program shows is read from its UI probe file (one JSON line per frame).
#include <signal.h>

#include <chrono>
#include <thread>

#include "platform/process.h"
#include "support/image_fixtures.h"
#include "support/keys_support.h"
#include "support/program_probe.h"
#include "support/xvfb.h"

namespace tf::keys_test {
namespace {

using namespace std::chrono_literals;

class KeysProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::find_on_path("xdotool")) << "xdotool is missing: scripts/setup.sh installs it";
        test::write_program_config(w.left, w.right);
    }

    nlohmann::json last_frame() const { return test::last_probe_frame(probe_); }
    bool wait_frame(const std::function<bool(const nlohmann::json&)>& ok) const {
        return test::wait_probe_frame(probe_, ok);
    }
    static std::vector<std::string> rows(const nlohmann::json& f, const std::string& pane) {
        return test::probe_pane_rows(f, pane);
    }
    static std::string cursor_row(const nlohmann::json& f, const std::string& pane) {
        return test::probe_cursor_row(f, pane);
    }
    static bool has_prefix(const nlohmann::json& f, const std::string& prefix) {
        for (const auto& it : f["items"])
            if (std::string(it["name"]).starts_with(prefix)) return true;
        return false;
    }
    void xdotool(std::vector<std::string> args, const std::string& display) {
        test::run_xdotool(std::move(args), display);
    }
    // The text of the first item of the frame named `name`, or nothing.
    static std::optional<std::string> item_text(const nlohmann::json& f, const std::string& name) {
        for (const auto& it : f["items"])
            if (it["name"] == name) return it.value("text", std::string());
        return std::nullopt;
    }

    World w;
    fs::path probe_ = w.root / "probe.jsonl";
};

// The X servers send no key repeats: a key xdotool presses stays one press even when
// xdotool is kept off the processor between the press and the release.
TEST_F(KeysProgram, TabArrowsHiddenFilesAndPalette) {
    test::Xvfb x(1600, 1000, false);
    const test::ChildOptions o = test::program_options(x.display(), w.root, probe_);
    test::Child app(o);
    const std::string err = o.stderr_file;

    // The folders are listed on workers: until its rows are in, a pane shows "Listing…",
    // so the wait is for both whole listings.
    const std::vector<std::string> listed = {"..", "alpha", "beta", "a1.txt", "b2.txt", "c3.txt"};
    nlohmann::json first;
    test::wait_probe_frame(
        probe_,
        [&](const nlohmann::json& f) { return rows(f, "pane_left") == listed && !rows(f, "pane_right").empty(); },
        &first);
    ASSERT_TRUE(first.is_object()) << test::read_file(err);
    ASSERT_EQ(rows(first, "pane_left"), listed) << test::read_file(err);
    EXPECT_EQ(cursor_row(first, "pane_left"), "..");
    EXPECT_EQ(cursor_row(first, "pane_right"), "..");

    // Only a mapped window takes the focus: the search waits for a visible one.
    xdotool({"search", "--sync", "--onlyvisible", "--name", "^TarnwickFiler$", "windowfocus", "--sync", "%1"},
            x.display());

    // Down moves the left pane's cursor.
    xdotool({"key", "Down"}, x.display());
    EXPECT_TRUE(wait_frame([](const nlohmann::json& f) { return cursor_row(f, "pane_left") == "alpha"; }))
        << test::read_file(err);

    // Tab makes the right pane active: Down now moves its cursor, not the left one's.
    xdotool({"key", "Tab"}, x.display());
    xdotool({"key", "Down"}, x.display());
    EXPECT_TRUE(wait_frame([](const nlohmann::json& f) { return cursor_row(f, "pane_right") == "r1.txt"; }))
        << test::read_file(err);
    EXPECT_EQ(cursor_row(last_frame(), "pane_left"), "alpha");

    // Ctrl+H lists the hidden file in both panes' tabs.
    xdotool({"key", "Tab"}, x.display());
    xdotool({"key", "ctrl+h"}, x.display());
    EXPECT_TRUE(wait_frame([](const nlohmann::json& f) {
        const auto r = rows(f, "pane_left");
        return std::find(r.begin(), r.end(), ".hidden") != r.end();
    })) << test::read_file(err);

    // Ctrl+K opens the palette; Escape closes it.
    xdotool({"key", "ctrl+k"}, x.display());
    EXPECT_TRUE(wait_frame([](const nlohmann::json& f) {
        return has_prefix(f, "command_palette/results/palette_row:");
    })) << test::read_file(err);
    xdotool({"key", "Escape"}, x.display());
    EXPECT_TRUE(wait_frame([](const nlohmann::json& f) { return !has_prefix(f, "command_palette/"); }))
        << test::read_file(err);

    app.signal(SIGTERM);
    EXPECT_EQ(app.wait_for(30s), 0) << test::read_file(err);
    const nlohmann::json cfg = w.saved_config();
    ASSERT_TRUE(cfg.is_object());
    EXPECT_EQ(cfg["show_hidden"], true);
}

// F3 in the real program: a picture made by the loader thread and drawn through OpenGL,
// then a text with its Edit button; Escape closes each.
TEST_F(KeysProgram, QuickViewOfAPictureAndAText) {
    test::write_file(w.left / "photo.png", test::png_bytes(test::Pixels::solid(120, 80, 230, 120, 30)));
    test::Xvfb x(1600, 1000, false);
    const test::ChildOptions o = test::program_options(x.display(), w.root, probe_);
    test::Child app(o);
    const std::string err = o.stderr_file;
    ASSERT_TRUE(wait_frame([](const nlohmann::json& f) { return !rows(f, "pane_left").empty(); }))
        << test::read_file(err);
    xdotool({"search", "--sync", "--onlyvisible", "--name", "^TarnwickFiler$", "windowfocus", "--sync", "%1"},
            x.display());

    xdotool({"key", "End"}, x.display());
    ASSERT_TRUE(wait_frame([](const nlohmann::json& f) { return cursor_row(f, "pane_left") == "photo.png"; }))
        << test::read_file(err);
    xdotool({"key", "F3"}, x.display());
    EXPECT_TRUE(wait_frame([&](const nlohmann::json& f) {
        return item_text(f, "quick_view_window/picture") == "image-quickview-" + (w.left / "photo.png").string();
    })) << test::read_file(err);
    EXPECT_EQ(item_text(last_frame(), "quick_view_window/name"), "photo.png");
    xdotool({"key", "Escape"}, x.display());
    EXPECT_TRUE(wait_frame([](const nlohmann::json& f) { return !has_prefix(f, "quick_view_window/"); }))
        << test::read_file(err);

    xdotool({"key", "Up"}, x.display());
    xdotool({"key", "F3"}, x.display());
    EXPECT_TRUE(wait_frame([](const nlohmann::json& f) {
        return item_text(f, "quick_view_window/text_area:quick_view_text") == "three\n" &&
               item_text(f, "quick_view_window/button:Edit").has_value();
    })) << test::read_file(err);
    xdotool({"key", "Escape"}, x.display());
    EXPECT_TRUE(wait_frame([](const nlohmann::json& f) { return !has_prefix(f, "quick_view_window/"); }))
        << test::read_file(err);

    app.signal(SIGTERM);
    EXPECT_EQ(app.wait_for(30s), 0) << test::read_file(err);
}

}  // namespace
}  // namespace tf::keys_test
