#pragma once
// The system side of the drive list on Linux: which mounts of the process's
// mountinfo are drives, local or network, their sizes (statvfs) and their labels
// (/dev/disk/by-label). The list itself, with its naming rules and the helper thread for
// network sizes, is app/drive_list.h.
//
// Which mounts are drives:
//  - only the topmost mount of each mount point counts (a later line on the same point
//    hides the earlier ones);
//  - whole-file-system mounts (root field "/") and btrfs subvolume mounts (root field equal
//    to the "subvol=" super option); other roots are bind mounts of a part of a file
//    system, left out. A network mount with another root is kept when no other mount has
//    the same source on the same device (the share of a subfolder of an export whose
//    superblock is shared with another mount), so only its bind mounts are left out;
//  - the mount point is a directory (file bind mounts and deleted mount points are left
//    out; network mount points are not looked at, since a stat there can hang);
//  - local: a block-device source or a disk file system (ext*, xfs, btrfs, f2fs, vfat,
//    exfat, ntfs*, fuseblk, zfs ...), never image, memory or optical ones (iso9660, udf on
//    an optical drive, squashfs, erofs, cramfs, tmpfs, ramfs, zram devices);
//    network: nfs*, cifs, smb3, smbfs, fuse.sshfs, davfs, ceph, 9p, afs;
//  - "/" is always a local drive, whatever its type (an overlay root in a container, for
//    one); when the table has no "/" line it is put first.
// The order: local drives in table order, then network drives in table order.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/mounts.h"

namespace tf::platform {

enum class MountClass { Excluded, Local, Network };

bool is_network_fs_type(std::string_view fs_type);
// A file system made for disks (the type alone).
bool is_disk_fs_type(std::string_view fs_type);
// By type and source only (no root, no mount point).
MountClass classify_mount(std::string_view fs_type, std::string_view source);

// One drive of the table.
struct DriveMount {
    std::string mount_point;
    std::string source;
    std::string fs_type;
    bool is_network = false;
    std::string label;  // the table's label of the volume (MountEntry::label)
};

// The drives of a mount table, in list order (see above). `is_directory` is asked about
// local mount points only ("/" excepted).
std::vector<DriveMount> select_drive_mounts(const std::vector<MountEntry>& table,
                                            const std::function<bool(const std::string&)>& is_directory);

// True where the drive list's queries may wait on a drive (Windows: a volume's
// information wakes a sleeping disk or asks a card reader for its medium), so that the
// list is rebuilt on a worker; false on Linux, whose mount table and local sizes are read
// from the kernel's own records (the sizes of network mounts are read on helper threads
// with a time-out, see app/drive_list.h).
bool drive_queries_may_wait();

// stat(2) says a directory (links followed).
bool is_directory_path(const std::string& path);

// The sizes of the file system holding `path`, in bytes: f_blocks, f_bfree and f_bavail
// times f_frsize. nullopt when statvfs fails. Blocks on a dead network mount: call it for
// those on a helper thread only.
struct FsSpace {
    std::uint64_t total = 0;
    std::uint64_t free = 0;       // every free byte (a local drive's `available`)
    std::uint64_t available = 0;  // free bytes for an unprivileged user (a network drive's)
};
std::optional<FsSpace> query_fs_space(const std::string& path);

// A file name of /dev/disk/by-label decoded: udev writes unsafe bytes as "\xHH".
std::string decode_udev_label(std::string_view link_name);

// The labels of /dev/disk/by-label (or `dir`): (device path with links resolved, label as
// raw bytes), in directory order. Empty when the folder cannot be read.
using DiskLabels = std::vector<std::pair<std::string, std::string>>;
DiskLabels read_disk_labels(const std::filesystem::path& dir = "/dev/disk/by-label");

// The label of a mount source: the source resolved (a /dev/mapper or /dev/disk/by-uuid
// link leads to its device) and looked up in `labels`. nullopt for a source that is not a
// path or has no label.
std::optional<std::string> label_of_source(const DiskLabels& labels, const std::string& source);

}  // namespace tf::platform
