#pragma once
// The drive list: `Drive`, `refresh_drive_list`, the refresh rule of the
// per-frame step, the presentation rules shared by the sidebar and the palette, and the
// drive that holds a path (the free space of the function-key bar).
//
// On Linux the entries come from the process's mountinfo (platform/drives.h), on Windows
// from the volume enumeration (each mount path of each fixed or removable volume, folder
// mount points included) and then the network drive letters: local drives first, then
// network mounts, each in table order. A drive's `mount` is its mount point (a drive's
// root, C:\); a network drive is named by its mount source (server:/export,
// \\server\share ...), else by its mount text (Z:).
//
// statvfs on a dead network mount can hang for ever, so
// network sizes are read on helper threads (NetworkSpaceProbe): a refresh starts a query
// for each network mount that has none running, waits for the queries it started until a
// common time-out, and gives every mount whose query is still running the values of its
// last finished query (0 and 0 before the first). A hung query stays the only one of its
// mount until it returns; its result is kept for the next refresh.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drives.h"
#include "platform/mounts.h"
#include "ui/icon_names.h"
#include "util/channel.h"
#include "util/clock.h"

namespace tf {

struct App;

struct Drive {
    std::filesystem::path mount;  // the mount point
    std::string name;             // the label, or the mount text; a network drive's source
    std::uint64_t total = 0;      // bytes; 0 when it cannot be read
    std::uint64_t available = 0;  // local: every free byte; network: free for the user
    bool is_network = false;
};

// Display label: `name`, two spaces, the mount text without trailing separators ("/"
// stays "/").
std::string drive_display_label(const Drive& drive);
// "globe" for a network drive, else "hard-drive".
lucide::IconName drive_icon(const Drive& drive);

// Sizes of network mounts read on helper threads (see above). Thread-safe.
class NetworkSpaceProbe {
public:
    struct Values {
        std::uint64_t total = 0;
        std::uint64_t available = 0;
        bool operator==(const Values&) const = default;
    };
    // Runs on a helper thread; nullopt when the space cannot be read (gives 0 and 0).
    using Query = std::function<std::optional<Values>(const std::string& mount_point)>;

    NetworkSpaceProbe(Query query, std::chrono::milliseconds timeout);
    ~NetworkSpaceProbe();  // queries still running finish on their own; nothing waits
    NetworkSpaceProbe(const NetworkSpaceProbe&) = delete;
    NetworkSpaceProbe& operator=(const NetworkSpaceProbe&) = delete;

    // The values for each mount point, in the same order.
    std::vector<Values> sizes(const std::vector<std::string>& mount_points);
    // Queries started and not yet finished (of every mount point).
    std::size_t queries_running() const;
    // Helper threads started so far.
    std::uint64_t queries_started() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    Query query_;
    std::chrono::milliseconds timeout_;
};

// What a drive list is built from: the real system by default, fakes in tests.
struct DriveSystem {
    std::function<std::vector<platform::MountEntry>()> mount_table;                   // read_mount_table
    std::function<bool(const std::string&)> is_directory;                             // stat
    std::function<std::optional<platform::FsSpace>(const std::string&)> local_space;  // statvfs
    std::function<std::optional<std::string>(const std::string& source)> label_of;    // by-label
    NetworkSpaceProbe* network = nullptr;  // null: network drives get 0 and 0
};

// The list from `system`. Never fails: what cannot be read is left out or 0.
std::vector<Drive> build_drive_list(const DriveSystem& system);

// build_drive_list on this computer (labels read once per call, network sizes through a
// process-wide probe with a 250 ms time-out), or the test source when one is set.
std::vector<Drive> refresh_drive_list();
// Tests: replaces what refresh_drive_list returns (an empty function restores the system).
void set_drive_list_source(std::function<std::vector<Drive>()> source);

// Whole seconds between rebuilds while the sidebar is shown.
inline constexpr int kDriveRefreshSeconds = 6;

// A rebuild running on a worker, where the system's drive queries may wait on a drive
// (platform::drive_queries_may_wait): its list comes back through the channel. One at a
// time; none while `pending` is empty.
struct DriveListBuild {
    std::optional<Receiver<std::vector<Drive>>> pending;
};

// The refresh rule, run where the sidebar is drawn and before it: nothing unless
// `sidebar_visible`; a rebuild when `drives_refreshed_at` is not later than now() and 6
// whole seconds or more have passed since. Where the drive queries may wait, the rebuild
// runs on a worker instead of in the frame: a later frame takes its list when it is done
// (then `drives_refreshed_at` is that frame's instant), and no other rebuild starts while
// one runs. True when the list was replaced.
bool refresh_drives_if_due(App& app);

// The drive whose mount holds `path` (component by component); of several, the longest
// mount text, and of equal lengths the later one. Null for a virtual (remote or archive)
// path and when none holds it.
const Drive* drive_holding(const std::vector<Drive>& drives, const std::filesystem::path& path);

// The free-space text of the function-key bar for the active tab of the active pane:
// "{} free of {}" / "{} libres sur {}" (available, total as format_byte_size writes them);
// nullopt when no drive holds the tab's path (remote and archive tabs included).
std::optional<std::string> active_free_space_text(const App& app);

}  // namespace tf
