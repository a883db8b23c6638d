#include "app/actions/view_entry.h"

#include "app/app.h"
#include "pane/selection.h"
#include "platform/fs_probe.h"
#include "util/path_compare.h"

namespace tf {

void view_entry(App& app) {
    const Tab& tab = active_tab(app.active_pane());
    std::vector<std::filesystem::path> paths = tab_selected_paths(tab);
    if (paths.size() != 1) return;
    const std::filesystem::path& path = paths.front();
    // A folder row (of any kind of tab) and, for a local file, what the path leads to now.
    for (const RowView e : tab.entries)
        if (e.is_dir && e.path_is(path)) return;
    const bool local = tab.location().allows().local_paths && !is_virtual_path(path);
    if (local && platform::is_existing_folder(path)) return;
    app.preview.reset();  // the earlier view and its texture go first
    // Pictures are made on a loader thread started the way the thumbnail loaders are.
    app.preview = build_preview(path, local, app.thumbnails.textures, app.thumbnails.start_loader);
}

}  // namespace tf
