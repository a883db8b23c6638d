#pragma once
// Helpers of the tests that run the real program under a private X server: the config
// it starts from, its UI probe file (one JSON line per frame) and xdotool.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/config_paths.h"
#include "process.h"
#include "support/test_paths.h"

namespace tf::test {

// Writes the config the program reads at start (at `file`): both panes on the given
// folders, English, dark, hidden files off, no About dialog.
inline void write_program_config(const std::filesystem::path& left, const std::filesystem::path& right,
                                 const std::filesystem::path& file = config_file_path()) {
    const nlohmann::ordered_json cfg = {
        {"theme", "Dark"}, {"left_path", left.string()}, {"right_path", right.string()},
        {"lang", "En"},    {"show_hidden", false},       {"hide_about_on_startup", true}};
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << cfg.dump(2);
}

// How the program is started: on the display, with HOME, TMPDIR and the XDG folders
// under `root` (home, tmp, cfg, data), software rendering, its probe file at `probe` and
// its error output in root/stderr.txt.
inline ChildOptions program_options(const std::string& display, const std::filesystem::path& root,
                                    const std::filesystem::path& probe) {
    ChildOptions o;
    o.argv = {tf::test::binary_dir().string() + "/tarnwickfiler"};
    o.env = {{"DISPLAY", display},
             {"WAYLAND_DISPLAY", std::nullopt},
             {"HOME", (root / "home").string()},
             {"XDG_CONFIG_HOME", (root / "cfg").string()},
             {"XDG_DATA_HOME", (root / "data").string()},
             {"XDG_DATA_DIRS", "/usr/local/share:/usr/share"},
             {"TMPDIR", (root / "tmp").string()},
             {"LIBGL_ALWAYS_SOFTWARE", "1"},
             {"TARNWICK_UI_PROBE", probe.string()}};
    o.stderr_file = (root / "stderr.txt").string();
    return o;
}

// The whole lines of the probe file, in order. A line is whole once its line break is
// written: the program may be writing the next frame while the test reads, and a line cut
// short must not pass for a frame.
inline std::vector<std::string> probe_lines(const std::filesystem::path& probe) {
    std::ifstream in(probe, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
        if (nl > start) lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

// The last whole frame the program wrote to its probe file (null before the first).
inline nlohmann::json last_probe_frame(const std::filesystem::path& probe) {
    const std::vector<std::string> lines = probe_lines(probe);
    if (lines.empty()) return nullptr;
    return nlohmann::json::parse(lines.back(), nullptr, false);
}

// How many times the waits for the program's frames are stretched: TF_TEST_WAIT_SCALE, a
// whole number (1 when unset). `make test-asan` sets it: its program draws several times
// slower, and typing a long path into it takes longer than a normal build's limit.
inline int probe_wait_scale() {
    const char* v = std::getenv("TF_TEST_WAIT_SCALE");
    const int n = v != nullptr ? std::atoi(v) : 1;
    return n > 1 ? n : 1;
}

// Waits (a generous bound for "does not hang", not a measure) until the last frame
// satisfies `ok`. The last frame read is left in `*seen` when given.
inline bool wait_probe_frame(const std::filesystem::path& probe, const std::function<bool(const nlohmann::json&)>& ok,
                             nlohmann::json* seen = nullptr, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit * probe_wait_scale();
    while (std::chrono::steady_clock::now() < end) {
        const nlohmann::json f = last_probe_frame(probe);
        if (seen != nullptr) *seen = f;
        if (f.is_object() && ok(f)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The item of that name in the frame when it is shown (drawn, and not in a window hidden
// in that frame), or null.
inline const nlohmann::json* probe_item_shown(const nlohmann::json& frame, std::string_view name) {
    if (!frame.is_object() || !frame.contains("items")) return nullptr;
    for (const auto& it : frame["items"])
        if (it["name"] == name) return it.value("visible", true) ? &it : nullptr;
    return nullptr;
}

// Waits until the item of that name is shown at the same place in the last two frames the
// program wrote, and gives it (null when it never is). A window that has just appeared
// settles over its first frames, which the program draws without input (measured, fitted
// to its content, centred again): a click aimed from one of them can land where the item
// no longer is.
inline std::optional<nlohmann::json> wait_probe_item_settled(const std::filesystem::path& probe, std::string_view name,
                                                             std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit * probe_wait_scale();
    while (std::chrono::steady_clock::now() < end) {
        const std::vector<std::string> lines = probe_lines(probe);
        if (lines.size() >= 2) {
            const nlohmann::json before = nlohmann::json::parse(lines[lines.size() - 2], nullptr, false);
            const nlohmann::json last = nlohmann::json::parse(lines.back(), nullptr, false);
            const nlohmann::json* a = probe_item_shown(before, name);
            const nlohmann::json* b = probe_item_shown(last, name);
            if (a != nullptr && b != nullptr && (*a)["rect"] == (*b)["rect"]) return *b;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

// The rows of a pane ("pane_left" / "pane_right"): its top-level row items.
inline std::vector<std::string> probe_pane_rows(const nlohmann::json& f, const std::string& pane) {
    std::vector<std::string> out;
    const std::string prefix = "pane_area/" + pane + "/details/row:";
    for (const auto& it : f["items"]) {
        const std::string name = it["name"];
        if (name.starts_with(prefix) && name.find('/', prefix.size()) == std::string::npos) out.push_back(it["text"]);
    }
    return out;
}

// Whether a pane shows a top-level row of text `row`.
inline bool probe_pane_has_row(const nlohmann::json& f, const std::string& pane, const std::string& row) {
    const auto rows = probe_pane_rows(f, pane);
    return std::find(rows.begin(), rows.end(), row) != rows.end();
}

// The text of the pane's row that holds the cursor, "" when none shows.
inline std::string probe_cursor_row(const nlohmann::json& f, const std::string& pane) {
    const std::string prefix = "pane_area/" + pane + "/details/row:";
    for (const auto& it : f["items"]) {
        const std::string name = it["name"];
        if (name.starts_with(prefix) && name.find('/', prefix.size()) == std::string::npos && it.value("cursor", false))
            return it["text"];
    }
    return {};
}

// Runs xdotool with these arguments on the display; fails the test when it fails.
inline void run_xdotool(std::vector<std::string> args, const std::string& display) {
    args.insert(args.begin(), "xdotool");
    ChildOptions o;
    o.argv = args;
    o.env = {{"DISPLAY", display}};
    Child c(o);
    ASSERT_EQ(c.wait_for(std::chrono::seconds(30)), 0) << args[1];
}

}  // namespace tf::test
