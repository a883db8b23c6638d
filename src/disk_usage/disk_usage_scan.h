#pragma once
// The disk-usage scan: a worker walks one file system from its root (never crossing into
// another mount, links and mount points being leaves of size 0) and builds the tree of
// sizes, reporting progress every 200 leaves; the GUI's state of an analysis; its intake.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "disk_usage/disk_tree.h"
#include "util/channel.h"
#include "zembops/cancel_flag.h"

namespace tf {

namespace disk_usage_msg {
struct Progress {
    std::uint64_t files = 0;  // leaves counted so far
    std::uint64_t bytes = 0;  // the sum of their sizes
};
struct Done {
    DiskTree tree;  // partial after a cancel
};
}  // namespace disk_usage_msg
using DiskUsageMessage = std::variant<disk_usage_msg::Progress, disk_usage_msg::Done>;

inline constexpr std::uint64_t kDiskUsageProgressEvery = 200;

// The walk of one root into a tree, on the calling thread. `files` and `bytes` run on over
// the whole walk; a Progress goes out after every 200th leaf (a failed send is ignored).
// A set cancel flag makes every folder stop at its next entry and keep what it has. A root
// that cannot be read gives a tree of one empty folder named by the root's path.
DiskTree disk_usage_scan(const std::filesystem::path& root, const Sender<DiskUsageMessage>& sender,
                         std::uint64_t& files, std::uint64_t& bytes, const std::atomic<bool>& cancel);

// The worker's body: the scan from zero, then Done with the tree (also after a cancel).
void disk_usage_thread(Sender<DiskUsageMessage> sender, std::filesystem::path root, zembops::CancelFlag cancel);

// `App.disk_usage`: one analysis, present from its start until its window is closed.
struct DiskUsageState {
    std::optional<Receiver<DiskUsageMessage>> receiver;
    zembops::CancelFlag cancel;
    std::filesystem::path root;
    std::vector<std::uint32_t> zoom_path;  // the node shown, as child indices from the root
    std::optional<DiskTree> tree;
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
    bool scanning = false;
    // Why the analysis ended without a result (the worker could not start, or its channel
    // closed without the tree).
    std::optional<std::string> error;
};

// A new state with its worker started: scanning, no tree, zero counters.
DiskUsageState start_disk_usage_state(const std::filesystem::path& root);

// The intake of one frame: every waiting message, without waiting. Progress copies the
// counters; Done installs the tree, ends the scan and shows the root again.
void take_disk_usage_events(DiskUsageState& state);

// Sets the cancel flag when a scan's channel is held (the window's Cancel and Close).
void cancel_disk_usage(DiskUsageState& state);

}  // namespace tf
