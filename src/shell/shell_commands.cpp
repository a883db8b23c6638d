#include "shell/shell_commands.h"

#include "app/app.h"
#include "app/config_write.h"
#include "app/drive_list.h"
#include "pane/listing.h"
#include "platform/mounts.h"
#include "util/path_utf8.h"

namespace tf {

void toggle_show_hidden(App& app) {
    app.config.show_hidden = !app.config.show_hidden;
    for (Pane& pane : app.panes)
        for (Tab& tab : pane.tabs) tab_reload_listing(tab, app.config.show_hidden);
    save_config_unreported(app.config, app.config_save);
}

std::optional<std::string> shown_drive_root(std::string_view path, PathSyntax syntax) {
    if (syntax != PathSyntax::Drive) return std::nullopt;
    PathComponentCursor cur(path, syntax);
    if (!cur.has_root() || cur.is_virtual() || cur.root() == "/") return std::nullopt;
    return std::string(cur.root_text()) + "\\";
}

void start_disk_usage(App& app) {
    const Tab& tab = active_tab(app.active_pane());
    if (!tab.location().allows().local_paths) return;
    // The drive of the path shown, unresolved; without drives, the file system holding
    // the folder, from its mount point (also the ones the drive list leaves out, such as
    // tmpfs).
    auto mount = shown_drive_root(path_utf8(tab.path));
    if (!mount) mount = platform::mount_point_of(tab.path);
    if (!mount) return;
    if (auto& spawn = app.pane_views.hooks.spawn_disk_usage_scan) spawn(app, path_from_utf8(*mount));
}

void reset_connect_form(App& app) {
    // The connection form belongs to the remote subsystem, reached through its seam.
    if (auto& make = app.pane_views.hooks.new_connect_form) make(app, app.active_side);
}

void open_shortcuts_help(App& app) { app.dialog = dialog::Shortcuts{}; }

}  // namespace tf
