#include "platform/mount_table.h"

#include <windows.h>

#include <winnetwk.h>

#include "platform/win32/win_file.h"

// The Windows form of the mount table: one entry per drive letter. The mount point is the
// drive's root ("C:\"), the source the volume's name ("\\?\Volume{…}\") or, for a network
// drive, the share it stands for ("\\server\share"), the file system type what the volume
// reports ("NTFS"), the root "\", and the options field holds the kind of drive the system
// gives: "fixed", "removable", "remote", "cdrom", "ramdisk" or "unknown". A network drive's
// volume is never asked (that can hang on a dead server); a drive without a medium has no
// type.
namespace tf::platform {
namespace {

const char* drive_kind(UINT type) {
    switch (type) {
        case DRIVE_FIXED: return "fixed";
        case DRIVE_REMOVABLE: return "removable";
        case DRIVE_REMOTE: return "remote";
        case DRIVE_CDROM: return "cdrom";
        case DRIVE_RAMDISK: return "ramdisk";
        default: return "unknown";
    }
}

// "C:\" gives "\\server\share" when the letter is a connected network drive.
std::string network_share(const std::wstring& root) {
    const std::wstring local = root.substr(0, 2);
    DWORD size = 512;
    std::wstring remote(size, L'\0');
    DWORD rc = ::WNetGetConnectionW(local.c_str(), remote.data(), &size);
    if (rc == ERROR_MORE_DATA) {
        remote.assign(size, L'\0');
        rc = ::WNetGetConnectionW(local.c_str(), remote.data(), &size);
    }
    if (rc != NO_ERROR) return {};
    remote.resize(::lstrlenW(remote.c_str()));
    return win::to_utf8(remote);
}

}  // namespace

std::vector<MountEntry> read_mount_table() {
    std::vector<wchar_t> buf(512);
    for (;;) {
        const DWORD n = ::GetLogicalDriveStringsW(static_cast<DWORD>(buf.size()), buf.data());
        if (n == 0) return {};
        if (n < buf.size()) break;
        buf.resize(n + 1);
    }
    // A removable drive without its medium must not make the system ask for one.
    DWORD old_mode = 0;
    ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old_mode);
    std::vector<MountEntry> table;
    for (const wchar_t* root = buf.data(); *root != L'\0'; root += ::lstrlenW(root) + 1) {
        const std::wstring r(root);
        const UINT type = ::GetDriveTypeW(root);
        if (type == DRIVE_NO_ROOT_DIR) continue;
        MountEntry e;
        e.mount_point = win::to_utf8(r);
        e.root = "\\";
        e.super_options = drive_kind(type);
        if (type == DRIVE_REMOTE) {
            e.source = network_share(r);
        } else {
            wchar_t volume[MAX_PATH + 1] = {};
            if (::GetVolumeNameForVolumeMountPointW(root, volume, MAX_PATH + 1)) e.source = win::to_utf8(volume);
            wchar_t fs_name[MAX_PATH + 1] = {};
            DWORD serial = 0;
            if (::GetVolumeInformationW(root, nullptr, 0, &serial, nullptr, nullptr, fs_name, MAX_PATH + 1)) {
                e.fs_type = win::to_utf8(fs_name);
                e.major = static_cast<unsigned>(serial >> 16);
                e.minor = static_cast<unsigned>(serial & 0xffff);
            }
        }
        table.push_back(std::move(e));
    }
    ::SetThreadErrorMode(old_mode, nullptr);
    return table;
}

}  // namespace tf::platform
