// The real program under a private X server, driven with xdotool: Tab switches panes and
// the arrows move the cursor of the active one, Ctrl+H shows hidden files and config.json
// says so after exit, Ctrl+K opens the command palette and Escape closes it. What the
// program shows is read from its UI probe file (one JSON line per frame).
#include <signal.h>

#include <chrono>
#include <thread>

#include "support/keys_support.h"
#include "platform/process.h"
#include "support/xvfb.h"

namespace tf::keys_test {
namespace {

using namespace std::chrono_literals;

class KeysProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!platform::find_on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed";
        nlohmann::ordered_json cfg = {{"theme", "Dark"},
                                      {"left_path", w.left.string()},
                                      {"right_path", w.right.string()},
                                      {"lang", "En"},
                                      {"show_hidden", false},
                                      {"hide_about_on_startup", true}};
        fs::create_directories(config_file_path().parent_path());
        write_text(config_file_path(), cfg.dump(2));
    }

    // The last frame the program wrote to its probe file (null before the first).
    nlohmann::json last_frame() const {
        std::ifstream in(probe_);
        std::string line, last;
        while (std::getline(in, line))
            if (!line.empty()) last = line;
        if (last.empty()) return nullptr;
        return nlohmann::json::parse(last, nullptr, false);
    }
    // Waits (a generous bound, not a measure) until the last frame satisfies `ok`.
    bool wait_frame(const std::function<bool(const nlohmann::json&)>& ok) const {
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < end) {
            const nlohmann::json f = last_frame();
            if (f.is_object() && ok(f)) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    // The rows of a pane (top-level row items) and the one holding the cursor.
    static std::vector<std::string> rows(const nlohmann::json& f, const std::string& pane) {
        std::vector<std::string> out;
        const std::string prefix = "pane_area/" + pane + "/details/row:";
        for (const auto& it : f["items"]) {
            const std::string name = it["name"];
            if (name.starts_with(prefix) && name.find('/', prefix.size()) == std::string::npos) out.push_back(it["text"]);
        }
        return out;
    }
    static std::string cursor_row(const nlohmann::json& f, const std::string& pane) {
        const std::string prefix = "pane_area/" + pane + "/details/row:";
        for (const auto& it : f["items"]) {
            const std::string name = it["name"];
            if (name.starts_with(prefix) && name.find('/', prefix.size()) == std::string::npos &&
                it.value("cursor", false))
                return it["text"];
        }
        return {};
    }
    static bool has_prefix(const nlohmann::json& f, const std::string& prefix) {
        for (const auto& it : f["items"])
            if (std::string(it["name"]).starts_with(prefix)) return true;
        return false;
    }
    void xdotool(std::vector<std::string> args, const std::string& display) {
        args.insert(args.begin(), "xdotool");
        test::ChildOptions o;
        o.argv = args;
        o.env = {{"DISPLAY", display}};
        test::Child c(o);
        ASSERT_EQ(c.wait_for(30s), 0) << args[1];
    }

    World w;
    fs::path probe_ = w.root / "probe.jsonl";
};

TEST_F(KeysProgram, TabArrowsHiddenFilesAndPalette) {
    test::Xvfb x(1600, 1000);
    test::ChildOptions o;
    o.argv = {std::string(TF_BINARY_DIR) + "/tarnwickfiler"};
    o.env = {{"DISPLAY", x.display()},
             {"WAYLAND_DISPLAY", std::nullopt},
             {"HOME", (w.root / "home").string()},
             {"XDG_CONFIG_HOME", (w.root / "cfg").string()},
             {"XDG_DATA_HOME", (w.root / "data").string()},
             {"XDG_DATA_DIRS", "/usr/local/share:/usr/share"},
             {"TMPDIR", (w.root / "tmp").string()},
             {"LIBGL_ALWAYS_SOFTWARE", "1"},
             {"TARNWICK_UI_PROBE", probe_.string()}};
    o.stderr_file = (w.root / "stderr.txt").string();
    test::Child app(o);
    const std::string err = o.stderr_file;

    ASSERT_TRUE(wait_frame([](const nlohmann::json& f) { return !rows(f, "pane_left").empty(); }))
        << test::read_file(err);
    const nlohmann::json first = last_frame();
    EXPECT_EQ(rows(first, "pane_left"),
              (std::vector<std::string>{"..", "alpha", "beta", "a1.txt", "b2.txt", "c3.txt"}));
    EXPECT_EQ(cursor_row(first, "pane_left"), "..");
    EXPECT_EQ(cursor_row(first, "pane_right"), "..");

    xdotool({"search", "--sync", "--name", "^TarnwickFiler$", "windowfocus", "--sync", "%1"}, x.display());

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
    EXPECT_TRUE(wait_frame([](const nlohmann::json& f) { return has_prefix(f, "command_palette/results/palette_row:"); }))
        << test::read_file(err);
    xdotool({"key", "Escape"}, x.display());
    EXPECT_TRUE(wait_frame([](const nlohmann::json& f) { return !has_prefix(f, "command_palette/"); }))
        << test::read_file(err);

    app.signal(SIGTERM);
    EXPECT_EQ(app.wait_for(30s), 0) << test::read_file(err);
    const nlohmann::json cfg = w.saved_config();
    ASSERT_TRUE(cfg.is_object());
    EXPECT_EQ(cfg["show_hidden"], true);
}

}  // namespace
}  // namespace tf::keys_test
