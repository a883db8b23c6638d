#include "platform/storage_media.h"

#include <windows.h>

#include <winioctl.h>

#include <string>

#include "platform/win32/win_file.h"

// On Windows the storage under a volume is asked of the volume itself: whether reading
// it costs a seek (the storage stack's seek-penalty property) and which physical disk
// holds it. A network share, a volume the system does not describe and one that cannot
// be opened are Unknown.
namespace tf::platform {
namespace {

// "\\.\C:" for "C:\", "\\?\Volume{…}" for a volume name; empty for a share.
std::wstring volume_device(const std::string& mount_point, const std::string& source) {
    if (source.starts_with("\\\\?\\Volume{")) {
        std::wstring v = win::to_wide(source);
        if (!v.empty() && v.back() == L'\\') v.pop_back();
        return v;
    }
    if (mount_point.size() >= 2 && mount_point[1] == ':') return L"\\\\.\\" + win::to_wide(mount_point.substr(0, 2));
    return {};
}

StorageDevice query_device(const std::wstring& device) {
    StorageDevice out;
    if (device.empty()) return out;
    // No access is needed for the storage properties, so any user may ask.
    win::Handle h(
        ::CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!h) return out;
    STORAGE_DEVICE_NUMBER number{};
    DWORD got = 0;
    if (::DeviceIoControl(h.get(), IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number, &got,
                          nullptr) &&
        number.DeviceType == FILE_DEVICE_DISK)
        out.disk = "PhysicalDrive" + std::to_string(number.DeviceNumber);
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceSeekPenaltyProperty;
    query.QueryType = PropertyStandardQuery;
    DEVICE_SEEK_PENALTY_DESCRIPTOR seek{};
    if (::DeviceIoControl(h.get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, &seek, sizeof seek, &got,
                          nullptr) &&
        got >= sizeof seek)
        out.media = seek.IncursSeekPenalty ? StorageMedia::Rotational : StorageMedia::NonRotational;
    return out;
}

}  // namespace

// `sys_root` has no meaning on Windows: the volume is asked directly.
StorageDevice storage_device_in(const MountEntry& entry, const std::filesystem::path& sys_root) {
    (void)sys_root;  // the system describes its volumes itself
    if (entry.super_options == "ramdisk") return StorageDevice{"", StorageMedia::NonRotational};
    if (entry.super_options == "remote") return StorageDevice{};
    return query_device(volume_device(entry.mount_point, entry.source));
}

StorageDevice storage_device_of(const std::filesystem::path& path) {
    auto mount = mount_point_of(path);
    if (!mount) return StorageDevice{};
    const std::string& mp = *mount;
    if (mp.starts_with("\\\\")) return StorageDevice{};  // a share
    wchar_t volume[MAX_PATH + 1] = {};
    std::string source;
    if (::GetVolumeNameForVolumeMountPointW(win::to_wide(mp).c_str(), volume, MAX_PATH + 1))
        source = win::to_utf8(volume);
    return query_device(volume_device(mp, source));
}

}  // namespace tf::platform
