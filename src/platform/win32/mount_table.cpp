#include "platform/mount_table.h"

#include <windows.h>

#include <winnetwk.h>

#include "platform/win32/win_file.h"

// The Windows form of the mount table: the volumes in the order of the system's volume
// enumeration (FindFirstVolumeW, FindNextVolumeW), one entry per mount path of each volume
// (its drive letter, "C:\", and each folder it is mounted in, "C:\mnt\disk\", in the order
// the system lists them), then one entry per network drive letter, A to Z. The source is
// the volume's name ("\\?\Volume{...}\") or, for a network drive, the share it stands for
// ("\\server\share"), the file system type and the label what the volume reports ("NTFS"),
// the root "\", and the options field holds the kind of drive the system gives: "fixed",
// "removable", "remote", "cdrom", "ramdisk" or "unknown". Only fixed and removable volumes
// are asked for their information: an optical drive is never woken, and a network
// drive's volume is never asked (that can hang on a dead server); a volume without a
// medium answers no type.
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

namespace {

// The mount paths of a volume, in the system's order; empty when it has none.
std::vector<std::wstring> mount_paths_of(const wchar_t* volume) {
    std::vector<wchar_t> buf(MAX_PATH + 1);
    DWORD needed = 0;
    while (!::GetVolumePathNamesForVolumeNameW(volume, buf.data(), static_cast<DWORD>(buf.size()), &needed)) {
        if (::GetLastError() != ERROR_MORE_DATA || needed <= buf.size()) return {};
        buf.resize(needed);
    }
    std::vector<std::wstring> out;
    for (const wchar_t* p = buf.data(); *p != L'\0'; p += ::lstrlenW(p) + 1) out.emplace_back(p);
    return out;
}

void add_volumes(std::vector<MountEntry>& table) {
    wchar_t volume[MAX_PATH + 1] = {};
    HANDLE find = ::FindFirstVolumeW(volume, MAX_PATH + 1);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::vector<std::wstring> paths = mount_paths_of(volume);
        if (paths.empty()) continue;
        // Asked of a mount path: Wine answers DRIVE_UNKNOWN for the volume's own name.
        const UINT type = ::GetDriveTypeW(paths.front().c_str());
        MountEntry e;
        e.source = win::to_utf8(volume);
        e.root = "\\";
        e.super_options = drive_kind(type);
        if (type == DRIVE_FIXED || type == DRIVE_REMOVABLE) {
            wchar_t label[MAX_PATH + 1] = {};
            wchar_t fs_name[MAX_PATH + 1] = {};
            DWORD serial = 0;
            if (::GetVolumeInformationW(volume, label, MAX_PATH + 1, &serial, nullptr, nullptr, fs_name,
                                        MAX_PATH + 1)) {
                e.fs_type = win::to_utf8(fs_name);
                e.label = win::to_utf8(label);
                e.major = static_cast<unsigned>(serial >> 16);
                e.minor = static_cast<unsigned>(serial & 0xffff);
            }
        }
        for (const std::wstring& p : paths) {
            e.mount_point = win::to_utf8(p);
            table.push_back(e);
        }
    } while (::FindNextVolumeW(find, volume, MAX_PATH + 1));
    ::FindVolumeClose(find);
}

void add_network_letters(std::vector<MountEntry>& table) {
    const DWORD letters = ::GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if ((letters & (DWORD{1} << i)) == 0) continue;
        const std::wstring root{static_cast<wchar_t>(L'A' + i), L':', L'\\'};
        if (::GetDriveTypeW(root.c_str()) != DRIVE_REMOTE) continue;
        MountEntry e;
        e.mount_point = win::to_utf8(root);
        e.root = "\\";
        e.super_options = "remote";
        e.source = network_share(root);
        table.push_back(std::move(e));
    }
}

}  // namespace

std::vector<MountEntry> read_mount_table() {
    // A removable drive without its medium must not make the system ask for one.
    DWORD old_mode = 0;
    ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old_mode);
    std::vector<MountEntry> table;
    add_volumes(table);
    add_network_letters(table);
    ::SetThreadErrorMode(old_mode, nullptr);
    return table;
}

}  // namespace tf::platform
