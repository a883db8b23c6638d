#pragma once
// The Windows program of the cross build run under Wine from a Linux test program, as a
// user would run it: a private X server, a Wine prefix of its own (copied from a template
// prefix made once under a lock), the configuration in the prefix's roaming application
// data folder, the UI probe file, the Recycle Bin (Wine's freedesktop trash of
// XDG_DATA_HOME) and the error output in the case's folder, and xdotool for the keys and
// clicks. The program and its Wine processes end with the object on every path.
//
// The Windows build's CTest names the program (TF_WINE_PROGRAM), the template prefix
// (TF_WINE_PROGRAM_PREFIX) and the folder of the Windows tools (TF_WINE_PROGRAM_TOOLS).
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "png_read.h"
#include "process.h"
#include "xvfb.h"

namespace tf::test {

// What the Windows build's CTest hands the driver (empty paths when it gives none).
struct WineSetup {
    std::filesystem::path program;          // tarnwickfiler.exe
    std::filesystem::path template_prefix;  // the prefix every case copies
    std::filesystem::path tools;            // ffmpeg.exe and ffprobe.exe
};
WineSetup wine_setup();

// A Linux path as the Windows program sees it through Wine's drive Z: (the host's /):
// "Z:\a\b" for "/a/b".
std::string wine_path(const std::filesystem::path& p);

// The environment of every Wine process of a prefix: the prefix, Wine's own messages
// silenced, no .NET or HTML engine offered, no menu entries made, and no game controller
// library (Wine's XInput thread outlives the library GLFW unloads at exit and faults).
std::map<std::string, std::optional<std::string>> wine_environment(const std::filesystem::path& prefix);

// Makes the template prefix once: the first caller makes it under a lock (wineboot, then
// the Wine session ended) while the others wait; a prefix already made is kept. Its user
// folders link to a home beside it, never to the user's. Throws when wineboot fails.
void ensure_wine_template(const std::filesystem::path& prefix);

// A copy of the template prefix at `to`: the system's libraries hard-linked (Wine never
// writes them), the registry and the user folders copied.
void copy_wine_prefix(const std::filesystem::path& from, const std::filesystem::path& to);

class WineProgram {
public:
    // Everything lives under `root`: prefix/, data/ (XDG_DATA_HOME, its Trash made),
    // home/, probe.jsonl and stderr.txt. The X server has the given size.
    explicit WineProgram(const std::filesystem::path& root, int width = 1600, int height = 1000);
    ~WineProgram();
    WineProgram(const WineProgram&) = delete;
    WineProgram& operator=(const WineProgram&) = delete;

    // The configuration file the program reads at start, in the prefix's roaming folder.
    std::filesystem::path config_file() const;
    // Writes it: both panes on the given folders (as Windows paths), English, dark, hidden
    // files off, no About dialog, then the fields of `extra` (replacing those named).
    void write_config(const std::filesystem::path& left, const std::filesystem::path& right,
                      const nlohmann::ordered_json& extra = nlohmann::ordered_json::object()) const;

    // Starts `wine program args...` on the display (plus `env`), then waits for a visible
    // window named "TarnwickFiler" and gives it the keyboard focus. False (the reason in
    // failure()) when no window comes.
    bool start(const std::vector<std::string>& args = {},
               const std::map<std::string, std::optional<std::string>>& env = {});
    // Only starts it (what start() does before waiting for the window); a program started
    // before must have ended.
    void launch(const std::vector<std::string>& args = {},
                const std::map<std::string, std::optional<std::string>>& env = {});
    // Keeps the prefix's Wine session running once its programs end, until the object goes
    // (`wineserver -p`): a program started next finds Wine's services running.
    void keep_session() const;
    // Alt+F4 to the window, as a user closes it, and waits for the program to end: its exit
    // status, nullopt when it did not end in time.
    std::optional<int> close(std::chrono::seconds limit = std::chrono::seconds(120));
    bool running();

    const std::string& display() const { return x_.display(); }
    const std::string& window() const { return window_; }
    const std::filesystem::path& root() const { return root_; }
    const std::filesystem::path& prefix() const { return prefix_; }
    std::filesystem::path probe() const { return root_ / "probe.jsonl"; }
    std::filesystem::path trash() const { return root_ / "data/Trash"; }
    // The program's error output and the last frame, for failure messages.
    std::string failure() const;

    // Frames: the last whole one (null before the first), and a wait (a generous bound for
    // "does not hang" on a loaded machine, never a measure) until the last one satisfies
    // `ok`; the last frame read is left in `*seen` when given.
    nlohmann::json last_frame() const;
    bool wait_frame(const std::function<bool(const nlohmann::json&)>& ok, nlohmann::json* seen = nullptr,
                    std::chrono::seconds limit = std::chrono::seconds(180)) const;
    // Waits for an item of the last frame whose name is `name` or ends with "/" + name; a
    // copy of it, or null.
    nlohmann::json wait_item(const std::string& name, std::chrono::seconds limit = std::chrono::seconds(180)) const;
    nlohmann::json wait_item(const std::function<bool(const nlohmann::json&)>& match,
                             std::chrono::seconds limit = std::chrono::seconds(180)) const;

    // Presses Down until the cursor of `pane` ("pane_left"/"pane_right", the active one)
    // is on `row`, each move awaited; false when it does not get there.
    bool cursor_to(const std::string& pane, const std::string& row) const;
    // Waits until the progress panel shows job `number` (any job when 0) done.
    bool wait_job_done(int number = 0) const;

    // xdotool: keys (xdotool's names, "F5", "ctrl+z"), typed text, and a click with the
    // button at the middle of a probe item (`from_left` points into it instead).
    void key(const std::string& keys) const;
    void type(const std::string& text) const;
    void click(const nlohmann::json& item, int button = 1, double from_left = -1) const;
    // A text field: clicked, its text selected (Ctrl+A) and replaced by `text`; false when
    // it does not come to show `text` (the case then fails).
    bool fill(const nlohmann::json& field, const std::string& text) const;

    // What the window shows now, grabbed from the X server (ffmpeg's x11grab), in the
    // window's coordinates (those of the probe's rectangles); empty when the grab fails.
    RgbaImage screenshot() const;

private:
    void xdotool(std::vector<std::string> args) const;
    bool find_window();
    void end_wine();

    std::filesystem::path root_, prefix_;
    WineSetup setup_;
    Xvfb x_;
    std::unique_ptr<Child> app_;
    std::string window_;
    std::string start_failure_;
};

// Helpers on probe frames: the first item named `name` or ending with "/" + name (null when
// none), its text, and whether some item's name starts with `prefix`.
const nlohmann::json* frame_item(const nlohmann::json& f, const std::string& name);
std::optional<std::string> frame_text(const nlohmann::json& f, const std::string& name);
bool frame_has_prefix(const nlohmann::json& f, const std::string& prefix);

}  // namespace tf::test
