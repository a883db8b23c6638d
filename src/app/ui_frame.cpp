// The per-frame UI step: everything the main window draws, in a fixed order, with each
// panel's actions applied right after that panel is drawn.
#include <imgui.h>

#include "app/app.h"
#include "app/drive_list.h"
#include "app/sidebar.h"
#include "app/ui/gallery.h"
#include "pane/view_area.h"

namespace tf {

void app_ui_frame(App& app) {
    if (ui::test_gallery_requested()) {
        ui::draw_test_gallery();
        return;
    }
    // 1. First-frame window fit.

    // 2. Keyboard: the zoom keys, then the shortcut dispatcher.

    // 3. Edge panels, cut from the viewport in this order.
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImVec2 min = vp->WorkPos;
    const ImVec2 max(vp->WorkPos.x + vp->WorkSize.x, vp->WorkPos.y + vp->WorkSize.y);
    // Top bar, then session bar.

    // Function-key bar at the bottom.

    // Bottom panels stacking upwards: the queue or progress panel of the jobs.

    // The video jobs panel.

    // The journal panel.

    // Sidebar, then the pane area in what is left.
    refresh_drives_if_due(app);
    if (app.sidebar_visible) min.x += sidebar_panel(app, min, max);
    pane_area(app, min, max);

    // 4. Windows: the modal dialog slot first.

    // Quick view, text editor, video settings, search, compare, connection, disk usage.

    // The command palette, last.
}

}  // namespace tf
