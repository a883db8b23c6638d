#pragma once
// Fixture of the keyboard and palette tests: a fresh folder tree per world (the user's
// folders inside it, support/user_env.h), an App with both panes on local folders, and a UI driver
// whose frame runs what the UI step runs for the keys: the zoom keys, the dispatcher, an
// optional probe of what is left for later widgets, and the command palette.
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/config_paths.h"
#include "app/config_read.h"
#include "pane/listing.h"
#include "pane/navigation.h"
#include "platform/save_file_picker.h"
#include "running_jobs.h"
#include "shell/keyboard.h"
#include "shell/palette.h"
#include "temp_dir.h"
#include "ui/key_events.h"
#include "ui_driver.h"
#include "user_env.h"
#include "util/lang.h"

namespace tf::keys_test {

namespace fs = std::filesystem;

inline void write_text(const fs::path& p, std::string_view text) {
    std::ofstream out(p, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

inline std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One key event of a frame.
struct Ev {
    int key;
    int mods = 0;
    std::string name = {};
    KeyAction action = KeyAction::Press;
};

// A folder tree and an App on it. left: alpha/ beta/ a1.txt b2.txt c3.txt .hidden;
// right: r1.txt.
class World {
public:
    World() {
        for (const char* d : {"cfg", "data", "left/alpha", "left/beta", "right"}) fs::create_directories(root / d);
        write_text(left / "a1.txt", "one\n");
        write_text(left / "b2.txt", "two\n");
        write_text(left / "c3.txt", "three\n");
        write_text(left / ".hidden", "h");
        write_text(right / "r1.txt", "r");
        language_ = ui_language_flag.load();
        ui_language_flag = 1;
        app = std::make_unique<App>();
        app->config = app_config_default();
        app->panes[0] = new_pane(left, false);
        app->panes[1] = new_pane(right, false);
    }
    ~World() {
        if (!test::end_running_jobs(app->job_queue)) tmp.keep();
        app.reset();
        ui_language_flag = language_;
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    Pane& lp() { return app->panes[0]; }
    Pane& rp() { return app->panes[1]; }
    Tab& lt() { return active_tab(app->panes[0]); }
    Tab& rt() { return active_tab(app->panes[1]); }
    std::size_t row(const Tab& tab, std::string_view name) const {
        for (std::size_t i = 0; i < tab.entries.size(); ++i)
            if (tab.entries[i].name == name) return i;
        ADD_FAILURE() << "no row " << name;
        return 0;
    }
    // The left tab's cursor on the named row.
    void cursor_on(std::string_view name) { lt().cursor = row(lt(), name); }
    std::string status() const { return app->status_message ? app->status_message->text : std::string(); }
    // config.json as written, or null when there is none.
    nlohmann::json saved_config() const {
        const fs::path p = config_file_path();
        if (!fs::exists(p)) return nullptr;
        return nlohmann::json::parse(read_text(p), nullptr, false);
    }

    test::TempDir tmp;
    fs::path root = tmp.path();
    test::UserEnv user{root};
    fs::path left = root / "left";
    fs::path right = root / "right";
    std::unique_ptr<App> app;

private:
    std::uint8_t language_ = 0;
};

// Runs frames for a world: queued raw key events and typed characters go into the frame's
// list at the start of the next frame (besides what the driver queues itself).
class KeyFrames {
public:
    KeyFrames() {
        ui.set_frame_body([this] { frame(); });
        ui.tick();
    }
    void use(World& w) { world = &w; }
    // One frame holding these events (and characters).
    void frame_with(std::vector<Ev> events, std::u32string typed = {}) {
        pending_ = std::move(events);
        typed_ = std::move(typed);
        ui.tick();
    }
    void tick() { ui.tick(); }

    test::UiDriver ui;
    World* world = nullptr;
    // Drawn after the dispatcher and before the palette (a text field, a probe of the keys).
    std::function<void(App&)> after_keys;

private:
    void frame() {
        FrameKeyEvents& fe = frame_key_events();
        for (const Ev& e : pending_) {
            KeyEvent ev;
            ev.key = e.key;
            ev.mods = e.mods;
            ev.name = e.name;
            ev.action = e.action;
            fe.keys.push_back(ev);
        }
        fe.chars.insert(fe.chars.end(), typed_.begin(), typed_.end());
        pending_.clear();
        typed_.clear();
        if (world == nullptr) return;
        App& app = *world->app;
        zoom_keys(app);
        keyboard_shortcuts(app);
        if (after_keys) after_keys(app);
        command_palette_step(app);
    }

    std::vector<Ev> pending_;
    std::u32string typed_;
};

}  // namespace tf::keys_test
