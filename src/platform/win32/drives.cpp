#include "platform/drives.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwctype>

#include "platform/mount_table.h"
#include "platform/win32/win_file.h"

// The Windows form of the drive list's system side, over the drive-letter table of
// read_mount_table: a drive is local unless the system calls it a network drive, and
// optical drives, RAM disks and drives without a medium are left out, as memory and
// optical file systems are on the other system.
namespace tf::platform {
namespace {

bool same_text_ignoring_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::towlower(static_cast<unsigned char>(x)) == std::towlower(static_cast<unsigned char>(y));
    });
}

bool is_unc(std::string_view s) { return s.starts_with("\\\\") && !s.starts_with("\\\\?\\"); }

}  // namespace

// The types Windows reports for shares of other systems.
bool is_network_fs_type(std::string_view t) {
    for (const char* n : {"NFS", "CIFS", "SMB", "SMB2", "SMB3", "WebDAV", "DavFS"})
        if (same_text_ignoring_case(t, n)) return true;
    return false;
}

bool is_disk_fs_type(std::string_view t) {
    for (const char* n : {"NTFS", "ReFS", "FAT", "FAT12", "FAT16", "FAT32", "exFAT"})
        if (same_text_ignoring_case(t, n)) return true;
    return false;
}

// A share is a network drive; a volume whose file system is unknown (no medium) or
// optical (CDFS, UDF) is left out.
MountClass classify_mount(std::string_view fs_type, std::string_view source) {
    if (is_unc(source) || is_network_fs_type(fs_type)) return MountClass::Network;
    if (fs_type.empty() || same_text_ignoring_case(fs_type, "CDFS") || same_text_ignoring_case(fs_type, "UDF"))
        return MountClass::Excluded;
    return MountClass::Local;
}

std::vector<DriveMount> select_drive_mounts(const std::vector<MountEntry>& table,
                                            const std::function<bool(const std::string&)>& is_directory) {
    std::vector<DriveMount> local, network;
    for (const auto& e : table) {
        const std::string_view kind = e.super_options;
        if (kind == "remote") {
            network.push_back(DriveMount{e.mount_point, e.source, e.fs_type, true});
            continue;
        }
        if (kind == "cdrom" || kind == "ramdisk") continue;
        const MountClass c = classify_mount(e.fs_type, e.source);
        if (c == MountClass::Excluded) continue;
        if (c == MountClass::Network) {
            network.push_back(DriveMount{e.mount_point, e.source, e.fs_type, true});
            continue;
        }
        if (is_directory && !is_directory(e.mount_point)) continue;
        local.push_back(DriveMount{e.mount_point, e.source, e.fs_type, false, e.label});
    }
    local.insert(local.end(), std::make_move_iterator(network.begin()), std::make_move_iterator(network.end()));
    return local;
}

bool drive_queries_may_wait() { return true; }

bool is_directory_path(const std::string& path) {
    const DWORD attrs = ::GetFileAttributesW(win::to_wide(path).c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<FsSpace> query_fs_space(const std::string& path) {
    ULARGE_INTEGER available{}, total{}, free{};
    if (!::GetDiskFreeSpaceExW(win::to_wide(path).c_str(), &available, &total, &free)) return std::nullopt;
    auto bytes = [](const ULARGE_INTEGER& v) {
        std::uint64_t n = 0;
        std::memcpy(&n, &v, sizeof n);
        return n;
    };
    return FsSpace{bytes(total), bytes(free), bytes(available)};
}

// Windows keeps a volume's label with the volume, and the mount table reads it with the
// rest of the volume's information (MountEntry::label): nothing more to ask here, so a
// refresh enumerates the volumes once. `dir` has no meaning here.
DiskLabels read_disk_labels(const std::filesystem::path& dir) {
    (void)dir;
    return {};
}

std::optional<std::string> label_of_source(const DiskLabels& labels, const std::string& source) {
    for (const auto& [volume, label] : labels)
        if (same_text_ignoring_case(volume, source)) return label;
    return std::nullopt;
}

}  // namespace tf::platform
