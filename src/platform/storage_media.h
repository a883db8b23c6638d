#pragma once
// What kind of storage holds a path: the disk under its file system and whether that disk
// has spinning media, so that two reads are only run at once where they do not make one
// disk head go back and forth.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/mounts.h"

namespace tf::platform {

enum class StorageMedia : unsigned char {
    Rotational,     // a spinning disk: two reads at once cost seeks
    NonRotational,  // solid-state media, or memory (tmpfs, ramfs)
    Unknown,        // a network or layered file system, or a device the system does not describe
};

struct StorageDevice {
    // The whole disk under the file system (its block device name, e.g. "sda" for
    // "/dev/sda2"); empty when there is none (memory, network) or it is unknown.
    std::string disk;
    StorageMedia media = StorageMedia::Unknown;
    bool operator==(const StorageDevice&) const = default;
};

// The storage of the mounted file system `entry`: memory for tmpfs and ramfs; else its
// block device, found by the entry's major:minor under `sys_root`/dev/block (or, for a
// file system whose numbers name no block device, by the device file of its source
// under `sys_root`/class/block), a partition counting as its disk; the media from the
// disk's "queue/rotational".
StorageDevice storage_device_in(const MountEntry& entry, const std::filesystem::path& sys_root);

// The storage of the file system that holds `path` (links resolved), from this process's
// mount table and /sys. Unknown for a path that cannot be resolved.
StorageDevice storage_device_of(const std::filesystem::path& path);

}  // namespace tf::platform
