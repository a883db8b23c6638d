// The per-frame UI step: everything the main window draws, in a fixed order, with each
// panel's actions applied right after that panel is drawn.
#include <imgui.h>

#include <optional>

#include "app/app.h"
#include "app/drive_list.h"
#include "compare/compare_window.h"
#include "disk_usage/disk_usage_window.h"
#include "editor/editor_window.h"
#include "remote/connect_window.h"
#include "search/search_window.h"
#include "shell/edge_panels.h"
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
#include "thumbnails/quick_view_window.h"
#include "ui/gallery.h"
#include "ui/item.h"
#include "ui/zoom.h"
#include "video/video_compress_window.h"
#include "video/video_jobs_window.h"
#include "views/view_area.h"

namespace tf {

void app_ui_frame(App& app) {
    if (ui::test_gallery_requested()) {
        ui::draw_test_gallery();
        return;
    }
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

}  // namespace tf
