// The real program under a private X server, keys sent through xdotool in quick
// bursts: every press counts, whether a press and its release fall into one frame of
// the program or the key is held across frames, and whether the program is still drawing
// its first frames. What the program shows is read from its UI probe file.
#include <signal.h>

#include <fmt/format.h>
#include <chrono>

#include "support/keys_support.h"
#include "support/program_probe.h"
#include "support/xvfb.h"

namespace tf::keys_test {
namespace {

using namespace std::chrono_literals;

class KeyTapsProgram : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 1; i <= 65; ++i) write_text(w.left / fmt::format("n{:02}.txt", i), "n\n");
        test::write_program_config(w.left, w.right);
    }

    nlohmann::json last_frame() const { return test::last_probe_frame(probe_); }
    bool wait_frame(const std::function<bool(const nlohmann::json&)>& ok) {
        return test::wait_probe_frame(probe_, ok, &seen, 60s);
    }
    static int frame_number(const nlohmann::json& f) { return f.is_object() ? f["frame"].get<int>() : 0; }
    static std::string cursor_row(const nlohmann::json& f) { return test::probe_cursor_row(f, "pane_left"); }
    static std::optional<std::string> palette_query(const nlohmann::json& f) {
        for (const auto& it : f["items"]) {
            const std::string name = it["name"];
            if (name.starts_with("command_palette/") && name.find("palette_query") != std::string::npos &&
                it.contains("text"))
                return it["text"].get<std::string>();
        }
        return std::nullopt;
    }
    void xdotool(std::vector<std::string> args) { test::run_xdotool(std::move(args), x.display()); }
    // `n` taps of `key` in one xdotool run, `delay_ms` from one press to the next: xdotool
    // holds each key for half of it.
    void tap(int n, const std::string& key, const std::string& delay_ms) {
        std::vector<std::string> args{"key", "--delay", delay_ms};
        for (int i = 0; i < n; ++i) args.push_back(key);
        xdotool(args);
    }
    // The rows of the left pane in listing order: folders first, then files by name.
    std::vector<std::string> expected_rows() const {
        std::vector<std::string> r{"..", "alpha", "beta", "a1.txt", "b2.txt", "c3.txt"};
        for (int i = 1; i <= 65; ++i) r.push_back(fmt::format("n{:02}.txt", i));
        return r;
    }

    World w;
    fs::path probe_ = w.root / "probe.jsonl";
    test::Xvfb x{1600, 1000, false};
    nlohmann::json seen;
};

TEST_F(KeyTapsProgram, HeldAndTappedDownAndBackspaceTapsAllCount) {
    const test::ChildOptions o = test::program_options(x.display(), w.root, probe_);
    test::Child app(o);
    const std::string err = o.stderr_file;
    const std::vector<std::string> rows = expected_rows();

    // Right after the first frame that lists the folder: the program is still drawing its
    // first, slow frames, so presses pile up between two of its frames.
    ASSERT_TRUE(wait_frame([](const nlohmann::json& f) { return cursor_row(f) == ".."; })) << test::read_file(err);
    // Only a mapped window takes the focus: the search waits for a visible one.
    xdotool({"search", "--sync", "--onlyvisible", "--name", "^TarnwickFiler$", "windowfocus", "--sync", "%1"});

    // Twenty presses, each held until the program has drawn a frame with it down; the
    // release and the next press are sent together.
    for (int i = 0; i < 20; ++i) {
        const int before = frame_number(last_frame());
        xdotool({"keydown", "Down"});
        ASSERT_TRUE(wait_frame([&](const nlohmann::json& f) { return frame_number(f) > before; }));
        xdotool({"keyup", "Down"});
    }
    EXPECT_TRUE(wait_frame([&](const nlohmann::json& f) { return cursor_row(f) == rows[20]; }))
        << "held: cursor on " << cursor_row(seen) << "\n"
        << test::read_file(err);

    // Twenty taps in one burst, 2 ms apart: twenty in about 40 ms, several in each of the
    // program's frames.
    tap(20, "Down", "2");
    EXPECT_TRUE(wait_frame([&](const nlohmann::json& f) { return cursor_row(f) == rows[40]; }))
        << "tapped: cursor on " << cursor_row(seen) << "\n"
        << test::read_file(err);

    // Twenty taps as a person types them: each key held 60 ms, 60 ms to the next press.
    tap(20, "Down", "120");
    EXPECT_TRUE(wait_frame([&](const nlohmann::json& f) { return cursor_row(f) == rows[60]; }))
        << "typed taps: cursor on " << cursor_row(seen) << "\n"
        << test::read_file(err);

    // Ten Backspace taps in the palette's field remove ten characters.
    xdotool({"key", "ctrl+k"});
    ASSERT_TRUE(wait_frame([](const nlohmann::json& f) { return palette_query(f).has_value(); }))
        << test::read_file(err);
    xdotool({"type", "--delay", "2", "abcdefghijklmn"});
    ASSERT_TRUE(wait_frame([](const nlohmann::json& f) { return palette_query(f) == "abcdefghijklmn"; }))
        << "query " << palette_query(seen).value_or("(none)");
    tap(10, "BackSpace", "2");
    EXPECT_TRUE(wait_frame([](const nlohmann::json& f) { return palette_query(f) == "abcd"; }))
        << "query " << palette_query(seen).value_or("(none)");
    // Text typed right after the Backspaces keeps its place behind them.
    xdotool({"key", "--delay", "2", "BackSpace", "BackSpace", "x", "BackSpace", "y"});
    EXPECT_TRUE(wait_frame([](const nlohmann::json& f) { return palette_query(f) == "aby"; }))
        << "query " << palette_query(seen).value_or("(none)");
    // Ten Backspace taps, each held 60 ms, remove ten characters.
    xdotool({"type", "--delay", "2", "cdefghijkl"});
    ASSERT_TRUE(wait_frame([](const nlohmann::json& f) { return palette_query(f) == "abycdefghijkl"; }))
        << "query " << palette_query(seen).value_or("(none)");
    tap(10, "BackSpace", "120");
    EXPECT_TRUE(wait_frame([](const nlohmann::json& f) { return palette_query(f) == "aby"; }))
        << "query " << palette_query(seen).value_or("(none)");

    app.signal(SIGTERM);
    EXPECT_EQ(app.wait_for(30s), 0) << test::read_file(err);
}

}  // namespace
}  // namespace tf::keys_test
