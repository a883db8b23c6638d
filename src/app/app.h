#pragma once
// The application record: everything the GUI thread owns. Workers never see it; their
// results arrive over channels that the logic step drains.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/actions/clipboard.h"
#include "app/actions/create_zip.h"
#include "app/actions/open_entry.h"
#include "app/config.h"
#include "app/config_write.h"
#include "app/drive_list.h"
#include "app/folder_refresh.h"
#include "app/save_as.h"
#include "compare/compare_state.h"
#include "dialogs/modal_dialog.h"
#include "disk_usage/disk_usage_scan.h"
#include "disk_usage/folder_sizes.h"
#include "editor/editor_state.h"
#include "journal/journal.h"
#include "pane/tab.h"
#include "pane/view_state.h"
#include "platform/drag_source.h"
#include "platform/launcher.h"
#include "remote/connect_form.h"
#include "search/search_state.h"
#include "thumbnails/preview_state.h"
#include "thumbnails/thumbnail_cache.h"
#include "util/channel.h"
#include "util/clock.h"
#include "util/path_compare.h"
#include "video/video_job.h"
#include "zembops/scheduler.h"  // zembops: JobQueue

namespace tf {

struct StatusMessage {
    std::string text;
    Instant at;
};

struct App {
    // Settings and remembered choices.
    AppConfig config;
    ConfigSaveState config_save;

    // Watching the shown folders and listing them again in the background.
    FolderRefresh folder_refresh;

    // The drive list and the instant of its last build.
    std::vector<Drive> drives;
    Instant drives_refreshed_at{};
    DriveListBuild drive_build;  // a rebuild running on a worker

    // Panes, queues and lists.
    std::array<Pane, 2> panes;
    std::optional<StatusMessage> status_message;
    std::optional<ModalDialog> dialog;

    // The job queue (the `jobs` list with its id counter).
    zembops::JobQueue job_queue;
    // The operations journal with its id counter; in memory only.
    Journal journal;
    // The program's own clipboard of files; absent when empty.
    std::optional<Clipboard> clipboard;
    // The text editor's record; absent while no editor is open.
    std::optional<EditorState> editor;
    // The editor's "Save as" dialog while it is open.
    std::optional<SaveAsPending> save_as;
    // The save dialog of "Compress selection to ZIP" while it is open.
    std::optional<ZipSavePending> zip_save;
    // The windows of the quick view, search, compare and sync, network connection and disk
    // usage; each is open while its state is present.
    std::optional<PreviewState> preview;
    std::optional<SearchState> search;
    std::optional<CompareState> compare;
    std::optional<ConnectForm> connect_form;
    std::optional<DiskUsageState> disk_usage;
    // Folder sizes of the details view, kept for the whole run.
    FolderSizeCache folder_sizes;
    // The command palette: its query while it is open (absent: closed) and its selected row.
    std::optional<std::string> palette_query;
    std::size_t palette_selected = 0;
    // Video compression jobs and the settings last confirmed.
    std::vector<VideoJob> video_jobs;
    std::optional<VideoSettings> video_settings;
    // Local copies under way on workers (archive members) for opening or editing.
    std::vector<PendingLocalCopy> member_copies;
    // The native handle of the window (X display and window), taken at start-up; the drag
    // out of the panes needs it.
    std::optional<platform::NativeWindow> window_handle;
    // Failures the launcher reports after it started (xdg-open's non-zero exit): drained by
    // `take_launch_failures` into the "Cannot open" alert.
    std::pair<Sender<platform::LaunchFailure>, Receiver<platform::LaunchFailure>> launch_failures =
        make_channel<platform::LaunchFailure>();

    // Counters.
    std::uint64_t archive_browse_counter = 1;
    std::uint64_t editor_generation = 0;
    std::uint64_t video_job_counter = 0;

    // Flags and small values.
    PaneSide active_side = PaneSide::Left;
    bool sidebar_visible = true;
    bool queue_panel_visible = false;
    bool journal_panel_visible = false;
    bool window_fitted = false;
    bool was_shown = true;
    std::optional<PaneSide> path_edit_request;

    // The pane views: shell icon textures (filled only by
    // shell_icon_texture), the hover preview's last path and text, and the views' memory
    // and seams (pane/view_state.h).
    IconCache icon_cache;
    std::optional<HoverPreviewSlot> hover_preview;
    PaneViewState pane_views;
    // Thumbnails of the large-icons view and the hover preview, kept for the whole run.
    ThumbnailCache thumbnails;

    Pane& pane(PaneSide side) { return panes[side_index(side)]; }
    Pane& active_pane() { return pane(active_side); }
};

// The creation step: called once, after the window and the GUI context exist.
// `config_rejected`: the configuration file existed but could not be used.
std::unique_ptr<App> app_create(AppConfig config, bool config_rejected, std::optional<std::string> start_path);
// Every frame: the logic step, then the UI step.
void app_logic_frame(App& app);
void app_ui_frame(App& app);
// Once, when the window closes.
void app_on_exit(App& app);

// `request_thumbnail` on App.thumbnails for the pane views (the hook app_create installs):
// a remote or archive path is Failed at once, without a loader or a key.
preview_seam::ThumbState view_thumbnail(App& app, const std::filesystem::path& path, std::string_view extension,
                                        int size);

// The transient text of the status line.
void set_status_message(App& app, std::string text);

// The single modal alert: replaces any open dialog with Message {title, text}.
inline void show_alert(App& app, std::string title, std::string text) {
    app.dialog = dialog::Message{std::move(title), std::move(text)};
}

// Opens the start path in the active tab of the active pane: a folder directly, a file
// by opening its folder with the file as cursor and selection.
void open_start_path(App& app, const std::string& start_path);

}  // namespace tf
