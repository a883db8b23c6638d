// The disk-usage scan as a command, so that its benchmark times a whole process beside
// `du`, `gdu` and `ncdu`: the scan's worker runs on its own thread while this one reads its
// messages as the window does.
//
//   tf_disk_usage_probe ROOT
//     scans ROOT; prints the leaves counted, their bytes and the resident memory the
//     finished tree added to this process, one `name value` a line; exit 0 when the scan
//     ended with its tree.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <variant>

#include "disk_usage/disk_usage_scan.h"
#include "probe_loop.h"

namespace {

// The resident set of this process in bytes (from /proc/self/statm).
std::uint64_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: tf_disk_usage_probe ROOT\n", stderr);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    const std::uint64_t before = resident_bytes();
    std::optional<tf::DiskTree> tree;
    const bool ran = tf::bench::run_worker_polled<tf::DiskUsageMessage>(
        [&](tf::Sender<tf::DiskUsageMessage> tx) {
            tf::disk_usage_thread(std::move(tx), root, zembops::make_cancel_flag());
        },
        [&](tf::DiskUsageMessage& m) {
            if (auto* d = std::get_if<tf::disk_usage_msg::Done>(&m)) tree = std::move(d->tree);
        });
    if (!ran || !tree) return 1;
    const std::uint64_t after = resident_bytes();
    std::uint64_t files = 0;
    for (const tf::DiskNode& n : tree->nodes)
        if (!n.is_dir) ++files;
    std::printf("files %llu\nbytes %llu\nresident_growth %llu\n", static_cast<unsigned long long>(files),
                static_cast<unsigned long long>(tree->nodes[tree->root].size),
                static_cast<unsigned long long>(after > before ? after - before : 0));
    return 0;
}
