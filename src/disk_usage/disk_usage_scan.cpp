/*
 * Walks a folder on a worker thread, builds its size tree and carries the result to the GUI
 * through a channel. The walk's entry callback opens a level for each folder it enters and adds
 * leaves to the top level; the leave callback closes that level and passes its total to the
 * parent. start_disk_usage_state creates the channel and the cancel flag given to the worker, and
 * take_disk_usage_events empties the channel into the state. cancel_disk_usage only raises the
 * flag, so the tree built so far can still arrive through Done.
 */
#include "disk_usage/disk_usage_scan.h"

#include <algorithm>
#include <exception>

#include "platform/dir_walk.h"
#include "platform/file_ops.h"
#include "util/lang.h"
#include "util/path_utf8.h"

namespace tf {
namespace {

// A folder being walked: its own node (name set) and the children gathered so far.
struct Level {
    DiskNode node;
    std::vector<DiskNode> children;
};

std::uint64_t add_name(DiskTree& tree, std::string_view name, DiskNode& node) {
    node.name_offset = tree.names.size();
    node.name_length = static_cast<std::uint32_t>(name.size());
    tree.names.append(name);
    return node.name_offset;
}

}  // namespace

DiskTree disk_usage_scan(const std::filesystem::path& root, const Sender<DiskUsageMessage>& sender,
                         std::uint64_t& files, std::uint64_t& bytes, const std::atomic<bool>& cancel) {
    DiskTree tree;
    std::vector<Level> levels;
    bool have_root = false;

    // With no level open the node can only be the root; a root that is itself a leaf takes this
    // way too.
    auto finish = [&](DiskNode node) {  // a finished node goes to its parent, or is the root
        if (levels.empty()) {
            tree.root = static_cast<std::uint32_t>(tree.nodes.size());
            tree.nodes.push_back(node);
        } else {
            levels.back().node.size += node.size;
            levels.back().children.push_back(node);
        }
    };

    platform::WalkVisitor v;
    v.entry = [&](const platform::WalkEntry& e) {
        DiskNode node;
        add_name(tree, e.depth == 0 ? e.path : e.name, node);
        if (e.depth == 0) have_root = true;
        if (e.enters) {
            node.is_dir = true;
            levels.push_back(Level{node, {}});
            return;
        }
        // A leaf: a file, a link, a mount point, a folder already on the path, a special file.
        node.size = e.size;
        ++files;
        bytes += node.size;
        finish(node);
        if (files % kDiskUsageProgressEvery == 0) sender.send(disk_usage_msg::Progress{files, bytes});
    };
    v.leave = [&](const platform::WalkEntry&) {
        // The level comes off the stack before finish runs, so finish sees the parent on top, or
        // an empty stack for the root.
        Level level = std::move(levels.back());
        levels.pop_back();
        // Sorting has to precede the copy into the tree, as index paths count children in stored
        // order; equal sizes keep the walk's order.
        std::stable_sort(level.children.begin(), level.children.end(),
                         [](const DiskNode& a, const DiskNode& b) { return a.size > b.size; });
        // The children are appended as one block, after the deeper folders have written theirs, so
        // a start and a count describe them. With 10 nodes stored and 3 children, first_child is
        // 10 and the children take 10 to 12.
        level.node.first_child = static_cast<std::uint32_t>(tree.nodes.size());
        level.node.child_count = static_cast<std::uint32_t>(level.children.size());
        tree.nodes.insert(tree.nodes.end(), level.children.begin(), level.children.end());
        finish(level.node);
    };
    platform::walk_dir(root, {.with_status = true, .one_device = true, .cancel = &cancel}, v);
    if (!have_root) {
        DiskNode node;
        add_name(tree, path_utf8(root), node);
        node.is_dir = true;
        tree.root = 0;
        tree.nodes.push_back(node);
    }
    return tree;
}

void disk_usage_thread(Sender<DiskUsageMessage> sender, std::filesystem::path root, zembops::CancelFlag cancel) {
    // An exception ends the worker without Done: the intake then sees the channel closed.
    try {
        std::uint64_t files = 0, bytes = 0;
        DiskTree tree = disk_usage_scan(root, sender, files, bytes, *cancel);
        sender.send(disk_usage_msg::Done{std::move(tree)});
    } catch (const std::exception&) {}
}

DiskUsageState start_disk_usage_state(const std::filesystem::path& root) {
    DiskUsageState state;
    state.root = root;
    state.cancel = zembops::make_cancel_flag();
    auto [tx, rx] = make_channel<DiskUsageMessage>();
    state.receiver.emplace(std::move(rx));
    state.scanning = true;
    // The lambda takes over tx, so nothing here keeps the channel open once the worker ends.
    const bool started = platform::spawn_detached_thread(
        [tx = std::move(tx), root, cancel = state.cancel]() mutable { disk_usage_thread(std::move(tx), root, cancel); },
        std::size_t{1} << 20);
    if (!started) {
        state.receiver.reset();
        state.scanning = false;
        state.error = std::string(tr("Impossible de demarrer l'analyse.", "Could not start the analysis."));
    }
    return state;
}

void take_disk_usage_events(DiskUsageState& state) {
    if (!state.receiver) return;
    for (;;) {
        DiskUsageMessage m;
        const RecvStatus st = state.receiver->try_recv(m);
        if (st == RecvStatus::Empty) return;
        if (st == RecvStatus::Closed) {
            // A close after Done is the normal end: scanning is already false and no error is set.
            if (state.scanning) {
                state.scanning = false;
                state.error = std::string(tr("Erreur interne de connexion.", "Internal connection error."));
            }
            return;
        }
        if (auto* p = std::get_if<disk_usage_msg::Progress>(&m)) {
            state.files = p->files;
            state.bytes = p->bytes;
        } else if (auto* d = std::get_if<disk_usage_msg::Done>(&m)) {
            state.tree = std::move(d->tree);
            state.scanning = false;
            // Child indices belong to one tree, so a path from before the new tree cannot be kept.
            state.zoom_path.clear();
        }
    }
}

void cancel_disk_usage(DiskUsageState& state) {
    if (state.receiver && state.cancel) state.cancel->store(true);
}

}  // namespace tf
