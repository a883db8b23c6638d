/*
 * Picks the mounts that count as drives out of a mount table, and looks up their space and disk
 * labels. The entries go through select_drive_mounts, which classifies the visible mounts by file
 * system type and source, leaves out partial mounts and removable images, and puts local drives
 * before network ones. Labels take two steps: read_disk_labels builds a list from a folder of
 * links, and label_of_source searches it for a mount's source. The functions keep no state between
 * calls.
 */
#include "platform/drives.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <map>
#include <system_error>
#include <tuple>

namespace tf::platform {
namespace {

// The mount point text without trailing separators ("/" stays "/").
std::string_view trimmed_mount_point(std::string_view mp) {
    while (mp.size() > 1 && mp.back() == '/') mp.remove_suffix(1);
    return mp;
}

// The value of the "subvol=" super option, when there is one.
std::optional<std::string_view> subvol_option(std::string_view options) {
    while (!options.empty()) {
        const std::size_t comma = options.find(',');
        const std::string_view opt = options.substr(0, comma);
        // The "=" is part of the match, so "subvolid=256" is passed over. For
        // "rw,subvolid=256,subvol=/@home" the result is "/@home", a view into the caller's text.
        if (opt.starts_with("subvol=")) return opt.substr(7);
        if (comma == std::string_view::npos) break;
        options.remove_prefix(comma + 1);
    }
    return std::nullopt;
}

// The whole file system, or a btrfs subvolume as it is mounted by "subvol=".
bool mounts_whole_fs(const MountEntry& e) {
    // The root is the folder inside the file system that the mount shows, so a bind mount of a
    // subfolder has another value here.
    if (e.root == "/") return true;
    if (e.fs_type == "btrfs") {
        // A root of "/@home" with "subvol=/@home" counts as whole; a root of "/@home/docs" under
        // the same option does not.
        if (auto sv = subvol_option(e.super_options)) return trimmed_mount_point(*sv) == trimmed_mount_point(e.root);
    }
    return false;
}

bool is_optical_source(std::string_view source) {
    return source.starts_with("/dev/sr") || source.starts_with("/dev/cdrom") || source.starts_with("/dev/dvd") ||
           source.starts_with("/dev/scd");
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// The prefix test takes in "nfs4" as well as "nfs".
bool is_network_fs_type(std::string_view t) {
    return t.starts_with("nfs") || t == "cifs" || t == "smb3" || t == "smbfs" || t == "fuse.sshfs" || t == "sshfs" ||
           t == "davfs" || t == "fuse.davfs2" || t == "ceph" || t == "fuse.ceph" || t == "9p" || t == "afs";
}

bool is_disk_fs_type(std::string_view t) {
    return t.starts_with("ext") || t == "xfs" || t == "btrfs" || t == "f2fs" || t == "vfat" || t == "msdos" ||
           t == "exfat" || t.starts_with("ntfs") || t == "fuseblk" || t == "zfs" || t == "jfs" || t == "reiserfs" ||
           t == "hfsplus" || t == "bcachefs" || t == "nilfs2";
}

// The order of the tests decides: a squashfs image on /dev/loop0 or a disc in /dev/sr0 would pass
// the later "/dev/" test as Local if it were not excluded first.
MountClass classify_mount(std::string_view fs_type, std::string_view source) {
    if (is_network_fs_type(fs_type)) return MountClass::Network;
    // Images, memory and optical media are never drives.
    if (fs_type == "iso9660" || fs_type == "squashfs" || fs_type == "erofs" || fs_type == "cramfs" ||
        fs_type == "tmpfs" || fs_type == "ramfs" || fs_type == "devtmpfs")
        return MountClass::Excluded;
    if (source.starts_with("/dev/zram") || is_optical_source(source)) return MountClass::Excluded;
    // Either test is enough. A zfs pool's source has no "/dev/" prefix, and a type missing from
    // the list still counts when it sits on a device.
    if (is_disk_fs_type(fs_type) || source.starts_with("/dev/")) return MountClass::Local;
    return MountClass::Excluded;
}

std::vector<DriveMount> select_drive_mounts(const std::vector<MountEntry>& table,
                                            const std::function<bool(const std::string&)>& is_directory) {
    // The topmost line of each mount point, and how often each (source, device) occurs.
    std::map<std::string_view, std::size_t> top;
    std::map<std::tuple<std::string_view, unsigned, unsigned>, int> source_uses;
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Later lines overwrite earlier ones, so the index left is that of the mount lying on top.
        // The keys are views into the table's strings, which outlive both maps.
        top[trimmed_mount_point(table[i].mount_point)] = i;
        ++source_uses[{table[i].source, table[i].major, table[i].minor}];
    }
    std::vector<DriveMount> local, network;
    bool have_root = false;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const MountEntry& e = table[i];
        const std::string_view mp = trimmed_mount_point(e.mount_point);
        // This mount is hidden under a later one at the same place.
        if (top[mp] != i) continue;
        DriveMount d{std::string(mp), e.source, e.fs_type, false};
        const MountClass c = classify_mount(e.fs_type, e.source);
        // The root is listed whatever its class and root folder, so a system running from an
        // overlay or a btrfs subvolume still shows "/".
        if (mp == "/") {
            have_root = true;
            d.is_network = c == MountClass::Network;
            (d.is_network ? network : local).push_back(std::move(d));
            continue;
        }
        if (c == MountClass::Excluded) continue;
        if (c == MountClass::Network) {
            // A share may be mounted from one of its subfolders. It is kept if no other line has
            // the same source and device; with two such lines, just those that show the whole file
            // system stay.
            const bool only_mount_of_share = source_uses[{e.source, e.major, e.minor}] == 1;
            if (!mounts_whole_fs(e) && !only_mount_of_share) continue;
            d.is_network = true;
            network.push_back(std::move(d));
            continue;
        }
        if (!mounts_whole_fs(e)) continue;
        // An empty function means no check. Network mounts never get here, so the check cannot
        // wait for a server that does not answer.
        if (is_directory && !is_directory(d.mount_point)) continue;
        local.push_back(std::move(d));
    }
    // An empty table, or one without "/", still gives a root entry, with blank source and type.
    if (!have_root) local.insert(local.begin(), DriveMount{"/", {}, {}, false});
    local.insert(local.end(), std::make_move_iterator(network.begin()), std::make_move_iterator(network.end()));
    return local;
}

bool drive_queries_may_wait() { return false; }

bool is_directory_path(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<FsSpace> query_fs_space(const std::string& path) {
    struct statvfs s {};
    if (::statvfs(path.c_str(), &s) != 0) return std::nullopt;
    // Block counts are in units of f_frsize; f_bsize stands in when that is zero. 1000 blocks of
    // 4096 bytes give 4096000.
    const std::uint64_t unit = s.f_frsize != 0 ? s.f_frsize : s.f_bsize;
    // The counts are widened before the multiplication. f_bfree includes blocks reserved for root,
    // f_bavail leaves them out.
    return FsSpace{static_cast<std::uint64_t>(s.f_blocks) * unit, static_cast<std::uint64_t>(s.f_bfree) * unit,
                   static_cast<std::uint64_t>(s.f_bavail) * unit};
}

// Undoes udev's escapes in link names: "My\x20Disk" becomes "My Disk". An escape that is cut short
// or has a wrong digit is copied as it stands.
std::string decode_udev_label(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            const int hi = hex_value(name[i + 2]);
            const int lo = hex_value(name[i + 3]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>((hi << 4) | lo));
                i += 3;
                continue;
            }
        }
        out.push_back(name[i]);
    }
    return out;
}

DiskLabels read_disk_labels(const std::filesystem::path& dir) {
    DiskLabels out;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec), end;
    // A folder that cannot be opened sets ec, which skips the loop and gives an empty list.
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code ec2;
        // The entry is a link; its target is the device, and the link's own name is the label.
        const auto device = std::filesystem::canonical(it->path(), ec2);
        if (ec2) continue;
        out.emplace_back(device.native(), decode_udev_label(it->path().filename().native()));
    }
    return out;
}

std::optional<std::string> label_of_source(const DiskLabels& labels, const std::string& source) {
    // Sources such as "tmpfs" or "server:/export" are not paths and have no label here.
    if (source.empty() || source.front() != '/' || labels.empty()) return std::nullopt;
    std::error_code ec;
    auto resolved = std::filesystem::canonical(source, ec);
    // Both sides must be resolved to compare equal: /dev/mapper names are often links to
    // /dev/dm-N.
    const std::string device = ec ? source : resolved.native();
    for (const auto& [dev, label] : labels)
        if (dev == device) return label;
    return std::nullopt;
}

}  // namespace tf::platform
