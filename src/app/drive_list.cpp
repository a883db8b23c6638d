/*
 * Turns the system's mounts into the list of drives, keeps that list current while the sidebar is
 * shown, and finds the drive that holds a path. The frame step decides when a rebuild is due and
 * runs it on a worker or in the frame; either way the list comes from the test source or from the
 * platform's mount table, labels and sizes. Sizes of network mounts go through one probe that
 * outlives the rebuilds, so a query that hangs in one is still known to the next. Helper threads
 * reach the probe only through its mutex-guarded shared state.
 */
#include "app/drive_list.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "app/app.h"
#include "platform/mount_table.h"
#include "platform/thread.h"
#include "util/format.h"
#include "util/lang.h"
#include "util/lossy_utf8.h"
#include "util/path_compare.h"
#include "util/repaint.h"

namespace tf {

// ---------------------------------------------------------------- presentation

namespace {

// The text of a mount path without its trailing separators; a root that is a separator
// alone ("/") stays.
std::string mount_text(std::string_view mount) {
    // A backslash is a separator only where paths have drive letters; elsewhere it may be part of
    // a name and must stay.
    const auto is_sep = [](char c) { return c == '/' || (kLocalPathSyntax == PathSyntax::Drive && c == '\\'); };
    while (mount.size() > 1 && is_sep(mount.back())) mount.remove_suffix(1);
    return lossy_utf8(mount);
}

}  // namespace

std::string drive_display_label(const Drive& drive) {
    std::string out = drive.name;
    out += "  ";
    out += mount_text(path_utf8(drive.mount));
    return out;
}

lucide::IconName drive_icon(const Drive& drive) {
    return drive.is_network ? lucide::IconName("globe") : lucide::IconName("hard-drive");
}

// ---------------------------------------------------------------- network sizes

struct NetworkSpaceProbe::Shared {
    // One per mount point. While running is set no second query starts for that mount, and last
    // still holds the result of the query before.
    struct Slot {
        bool running = false;
        Values last;
    };
    mutable std::mutex mutex;
    std::condition_variable finished;
    std::map<std::string, Slot> slots;
    // Equals the number of slots whose running flag is set; the two change together under the
    // mutex.
    std::size_t running = 0;
    std::uint64_t started = 0;
};

NetworkSpaceProbe::NetworkSpaceProbe(Query query, std::chrono::milliseconds timeout)
    : shared_(std::make_shared<Shared>()), query_(std::move(query)), timeout_(timeout) {}

NetworkSpaceProbe::~NetworkSpaceProbe() = default;

std::vector<NetworkSpaceProbe::Values> NetworkSpaceProbe::sizes(const std::vector<std::string>& mount_points) {
    // The real clock: this waits for real threads, whatever clock the program is shown.
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    // Held while the threads are started, so even a query that ends at once can record its result
    // only when the wait below releases the mutex.
    std::unique_lock lock(shared_->mutex);
    std::vector<std::string> mine;  // the queries this call started
    for (const auto& mp : mount_points) {
        Shared::Slot& slot = shared_->slots[mp];
        // Skips a mount whose query from an earlier call still hangs, and the second mention of a
        // mount listed twice; both still get values from the slot below.
        if (slot.running || !query_) continue;
        slot.running = true;
        ++shared_->running;
        ++shared_->started;
        // The thread owns copies of all it uses and never touches the probe itself, which may be
        // destroyed while the query runs.
        const bool started = platform::spawn_detached_thread([shared = shared_, query = query_, mp] {
            std::optional<Values> v;
            // An exception leaving a thread's function would end the program; here it counts as a
            // failed query.
            try {
                v = query(mp);
            } catch (...) {}
            // Locked only after the query has returned, so a hung one never blocks the other
            // callers.
            std::lock_guard g(shared->mutex);
            Shared::Slot& s = shared->slots[mp];
            // A failed query overwrites the older values with 0 and 0; only one that has not
            // returned leaves them in place.
            s.last = v.value_or(Values{});
            s.running = false;
            --shared->running;
            shared->finished.notify_all();
        });
        if (started) {
            mine.push_back(mp);
        } else {  // no thread: the last values stay
            slot.running = false;
            --shared_->running;
        }
    }
    // The deadline is common to all: with 250 ms, three dead mounts cost about 250 ms together,
    // not 750. Queries left over from earlier calls are not waited for, and when this call started
    // none it returns at once.
    shared_->finished.wait_until(lock, deadline, [&] {
        for (const auto& mp : mine)
            if (shared_->slots[mp].running) return false;
        return true;
    });
    std::vector<Values> out;
    out.reserve(mount_points.size());
    for (const auto& mp : mount_points) out.push_back(shared_->slots[mp].last);
    // Forget mounts that are gone, unless a query of theirs still runs.
    for (auto it = shared_->slots.begin(); it != shared_->slots.end();) {
        const bool listed = std::find(mount_points.begin(), mount_points.end(), it->first) != mount_points.end();
        // A running slot must stay even when its mount is gone: its flag is what prevents a second
        // query should the mount come back. A later call drops it once the query has ended.
        if (!listed && !it->second.running) it = shared_->slots.erase(it);
        else ++it;
    }
    return out;
}

std::size_t NetworkSpaceProbe::queries_running() const {
    std::lock_guard g(shared_->mutex);
    return shared_->running;
}

std::uint64_t NetworkSpaceProbe::queries_started() const {
    std::lock_guard g(shared_->mutex);
    return shared_->started;
}

// ---------------------------------------------------------------- building

namespace {

bool has_non_whitespace(std::string_view s) {
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r') return true;
    return false;
}

std::function<std::vector<Drive>()>& drive_list_source() {
    static std::function<std::vector<Drive>()> source;
    return source;
}

NetworkSpaceProbe& system_network_probe() {
    // Never destroyed: helper threads may outlive every other static (they hold the
    // shared state themselves).
    static NetworkSpaceProbe* probe = new NetworkSpaceProbe(
        [](const std::string& mp) -> std::optional<NetworkSpaceProbe::Values> {
            auto s = platform::query_fs_space(mp);
            if (!s) return std::nullopt;
            return NetworkSpaceProbe::Values{s->total, s->available};
        },
        std::chrono::milliseconds(250));
    return *probe;
}

}  // namespace

std::vector<Drive> build_drive_list(const DriveSystem& system) {
    const auto table = system.mount_table ? system.mount_table() : std::vector<platform::MountEntry>{};
    const auto mounts = platform::select_drive_mounts(table, system.is_directory);

    // Gathered first so that all network queries run side by side under one deadline.
    std::vector<std::string> network_points;
    for (const auto& m : mounts)
        if (m.is_network) network_points.push_back(m.mount_point);
    std::vector<NetworkSpaceProbe::Values> network_sizes =
        system.network ? system.network->sizes(network_points)
                       : std::vector<NetworkSpaceProbe::Values>(network_points.size());

    std::vector<Drive> out;
    out.reserve(mounts.size());
    // Walks network_sizes in step with the network mounts: for local, network, local, network the
    // sizes at 0 and 1 go to the second and fourth drive. Both loops must therefore go by the same
    // is_network test.
    std::size_t next_network = 0;
    for (const auto& m : mounts) {
        Drive d;
        d.mount = path_from_utf8(m.mount_point);
        d.is_network = m.is_network;
        if (m.is_network) {
            d.name = m.source.empty() ? mount_text(m.mount_point) : lossy_utf8(m.source);
            const auto& v = network_sizes[next_network++];
            d.total = v.total;
            d.available = v.available;
        } else {
            std::optional<std::string> label;
            // A label in the mount table wins, and label_of is then not asked, even if that label
            // is blank and the mount point ends up as the name.
            if (!m.label.empty()) label = m.label;
            else if (system.label_of) label = system.label_of(m.source);
            d.name = lossy_utf8(label && has_non_whitespace(*label) ? *label : m.mount_point);
            if (system.local_space) {
                if (auto s = system.local_space(m.mount_point)) {
                    d.total = s->total;
                    d.available = s->free;
                }
            }
        }
        out.push_back(std::move(d));
    }
    return out;
}

std::vector<Drive> refresh_drive_list() {
    if (const auto& source = drive_list_source()) return source();
    const platform::DiskLabels labels = platform::read_disk_labels();
    DriveSystem system;
    system.mount_table = [] { return platform::read_mount_table(); };
    system.is_directory = [](const std::string& p) { return platform::is_directory_path(p); };
    system.local_space = [](const std::string& p) { return platform::query_fs_space(p); };
    // Capturing by reference is enough, as system is used only by the call below, while labels is
    // still alive.
    system.label_of = [&labels](const std::string& source) { return platform::label_of_source(labels, source); };
    system.network = &system_network_probe();
    return build_drive_list(system);
}

void set_drive_list_source(std::function<std::vector<Drive>()> source) { drive_list_source() = std::move(source); }

namespace {

// Starts the rebuild on a worker; false when no thread could be started.
bool start_drive_list_build(DriveListBuild& build) {
    auto [tx, rx] = make_channel<std::vector<Drive>>();
    // The source is chosen here, on the GUI thread, where tests set it.
    const std::function<std::vector<Drive>()> source = drive_list_source();
    const bool started = platform::spawn_detached_thread([tx = std::move(tx), source] {
        try {
            tx.send(source ? source() : refresh_drive_list());
        } catch (...) {}  // no list: the channel closes, and the old list stays
        // Asked for after the send, so the frame it brings finds the list already in the channel.
        request_repaint();
    });
    if (started) build.pending = std::move(rx);
    return started;
}

}  // namespace

bool refresh_drives_if_due(App& app) {
    // A list finished while the sidebar is hidden waits in the channel until it is shown again.
    if (!app.sidebar_visible) return false;
    DriveListBuild& build = app.drive_build;
    if (build.pending) {
        std::vector<Drive> list;
        switch (build.pending->try_recv(list)) {
            case RecvStatus::Empty: return false;  // still running
            // The worker ended without a list. The refresh time is unchanged, so the check below
            // goes by the old instant and may start another rebuild in this same frame.
            case RecvStatus::Closed: build.pending.reset(); break;
            case RecvStatus::Value:
                build.pending.reset();
                app.drives = std::move(list);
                app.drives_refreshed_at = now();
                return true;
        }
    }
    const Instant t = now();
    if (app.drives_refreshed_at > t) return false;
    // Rounded down: 5.9 s counts as 5 and waits, 6.0 s is due.
    const auto whole_seconds = std::chrono::duration_cast<std::chrono::seconds>(t - app.drives_refreshed_at).count();
    if (whole_seconds < kDriveRefreshSeconds) return false;
    // When the worker starts, the list is not replaced yet, hence false. When no thread can be
    // had, the rebuild runs in this frame after all.
    if (platform::drive_queries_may_wait() && start_drive_list_build(build)) return false;
    app.drives = refresh_drive_list();
    // Read again rather than reusing t, so the time the rebuild took does not count towards the
    // next interval.
    app.drives_refreshed_at = now();
    return true;
}

// ---------------------------------------------------------------- lookup

const Drive* drive_holding(const std::vector<Drive>& drives, const std::filesystem::path& path) {
    if (is_virtual_path(path)) return nullptr;
    const Drive* best = nullptr;
    for (const auto& d : drives) {
        if (d.mount.empty() || !path_is_under(path, d.mount)) continue;
        // For /home/x, both / and /home match and the longer /home wins. The result points into
        // drives, so it is valid only until that list is replaced.
        if (best == nullptr || path_utf8(d.mount).size() >= path_utf8(best->mount).size()) best = &d;
    }
    return best;
}

std::optional<std::string> active_free_space_text(const App& app) {
    const Pane& pane = app.panes[side_index(app.active_side)];
    if (pane.tabs.empty()) return std::nullopt;
    const Tab& tab = active_tab(pane);
    if (!tab.location().allows().local_paths) return std::nullopt;
    const Drive* d = drive_holding(app.drives, tab.path);
    if (d == nullptr) return std::nullopt;
    // The format text depends on the language at run time, so fmt cannot check it when compiling;
    // each translation must keep two placeholders, the available size first.
    return fmt::format(fmt::runtime(tr("{} libres sur {}", "{} free of {}")), format_byte_size(d->available),
                       format_byte_size(d->total));
}

}  // namespace tf
