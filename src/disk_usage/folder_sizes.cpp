/*
 * Sums a folder's contents on a detached worker thread and brings the result back to the cache
 * through a channel. A request first enters the folder in the map without a value, the worker
 * walks and sends, and the per-frame intake fills in the value. The worker holds its own copies of
 * the path, the sender and the shared counter, so it never touches the map.
 */
#include "disk_usage/folder_sizes.h"

#include "platform/dir_walk.h"
#include "platform/file_ops.h"
#include "util/repaint.h"

namespace tf {

std::uint64_t folder_size_walk(const std::filesystem::path& folder) {
    std::uint64_t total = 0;
    platform::WalkVisitor v;
    v.entry = [&](const platform::WalkEntry& e) {
        if (!e.enters) total += e.size;
    };
    platform::walk_dir(folder, {.with_status = true, .one_device = true}, v);
    return total;
}

std::optional<std::uint64_t> request_folder_size(FolderSizeCache& cache, const std::filesystem::path& folder) {
    if (auto it = cache.sizes.find(folder); it != cache.sizes.end()) return it->second;
    if (cache.in_flight->load() >= kMaxFolderSizeWorkers) return std::nullopt;
    // The empty entry goes in before the thread starts, so a repeated request finds it and returns
    // nothing instead of starting a second walk.
    auto it = cache.sizes.emplace(folder, std::nullopt).first;
    cache.in_flight->fetch_add(1);
    const bool started = platform::spawn_detached_thread(
        [tx = cache.result_tx, in_flight = cache.in_flight, folder]() {
            FolderSizeResult r{folder, 0};
            try {
                r.size = folder_size_walk(folder);
            } catch (...) {
                // A walk that fails on the way (out of memory) counts 0.
            }
            tx.send(std::move(r));
            in_flight->fetch_sub(1);
            request_repaint();
        },
        std::size_t{1} << 20);
    // Both reservations are undone, since no worker exists to send a result or lower the counter.
    if (!started) {  // refused like a full slot: asked again later
        cache.sizes.erase(it);
        cache.in_flight->fetch_sub(1);
    }
    return std::nullopt;
}

void store_folder_size(FolderSizeCache& cache, FolderSizeResult result) {
    cache.sizes.insert_or_assign(std::move(result.path), result.size);
}

void take_folder_sizes(FolderSizeCache& cache) {
    FolderSizeResult r;
    while (cache.result_rx.try_recv(r) == RecvStatus::Value) store_folder_size(cache, std::move(r));
}

}  // namespace tf
