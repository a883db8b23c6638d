/*
 * Tests and removes the read-only attribute of a path's item. In the test, an error counts as "not
 * marked", while the removal reports it.
 */
#include "platform/file_mode.h"

#include <windows.h>

#include "platform/win32/win_file.h"

namespace tf::platform {

bool has_read_only_mark(const std::filesystem::path& path) {
    auto info = stat_info(path);
    if (!info) return false;
    auto w = win::wide_path(path);
    if (!w) return false;
    const DWORD a = ::GetFileAttributesW(w->c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) != 0;
}

Result<void> remove_read_only_mark(const std::filesystem::path& path) {
    // The attribute of what the path leads to: a link's target, as the status above.
    auto h = win::open_item(path, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, true);
    if (!h) return std::unexpected(h.error());
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(h->get(), FileBasicInfo, &basic, sizeof basic))
        return std::unexpected(win::last_error());
    if ((basic.FileAttributes & FILE_ATTRIBUTE_READONLY) == 0) return {};
    FILE_BASIC_INFO set{};
    set.FileAttributes = basic.FileAttributes & ~FILE_ATTRIBUTE_READONLY;
    // In this structure a zero field means "leave as it is". A file whose sole attribute was
    // read-only (0x1) comes to 0 here, and writing that 0 would keep the mark, so the plain
    // FILE_ATTRIBUTE_NORMAL is written instead. The zero times stay untouched.
    if (set.FileAttributes == 0) set.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(h->get(), FileBasicInfo, &set, sizeof set))
        return std::unexpected(win::last_error());
    return {};
}

}  // namespace tf::platform
