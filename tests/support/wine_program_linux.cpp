#include "wine_program.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "files.h"
#include "program_probe.h"

namespace tf::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

fs::path env_path(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? fs::path(v) : fs::path();
}

// Runs a program to its end with `env` on top of this process's environment, its output in
// `log`; its exit status, nullopt when it did not end within `limit`.
std::optional<int> run_with(std::vector<std::string> argv, const std::map<std::string, std::optional<std::string>>& env,
                            const fs::path& log, std::chrono::seconds limit) {
    ChildOptions o;
    o.argv = std::move(argv);
    o.env = env;
    o.stdout_file = log.string();
    o.stderr_file = log.string();
    Child c(o);
    return c.wait_for(limit);
}

// An exclusive lock on a file, held while the object lives. Its holder makes a template
// prefix within its own bounded steps (at most 20 minutes); a lock still held after 25
// minutes is an error that names the file.
class FileLock {
public:
    explicit FileLock(const fs::path& file) : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (fd_ < 0) throw std::runtime_error("cannot open " + file.string());
        const auto end = std::chrono::steady_clock::now() + 25min;
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            const bool held = errno == EWOULDBLOCK;
            if (!held || std::chrono::steady_clock::now() > end) {
                ::close(fd_);
                throw std::runtime_error("cannot lock " + file.string() +
                                         (held ? ": another run held it for 25 minutes" : ""));
            }
            std::this_thread::sleep_for(100ms);
        }
    }
    ~FileLock() { ::close(fd_); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};

// The folders of a prefix whose files Wine only reads: the system's libraries.
bool read_only_part(const fs::path& relative) {
    auto it = relative.begin();
    if (it == relative.end() || *it != "drive_c" || ++it == relative.end() || *it != "windows" ||
        ++it == relative.end())
        return false;
    return *it == "system32" || *it == "syswow64" || *it == "winsxs";
}

}  // namespace

WineSetup wine_setup() {
    return {env_path("TF_WINE_PROGRAM"), env_path("TF_WINE_PROGRAM_PREFIX"), env_path("TF_WINE_PROGRAM_TOOLS")};
}

std::string wine_path(const fs::path& p) {
    std::string text = "Z:" + fs::absolute(p).lexically_normal().string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

std::map<std::string, std::optional<std::string>> wine_environment(const fs::path& prefix) {
    return {{"WINEPREFIX", prefix.string()},
            {"WINEDEBUG", "-all"},
            {"WINEDLLOVERRIDES",
             "mscoree,mshtml=;winemenubuilder.exe=d;xinput1_1,xinput1_2,xinput1_3,xinput1_4,xinput9_1_0=d"},
            {"WAYLAND_DISPLAY", std::nullopt}};
}

void ensure_wine_template(const fs::path& prefix) {
    const fs::path ready = prefix / ".tf-ready";
    if (fs::exists(ready)) return;
    fs::create_directories(prefix.parent_path());
    const FileLock lock(prefix.string() + ".lock");
    if (fs::exists(ready)) return;
    fs::remove_all(prefix);
    const fs::path home = prefix.string() + ".home";
    fs::create_directories(home);
    auto env = wine_environment(prefix);
    env["HOME"] = home.string();
    env["DISPLAY"] = std::nullopt;
    const fs::path log = prefix.string() + ".log";
    // A loaded machine makes a prefix in minutes, not seconds.
    const auto boot = run_with({"wineboot", "--init"}, env, log, 900s);
    const auto ended = run_with({"wineserver", "-w"}, env, log, 300s);
    if (boot != 0 || ended != 0)
        throw std::runtime_error("wineboot failed for " + prefix.string() + ": " + read_file(log));
    write_file(ready, "");
}

void copy_wine_prefix(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path relative = it->path().lexically_relative(from);
        const fs::path target = to / relative;
        if (it->is_symlink()) fs::copy_symlink(it->path(), target);
        else if (it->is_directory()) fs::create_directories(target);
        else if (relative == "wineserver" || relative == ".tf-ready") continue;  // the template's session and mark
        else {
            // A link is impossible across file systems: the file is copied then.
            std::error_code ec;
            if (read_only_part(relative)) fs::create_hard_link(it->path(), target, ec);
            if (!read_only_part(relative) || ec) fs::copy_file(it->path(), target);
        }
    }
}

WineProgram::WineProgram(const fs::path& root, int width, int height)
    : root_(root), prefix_(root / "prefix"), setup_(wine_setup()), x_(width, height, false) {
    if (setup_.program.empty() || setup_.template_prefix.empty())
        throw std::runtime_error("TF_WINE_PROGRAM and TF_WINE_PROGRAM_PREFIX name the program and the template prefix");
    for (const char* d : {"home", "data/Trash/files", "data/Trash/info"}) fs::create_directories(root_ / d);
    ensure_wine_template(setup_.template_prefix);
    copy_wine_prefix(setup_.template_prefix, prefix_);
}

WineProgram::~WineProgram() { end_wine(); }

void WineProgram::end_wine() {
    // Every process of the prefix ends with its Wine session; the program's launcher then
    // ends too. Each step is best effort: a session already gone makes them fail, and the
    // launcher's Child kills it when it goes.
    const auto env = wine_environment(prefix_);
    (void)run_with({"wineserver", "-k"}, env, root_ / "wineserver.txt", 60s);  // best effort, as said
    (void)run_with({"wineserver", "-w"}, env, root_ / "wineserver.txt", 60s);  // best effort, as said
    if (app_ && app_->running()) (void)app_->wait_for(30s);                    // killed with the Child if not
    app_.reset();
}

fs::path WineProgram::config_file() const {
    // The prefix's user folder is named after the account that made it; "Public" is the
    // other one.
    fs::path user = prefix_ / "drive_c/users/root";
    for (const auto& e : fs::directory_iterator(prefix_ / "drive_c/users"))
        if (e.is_directory() && e.path().filename() != "Public") user = e.path();
    return user / "AppData/Roaming/TarnwickFiler/TarnwickFiler/config/config.json";
}

void WineProgram::write_config(const fs::path& left, const fs::path& right, const nlohmann::ordered_json& extra) const {
    nlohmann::ordered_json cfg = {{"theme", "Dark"}, {"left_path", wine_path(left)}, {"right_path", wine_path(right)},
                                  {"lang", "En"},    {"show_hidden", false},         {"hide_about_on_startup", true}};
    for (const auto& [k, v] : extra.items()) cfg[k] = v;
    fs::create_directories(config_file().parent_path());
    write_file(config_file(), cfg.dump(2));
}

void WineProgram::launch(const std::vector<std::string>& args,
                         const std::map<std::string, std::optional<std::string>>& env) {
    window_.clear();
    ChildOptions o;
    o.argv = {"wine", setup_.program.string()};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.env = wine_environment(prefix_);
    o.env["DISPLAY"] = x_.display();
    o.env["HOME"] = (root_ / "home").string();
    o.env["XDG_DATA_HOME"] = (root_ / "data").string();
    o.env["TARNWICK_UI_PROBE"] = wine_path(probe());
    for (const auto& [k, v] : env) o.env[k] = v;
    o.stderr_file = (root_ / "stderr.txt").string();
    o.stdout_file = (root_ / "stdout.txt").string();
    app_ = std::make_unique<Child>(o);
}

void WineProgram::keep_session() const {
    // Without it the next start only pays the session's start again: nothing to fail on.
    (void)run_with({"wineserver", "-p"}, wine_environment(prefix_), root_ / "wineserver.txt", 60s);
}

bool WineProgram::start(const std::vector<std::string>& args,
                        const std::map<std::string, std::optional<std::string>>& env) {
    launch(args, env);
    return find_window();
}

bool WineProgram::find_window() {
    window_.clear();
    // Only a mapped window takes the focus: the search is made until a visible one is there
    // (the first start of a prefix's session takes a while on a loaded machine). One search
    // fails now and then while Wine makes and drops its hidden windows (BadWindow): the next
    // one is made.
    ChildOptions s;
    s.argv = {"xdotool", "search", "--onlyvisible", "--name", "^TarnwickFiler$"};
    s.env = {{"DISPLAY", x_.display()}};
    s.stdout_file = (root_ / "window.txt").string();
    s.stderr_file = (root_ / "search.txt").string();
    const auto end = std::chrono::steady_clock::now() + 300s;
    while (window_.empty()) {
        if (Child(s).wait_for(30s) == 0) {
            window_ = read_file(root_ / "window.txt");
            window_ = window_.substr(0, window_.find('\n'));
        }
        if (!window_.empty()) break;
        if (!app_->running() || std::chrono::steady_clock::now() > end) {
            start_failure_ = app_->running() ? "no visible window named TarnwickFiler came"
                                             : "the program ended before showing its window";
            return false;
        }
        std::this_thread::sleep_for(100ms);
    }
    xdotool({"windowfocus", "--sync", window_});
    return true;
}

std::optional<int> WineProgram::close(std::chrono::seconds limit) {
    if (!app_ || (window_.empty() && !find_window())) return std::nullopt;
    xdotool({"windowfocus", "--sync", window_});
    xdotool({"key", "alt+F4"});
    return app_->wait_for(limit);
}

bool WineProgram::running() { return app_ && app_->running(); }

std::string WineProgram::failure() const {
    std::string text = start_failure_;
    if (!text.empty()) text += "\n";
    text += "stderr: " + read_file(root_ / "stderr.txt");
    const json f = last_frame();
    if (f.is_object()) {
        // Its texts, but for the panes' column headers and rows' cells.
        text += "\nlast frame:";
        for (const auto& it : f["items"]) {
            const std::string name = it["name"];
            const auto row = name.find("/row:");
            if (name.find("/header/") != std::string::npos ||
                (row != std::string::npos && name.find('/', row + 5) != std::string::npos))
                continue;
            if (it.contains("text") && it["text"].is_string())
                text += "\n  " + name + " = " + it["text"].get<std::string>();
        }
    }
    return text;
}

json WineProgram::last_frame() const { return last_probe_frame(probe()); }

bool WineProgram::wait_frame(const std::function<bool(const json&)>& ok, json* seen, std::chrono::seconds limit) const {
    return wait_probe_frame(probe(), ok, seen, limit);
}

json WineProgram::wait_item(const std::string& name, std::chrono::seconds limit) const {
    return wait_item(
        [&](const json& it) {
            const std::string n = it["name"];
            return n == name || n.ends_with("/" + name);
        },
        limit);
}

json WineProgram::wait_item(const std::function<bool(const json&)>& match, std::chrono::seconds limit) const {
    json found;
    wait_frame(
        [&](const json& f) {
            for (const auto& it : f["items"])
                if (it.value("visible", true) && match(it)) {
                    found = it;
                    return true;
                }
            return false;
        },
        nullptr, limit);
    return found;
}

bool WineProgram::cursor_to(const std::string& pane, const std::string& row) const {
    for (int i = 0; i < 64; ++i) {
        const std::string at = probe_cursor_row(last_frame(), pane);
        if (at == row) return true;
        key("Down");
        if (!wait_frame([&](const json& f) { return probe_cursor_row(f, pane) != at; })) return false;
    }
    return false;
}

bool WineProgram::wait_job_done(int number) const {
    const std::string job = "progress_panel/job:" + (number > 0 ? std::to_string(number) + "/" : std::string());
    return wait_item([&](const json& it) {
               const std::string n = it["name"];
               return n.starts_with(job) && n.ends_with("/summary") && it.value("text", "").starts_with("Done");
           })
        .is_object();
}

void WineProgram::xdotool(std::vector<std::string> args) const { run_xdotool(std::move(args), x_.display()); }

void WineProgram::key(const std::string& keys) const { xdotool({"key", keys}); }

void WineProgram::type(const std::string& text) const { xdotool({"type", "--delay", "40", text}); }

void WineProgram::click(const json& item, int button, double from_left) const {
    ASSERT_TRUE(item.is_object()) << "no item to click";
    const std::string name = item["name"];
    // The pointer goes to the item's place, then the frames drawn after the move are
    // awaited: a window that was still finding its place (centred once its size is known)
    // may have moved the item, which is then looked up again. The click is made once a frame
    // drawn with the pointer there shows the item under it.
    json it = item;
    for (int attempt = 0; attempt < 6; ++attempt) {
        const auto& r = it["rect"];
        const double half = r[2].get<double>() / 2;
        const double dx = from_left >= 0 ? std::min(from_left, half) : half;
        const int cx = static_cast<int>(r[0].get<double>() + dx);
        const int cy = static_cast<int>(r[1].get<double>() + r[3].get<double>() / 2);
        const json before = last_frame();
        const long long seen = before.is_object() ? before["frame"].get<long long>() : -1;
        // Two moves, so that the pointer moves even when it was there already.
        xdotool({"mousemove", "--window", window_, std::to_string(cx + 2), std::to_string(cy)});
        xdotool({"mousemove", "--window", window_, std::to_string(cx), std::to_string(cy)});
        json now;
        const bool drawn = wait_frame(
            [&](const json& f) { return f["frame"].get<long long>() > seen && frame_item(f, name) != nullptr; }, &now,
            60s);
        ASSERT_TRUE(drawn) << "no frame with " << name << " after the pointer moved\n" << failure();
        it = *frame_item(now, name);
        const auto& n = it["rect"];
        const double x0 = n[0].get<double>(), y0 = n[1].get<double>();
        if (cx >= x0 && cx < x0 + n[2].get<double>() && cy >= y0 && cy < y0 + n[3].get<double>()) {
            xdotool({"click", std::to_string(button)});
            return;
        }
    }
    FAIL() << name << " keeps moving away from the pointer\n" << failure();
}

bool WineProgram::fill(const json& field, const std::string& text) const {
    const std::string name = field["name"];
    const auto shows = [&](const std::string& wanted) {
        return [&, wanted](const json& f) { return frame_text(f, name) == wanted; };
    };
    // Keys that come while the field is not yet the active one, or in a burst on a loaded
    // machine, can go astray: the field is made active first (its probe item carries the
    // cursor mark then), what it holds is taken away one BackSpace at a time from its end
    // and each character is awaited on screen before the next key. (A Ctrl+A that selects
    // it all was seen lost under load, each BackSpace after it then taking one character.)
    // A field that does not show what was typed is typed again, at most three times.
    for (int attempt = 0; attempt < 3; ++attempt) {
        click(field);
        if (!wait_frame(
                [&](const json& f) {
                    const json* it = frame_item(f, name);
                    return it != nullptr && it->value("cursor", false);
                },
                nullptr, 60s))
            continue;
        key("End");
        std::string left = frame_text(last_frame(), name).value_or("");
        bool cleared = true;
        while (cleared && !left.empty()) {
            while (!left.empty()) {  // one character: its UTF-8 bytes up to its first
                const auto byte = static_cast<unsigned char>(left.back());
                left.pop_back();
                if ((byte & 0xC0) != 0x80) break;
            }
            key("BackSpace");
            cleared = wait_frame(shows(left), nullptr, 60s);
        }
        if (!cleared) continue;
        bool typed = true;
        for (std::size_t i = 0; typed && i < text.size(); ++i) {
            xdotool({"type", text.substr(i, 1)});
            typed = wait_frame(shows(text.substr(0, i + 1)), nullptr, 60s);
        }
        if (typed) return true;
    }
    return false;
}

RgbaImage WineProgram::screenshot() const {
    RgbaImage shot;
    // The window's place and size on the screen, as shell assignments.
    ChildOptions g;
    g.argv = {"xdotool", "getwindowgeometry", "--shell", window_};
    g.env = {{"DISPLAY", x_.display()}};
    g.stdout_file = (root_ / "geometry.txt").string();
    if (Child(g).wait_for(30s) != 0) return shot;
    std::map<std::string, int> geo;
    std::istringstream in(read_file(root_ / "geometry.txt"));
    for (std::string line; std::getline(in, line);)
        if (const auto eq = line.find('='); eq != std::string::npos && line.substr(0, eq) != "WINDOW")
            geo[line.substr(0, eq)] = std::stoi(line.substr(eq + 1));
    const fs::path png = root_ / "screenshot.png";
    fs::remove(png);
    const auto grabbed =
        run_with({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "x11grab", "-draw_mouse", "0",
                  "-video_size", std::to_string(geo["WIDTH"]) + "x" + std::to_string(geo["HEIGHT"]), "-i",
                  x_.display() + "+" + std::to_string(geo["X"]) + "," + std::to_string(geo["Y"]), "-frames:v", "1",
                  png.string()},
                 {}, root_ / "grab.txt", 60s);
    if (grabbed != 0) return shot;
    return read_png(png);
}

const json* frame_item(const json& f, const std::string& name) {
    if (!f.is_object()) return nullptr;
    for (const auto& it : f["items"]) {
        const std::string n = it["name"];
        if (n == name || n.ends_with("/" + name)) return &it;
    }
    return nullptr;
}

std::optional<std::string> frame_text(const json& f, const std::string& name) {
    const json* it = frame_item(f, name);
    if (it == nullptr || !it->contains("text") || !(*it)["text"].is_string()) return std::nullopt;
    return (*it)["text"].get<std::string>();
}

bool frame_has_prefix(const json& f, const std::string& prefix) {
    if (!f.is_object()) return false;
    for (const auto& it : f["items"])
        if (it["name"].get<std::string>().starts_with(prefix)) return true;
    return false;
}

}  // namespace tf::test
