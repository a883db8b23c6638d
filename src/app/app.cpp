#include "app/app.h"
#include "video/video_queue.h"

#include "app/actions/connect_actions.h"
#include "app/actions/disk_usage_actions.h"
#include "app/config_paths.h"
#include "app/drive_list.h"
#include "app/job_dispatch.h"
#include "app/sessions.h"
#include "journal/rename_plan.h"
#include "pane/listing.h"
#include "pane/navigation.h"
#include "pane/selection.h"
#include "platform/fs_probe.h"
#include "platform/mounts.h"
#include "platform/path_resolve.h"
#include "util/path_utf8.h"
#include "util/utf8.h"

namespace tf {
namespace {

// The configured folder when it is an existing folder (links followed), else the
// profile folder, else ".".
std::filesystem::path pane_start_folder(const std::string& configured) {
    std::filesystem::path folder = path_from_utf8(configured);
    if (platform::is_existing_folder(folder)) return folder;
    return default_pane_path();
}

// While it lives, a reload never waits for its listing worker. The start never waits for a
// folder's rows: the first frame shows "Listing…" where they are still to come, and they
// are taken in by the logic step as after a navigation, whatever the folders hold.
class ListingsWithoutWait {
public:
    ListingsWithoutWait() : saved_(listing_wait_budget()) { set_listing_wait_budget(std::chrono::milliseconds(0)); }
    ~ListingsWithoutWait() { set_listing_wait_budget(saved_); }
    ListingsWithoutWait(const ListingsWithoutWait&) = delete;
    ListingsWithoutWait& operator=(const ListingsWithoutWait&) = delete;

private:
    std::chrono::milliseconds saved_;
};

}  // namespace

preview_seam::ThumbState view_thumbnail(App& app, const std::filesystem::path& path, std::string_view extension,
                                        int size) {
    using Seam = preview_seam::ThumbState;
    if (is_virtual_path(path)) return Seam{Seam::Kind::Failed};
    const ThumbState s = request_thumbnail(app.thumbnails, path, extension, size);
    switch (s.kind) {
        case ThumbState::Kind::Pending: return Seam{Seam::Kind::Pending};
        case ThumbState::Kind::Failed: return Seam{Seam::Kind::Failed};
        case ThumbState::Kind::Ready: break;
    }
    return Seam{Seam::Kind::Ready, reinterpret_cast<void*>(s.texture), s.width, s.height};
}

namespace {

// The text a path is stored as in the configuration, or nullopt when it is not valid UTF-8.
std::optional<std::string> config_path_text(const std::filesystem::path& p) {
    std::string text = path_utf8(p);
    if (!is_valid_utf8(text)) return std::nullopt;
    return text;
}

}  // namespace

std::unique_ptr<App> app_create(AppConfig config, bool config_rejected, std::optional<std::string> start_path) {
    auto app = std::make_unique<App>();
    app->config = std::move(config);
    app->config_save.keep_rejected_copy = config_rejected;
    if (const auto dirs = project_dirs()) {
        // A batch rename killed with an earlier run puts its items back under names
        // before any folder is listed.
        (void)recover_rename_plans(dirs->config_dir);
        app->journal.plan_folder = dirs->config_dir;
    }

    const bool show_hidden = app->config.show_hidden;
    const ListingsWithoutWait no_wait;
    const auto& sessions = app->config.sessions;
    const auto active = app->config.active_session;
    if (active && *active < sessions.size() && sessions[*active]) {
        const TabSession& s = *sessions[*active];
        app->config.view_mode = s.view_mode;
        app->panes[0] = pane_from_snapshot(s.left, show_hidden);
        app->panes[1] = pane_from_snapshot(s.right, show_hidden);
        app->active_side = s.active_side;
    } else {
        app->panes[0] = new_pane(pane_start_folder(app->config.left_path), show_hidden);
        app->panes[1] = new_pane(pane_start_folder(app->config.right_path), show_hidden);
        app->active_side = PaneSide::Left;
    }
    if (start_path) open_start_path(*app, *start_path);

    app->drives = refresh_drive_list();
    app->drives_refreshed_at = now();
    folder_refresh_start(app->folder_refresh);
    app->pane_views.hooks.start_copy_move = start_copy_move;
    app->pane_views.hooks.create_zip_dialog = create_zip_dialog;
    app->pane_views.hooks.request_folder_size = request_folder_size_in_app;
    app->pane_views.hooks.spawn_disk_usage_scan = spawn_disk_usage_scan;
    app->pane_views.hooks.request_thumbnail = view_thumbnail;
    install_connect_hooks(*app);
    if (!app->config.hide_about_on_startup) app->dialog = dialog::About{};
    return app;
}

void open_start_path(App& app, const std::string& start_path) {
    Pane& pane = app.active_pane();
    Tab& tab = active_tab(pane);
    const std::filesystem::path start = path_from_utf8(start_path);
    const bool is_folder = platform::is_existing_folder(start);
    std::filesystem::path target;
    if (is_folder) {
        target = start;
    } else {
        // A bare file name lies in the current folder; a deleted current folder opens nothing.
        if (start.has_parent_path()) {
            target = start.parent_path();
        } else if (auto here = platform::current_folder()) {
            target = std::move(*here);
        } else {
            return;
        }
    }
    if (!platform::is_existing_folder(target)) return;
    // The folder the tab began listing at this start is not listed a second time.
    const bool listing_it = tab.is_local() && tab_local_listing_pending(tab) && paths_equal(tab.path, target);
    if (!listing_it) tab_navigate_to(tab, target, app.config.show_hidden);
    if (!is_folder) tab_select_after_listing(tab, start.has_parent_path() ? start : target / start);
}

void app_on_exit(App& app) {
    if (auto left = config_path_text(active_tab(app.panes[0]).path)) app.config.left_path = *left;
    if (auto right = config_path_text(active_tab(app.panes[1]).path)) app.config.right_path = *right;
    save_config_unreported(app.config, app.config_save);
    stop_video_jobs_at_exit(app.video_jobs);
}

void set_status_message(App& app, std::string text) { app.status_message = StatusMessage{std::move(text), now()}; }

}  // namespace tf
