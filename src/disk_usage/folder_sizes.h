#pragma once
// Folder sizes for the details view: the sum of everything below a folder, computed by at
// most three workers at once and kept for the rest of the run (never recomputed).
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "util/channel.h"
#include "util/path_compare.h"

namespace tf {

struct FolderSizeResult {
    std::filesystem::path path;  // exactly as requested
    std::uint64_t size = 0;
};

inline constexpr std::uint64_t kMaxFolderSizeWorkers = 3;

// `App.folder_sizes`, created empty with the App and never cleared.
struct FolderSizeCache {
    Sender<FolderSizeResult> result_tx;
    Receiver<FolderSizeResult> result_rx;
    // Absent key: never requested (or refused); present without a count: a worker is on it.
    std::map<std::filesystem::path, std::optional<std::uint64_t>, PathLess> sizes;
    std::shared_ptr<std::atomic<std::uint64_t>> in_flight = std::make_shared<std::atomic<std::uint64_t>>(0);

    FolderSizeCache() {
        auto [tx, rx] = make_channel<FolderSizeResult>();
        result_tx = std::move(tx);
        result_rx = std::move(rx);
    }
};

// The sum of the leaves below `folder`: files by their size, links and mount points 0,
// hard links once per name; never leaves the folder's file system. A folder or subfolder
// that cannot be listed adds 0.
std::uint64_t folder_size_walk(const std::filesystem::path& folder);

// The size when known; otherwise nothing, after starting a worker when fewer than three
// run (a refused request leaves no mark, so a later call asks again). GUI thread only.
std::optional<std::uint64_t> request_folder_size(FolderSizeCache& cache, const std::filesystem::path& folder);

// Stores one result (replacing the pending mark, or adding the key).
void store_folder_size(FolderSizeCache& cache, FolderSizeResult result);

// The intake of one frame: every waiting result, without waiting.
void take_folder_sizes(FolderSizeCache& cache);

}  // namespace tf
