#pragma once
// Trees for the disk-usage tests and a scan run on the test thread.
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "disk_usage/disk_usage_scan.h"
#include "support/files.h"

namespace tf::test {

// A file of `bytes` bytes, its folders made first.
inline void write(const std::filesystem::path& p, std::size_t bytes) { write_file(p, std::string(bytes, 'x')); }

struct ScanRun {
    DiskTree tree;
    std::vector<disk_usage_msg::Progress> progress;
};

inline ScanRun scan(const std::filesystem::path& root, const std::atomic<bool>* cancel = nullptr) {
    auto [tx, rx] = make_channel<DiskUsageMessage>();
    std::uint64_t files = 0, bytes = 0;
    std::atomic<bool> never{false};
    ScanRun r;
    r.tree = disk_usage_scan(root, tx, files, bytes, cancel ? *cancel : never);
    DiskUsageMessage m;
    while (rx.try_recv(m) == RecvStatus::Value)
        if (auto* p = std::get_if<disk_usage_msg::Progress>(&m)) r.progress.push_back(*p);
    return r;
}

}  // namespace tf::test
