/*
 * Takes the program from its command line to its exit status. The configuration and start path are
 * settled first, then run_gui receives the window options and a callback that makes the App. It
 * calls on_window_system once the window system is up, then the icon hook while opening the
 * window, then the App callback. The two hooks share the icon and its worker through locals of
 * app_main that outlive the call.
 */
#include "gui/app_main.h"

#include <stb/stb_image.h>

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/config_read.h"
#include "app/config_write.h"
#include "app/start_path.h"
#include "gui/gui_host.h"
#include "gui/screenshot.h"
#include "gui/toolkit_start.h"
#include "platform/command_line.h"
#include "platform/shell_icons.h"
#include "platform/thread.h"
#include "platform/ui_thread.h"
#include "resources/embedded.h"
#include "ui/icons.h"
#include "util/lang.h"

namespace tf {
namespace {

WindowIcon decode_icon() {
    const auto png = tf_res::app_icon_png();
    WindowIcon icon;
    int channels = 0;
    // The last argument asks for four channels whatever the image holds, so the pixel data is
    // width times height times 4 bytes.
    unsigned char* rgba =
        stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &icon.width, &icon.height, &channels, 4);
    if (rgba == nullptr) return {};  // no icon, nothing reported
    icon.rgba.assign(rgba, rgba + static_cast<std::size_t>(icon.width) * icon.height * 4);
    stbi_image_free(rgba);
    return icon;
}

}  // namespace

Startup prepare_startup(int argc, const char* const* argv) {
    ConfigLoad loaded = load_config();
    remove_stale_config_temporaries();
    force_session_slots(loaded.config);
    const auto lang = static_cast<std::uint8_t>(loaded.config.lang);
    ui_language_flag.store(lang);
    Startup s;
    s.start_path = find_start_path(std::span<const char* const>(argv, static_cast<std::size_t>(argc)));
    s.config = std::move(loaded.config);
    s.config_rejected = loaded.rejected;
    return s;
}

int app_main(int argc, char** argv) {
    // Before any other thread of the program starts; held until the window's loop is done.
    const platform::UiThreadScope ui_thread;
    const std::vector<std::string> arguments = platform::command_line_arguments(argc, argv);
    // These pointers borrow from arguments, which must stay alive and unchanged until
    // prepare_startup returns.
    std::vector<const char*> texts;
    for (const std::string& a : arguments) texts.push_back(a.c_str());
    Startup start = prepare_startup(static_cast<int>(texts.size()), texts.data());
    install_test_listing_gate();

    WindowOptions options;
    options.width = start.config.window_size[0];
    options.height = start.config.window_size[1];
    options.font_size = start.config.font_size;
    options.scale = start.config.scale;
    // The icon themes are read, the program's own icons parsed and the window's icon decoded
    // on workers while the window is made, so the first frame finds them ready (using one
    // before waits for it).
    WindowIcon icon;  // outlives its worker
    std::optional<platform::ScopedThread> shell_icons;
    std::optional<platform::ScopedThread> icon_worker;
    options.on_window_system = [&] {
        if (auto worker = platform::ScopedThread::start([] { platform::prepare_shell_icons(); }))
            shell_icons = std::move(*worker);
        ui::icon_documents().prepare();
        if (auto worker = platform::ScopedThread::start([&icon] { icon = decode_icon(); }))
            icon_worker = std::move(*worker);
    };
    options.icon = [&] {
        // Without a worker, because its thread could not be started or the icon was already handed
        // out, the image is decoded here.
        if (!icon_worker) return decode_icon();
        // The worker writes icon without a lock, so it may be read only after the join.
        icon_worker->join();
        icon_worker.reset();
        return std::move(icon);
    };

    auto result = run_gui(options, [&] {
        // Moves out of start, so this callback is good for one call; run_gui makes the App once,
        // after the window is open.
        auto app = app_create(std::move(start.config), start.config_rejected, std::move(start.start_path));
        toolkit_start(*app);
        return app;
    });
    if (!result) {
        std::fprintf(stderr, "Error: %s\n", result.error().text.c_str());
        return 1;
    }
    return 0;
}

}  // namespace tf
