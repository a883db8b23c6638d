// The per-frame UI step: everything the main window draws, in a fixed order, with each
// panel's actions applied right after that panel is drawn.
#include <imgui.h>

#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/drive_list.h"
#include "compare/compare_window.h"
#include "disk_usage/disk_usage_window.h"
#include "editor/editor_window.h"
#include "remote/connect_window.h"
#include "search/search_window.h"
#include "shell/function_key_bar.h"
#include "shell/job_panels.h"
#include "shell/journal_panel.h"
#include "shell/keyboard.h"
#include "shell/modal_slot.h"
#include "shell/palette.h"
#include "shell/session_bar.h"
#include "shell/sidebar.h"
#include "shell/top_bar.h"
#include "shell/window_fit_step.h"
#include "shell/zoom_step.h"
#include "thumbnails/quick_view_window.h"
#include "ui/edge_panels.h"
#include "ui/frames_owed.h"
#include "ui/gallery.h"
#include "ui/item.h"
#include "ui/question_focus.h"
#include "ui/zoom.h"
#include "video/video_compress_window.h"
#include "video/video_jobs_window.h"
#include "views/view_area.h"

namespace tf {
namespace {

// The windows open and the path field's focus request: what a frame may change after the
// place where it draws them.
struct WindowsOpen {
    std::string dialog;  // the modal dialog's title, "" when none
    bool preview = false, editor = false, search = false, compare = false, connect = false, host_key = false,
         disk_usage = false, palette = false, path_focus = false;
    std::vector<std::uint64_t> video_windows;  // jobs whose settings window is open
    bool operator==(const WindowsOpen&) const = default;
};

WindowsOpen windows_open(const App& app) {
    WindowsOpen w;
    if (app.dialog) w.dialog = modal_dialog_title(*app.dialog) + '#' + std::to_string(app.dialog->index());
    w.preview = app.preview.has_value();
    w.editor = app.editor.has_value();
    w.search = app.search.has_value();
    w.compare = app.compare.has_value();
    w.connect = app.connect_form.has_value();
    w.host_key = app.connect_form && app.connect_form->host_key_prompt;
    w.disk_usage = app.disk_usage.has_value();
    w.palette = app.palette_query.has_value();
    w.path_focus = app.path_edit_request.has_value();
    for (const VideoJob& job : app.video_jobs)
        if (!job.in_list) w.video_windows.push_back(job.id);
    return w;
}

// Everything the main window draws, in the fixed order.
void draw_interface(App& app) {
    // 1. First-frame window fit.
    window_fit_step(app);

    // 2. Keyboard: the zoom keys, then the shortcut dispatcher.
    zoom_keys(app);
    keyboard_shortcuts(app);

    // 3. Edge panels, cut from the viewport in this order.
    PanelRegion region = viewport_region();
    // Top bar, then session bar.
    edge_panel(region, top_bar_panel(), [&](const ui::ThemePalette& palette) { top_bar(palette, app); });
    {
        SessionBarActions actions;
        edge_panel(region, session_bar_panel(),
                   [&](const ui::ThemePalette& palette) { session_bar(app, palette, actions); });
        apply_session_bar_actions(app, actions);
    }

    // Function-key bar at the bottom.
    {
        std::optional<ZoomDirection> zoom;
        edge_panel(region, function_key_bar_panel(),
                   [&](const ui::ThemePalette& palette) { function_key_bar(app, palette, zoom); });
        if (zoom) zoom_step(app, *zoom);
    }

    // Bottom panels stacking upwards: the queue or progress panel of the jobs.
    jobs_edge_panel(app, region);

    // The video jobs panel.
    video_jobs_panel_step(app, region);

    // The journal panel.
    journal_panel_step(app, region);

    // Sidebar, then the pane area in what is left.
    if (app.sidebar_visible) {
        refresh_drives_if_due(app);
        sidebar_panel(app, region);
    }
    pane_area(app, ui::to_vec(region.min), ui::to_vec(region.max));

    // 4. Windows: the modal dialog slot first.
    modal_dialog_step(app);

    // Quick view, text editor, video settings, search, compare, connection, disk usage.
    quick_view_window_step(app);
    editor_window_step(app);
    video_compress_windows_step(app);
    search_window_step(app);
    compare_window_step(app);
    connect_window_step(app);
    disk_usage_window_step(app);

    // The command palette, last.
    command_palette_step(app);
}

}  // namespace

void app_ui_frame(App& app) {
    if (ui::test_gallery_requested()) {
        ui::draw_test_gallery();
        return;
    }
    keep_toolkit_navigation_between_fields();
    // A window opened or closed while the frame was drawn, after its own place (an alert
    // raised by a window drawn later than the modal slot), shows so from the next frame
    // on, which nothing else may come to ask for.
    const WindowsOpen before = windows_open(app);
    draw_interface(app);
    hold_questions_in_front(app);
    ui::end_question_frame();
    if (!(windows_open(app) == before)) ui::owe_next_frame();
}

}  // namespace tf
