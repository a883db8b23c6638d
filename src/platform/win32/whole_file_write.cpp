#include "platform/whole_file_write.h"

#include <windows.h>

#include <cerrno>

#include "platform/file_read.h"
#include "platform/win32/win_file.h"

namespace tf::platform {

Result<void> write_whole_file_in_place(const std::filesystem::path& path, std::string_view bytes,
                                       std::optional<std::uint32_t> mode) {
    // Only a regular file is written: a pipe or a device would take the bytes. Checked
    // before opening and on the open file; opened without truncating, so nothing is cut
    // before the check.
    auto wide = win::wide_path(path);
    if (!wide) return std::unexpected(wide.error());
    if (auto st = stat_info(path); st && st->type != FileType::Regular)
        return std::unexpected(not_a_regular_file_error());
    const DWORD attributes = mode && (*mode & 0222) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    HANDLE h = ::CreateFileW(wide->c_str(), GENERIC_WRITE | GENERIC_READ | FILE_WRITE_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS, attributes, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::unexpected(win::last_error());
    WriteFile file = WriteFile::adopt(-1);
    {
        auto fd = win::descriptor_of(win::Handle(h));
        if (!fd) return std::unexpected(fd.error());
        file = WriteFile::adopt(*fd);
    }
    auto info = win::info_of_handle(h);
    if (!info) return std::unexpected(info.error());
    if (info->type != FileType::Regular) return std::unexpected(not_a_regular_file_error());
    if (mode) {
        if (auto m = file.set_mode(*mode); !m) return m;
    }
    FILE_END_OF_FILE_INFO eof{};
    if (!::SetFileInformationByHandle(h, FileEndOfFileInfo, &eof, sizeof eof))
        return std::unexpected(win::last_error());
    if (auto w = file.write_all(bytes.data(), bytes.size()); !w) return w;
    if (auto s = file.sync(); !s) return s;
    return file.close();
}

}  // namespace tf::platform
