/*
 * Passes folder-size requests and disk-usage scans from the App to their own state, and takes in
 * their results each frame.
 */
#include "app/actions/disk_usage_actions.h"

#include "app/app.h"
#include "app/drive_list.h"
#include "disk_usage/disk_usage_scan.h"
#include "disk_usage/folder_sizes.h"

namespace tf {

void spawn_disk_usage_scan(App& app, const std::filesystem::path& root) {
    if (app.disk_usage) cancel_disk_usage(*app.disk_usage);
    app.disk_usage = start_disk_usage_state(root);
}

std::optional<std::uint64_t> request_folder_size_in_app(App& app, const std::filesystem::path& folder) {
    // The network test comes before the request, so no walk is started there. A folder that no
    // listed drive holds is still measured.
    if (const Drive* d = drive_holding(app.drives, folder); d != nullptr && d->is_network) return std::nullopt;
    return request_folder_size(app.folder_sizes, folder);
}

void take_folder_sizes_and_disk_usage(App& app) {
    take_folder_sizes(app.folder_sizes);
    if (app.disk_usage) take_disk_usage_events(*app.disk_usage);
}

}  // namespace tf
