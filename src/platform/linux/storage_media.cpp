#include "platform/storage_media.h"

#include <fstream>
#include <string_view>
#include <system_error>

#include "platform/mount_table.h"

namespace tf::platform {
namespace fs = std::filesystem;
namespace {

bool exists_here(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

StorageMedia media_at(const fs::path& disk_dir) {
    std::ifstream in(disk_dir / "queue" / "rotational");
    char c = 0;
    if (!(in >> c)) return StorageMedia::Unknown;
    if (c == '1') return StorageMedia::Rotational;
    if (c == '0') return StorageMedia::NonRotational;
    return StorageMedia::Unknown;
}

// The sysfs folder of the entry's block device, links resolved; empty when none.
fs::path device_dir(const MountEntry& entry, const fs::path& sys_root) {
    std::error_code ec;
    if (entry.major != 0) {
        fs::path by_number = fs::canonical(
            sys_root / "dev" / "block" / (std::to_string(entry.major) + ":" + std::to_string(entry.minor)), ec);
        if (!ec) return by_number;
    }
    // A file system on a block device whose numbers are its own (btrfs): its source.
    if (!entry.source.starts_with("/dev/")) return {};
    fs::path source = fs::canonical(entry.source, ec);
    const std::string name = (ec ? fs::path(entry.source) : source).filename().native();
    if (name.empty()) return {};
    fs::path by_name = fs::canonical(sys_root / "class" / "block" / name, ec);
    if (ec) return {};
    return by_name;
}

}  // namespace

StorageDevice storage_device_in(const MountEntry& entry, const fs::path& sys_root) {
    if (entry.fs_type == "tmpfs" || entry.fs_type == "ramfs") return StorageDevice{"", StorageMedia::NonRotational};
    const fs::path dev = device_dir(entry, sys_root);
    if (dev.empty()) return {};
    // A partition's folder lies in its disk's folder.
    const fs::path disk = exists_here(dev / "partition") ? dev.parent_path() : dev;
    return StorageDevice{disk.filename().native(), media_at(disk)};
}

StorageDevice storage_device_of(const fs::path& path) {
    std::error_code ec;
    const fs::path resolved = fs::canonical(path, ec);
    if (ec) return {};
    const auto table = read_mount_table();
    const auto point = mount_point_in(table, resolved);
    if (!point) return {};
    // A later entry with the same mount point stacks over the earlier ones.
    const MountEntry* found = nullptr;
    for (const auto& e : table) {
        std::string_view mp = e.mount_point;
        while (mp.size() > 1 && mp.back() == '/') mp.remove_suffix(1);
        if (mp == *point) found = &e;
    }
    if (!found) return {};
    return storage_device_in(*found, "/sys");
}

}  // namespace tf::platform
