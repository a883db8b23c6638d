#include "platform/dir_listing.h"

#include <windows.h>

#include <cerrno>
#include <memory>

#include "platform/dir_listing_faults.h"
#include "platform/win32/win_file.h"

namespace tf::platform {
namespace {

struct FindCloser {
    void operator()(HANDLE h) const { ::FindClose(h); }
};

}  // namespace

Result<void> read_dir_entries(const std::filesystem::path& folder,
                              const std::function<void(const DirEntryInfo&)>& visit) {
    const auto faults = current_dir_listing_faults();
    if (faults && faults->open) {
        if (auto e = faults->open(folder)) return std::unexpected(os_error(*e));
    }
    auto wide = win::wide_path(folder);
    if (!wide) return std::unexpected(wide.error());
    // The listing itself tells whether the folder is there and readable; a file at the
    // path answers "not a folder" as the system's own error.
    std::wstring pattern = *wide;
    if (pattern.back() != L'\\') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW fd{};
    HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        // A file at the path is "not a folder"; a folder without even "." is empty.
        const DWORD a = ::GetFileAttributesW(wide->c_str());
        if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY)) return std::unexpected(os_error(ENOTDIR));
        if (a != INVALID_FILE_ATTRIBUTES && code == ERROR_FILE_NOT_FOUND) return {};
        return std::unexpected(win::win32_error(code));
    }
    std::unique_ptr<void, FindCloser> closer(find);
    std::size_t names_read = 0;
    std::string name;
    for (bool more = true; more; more = ::FindNextFileW(find, &fd) != 0) {
        if (faults && faults->read) {
            if (faults->read(folder, names_read)) break;
        }
        ++names_read;
        const std::wstring_view n = fd.cFileName;
        if (n == L"." || n == L"..") continue;
        name = win::to_utf8(n);
        DirEntryInfo info;
        info.name = name;
        const bool dir = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool link = (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && win::is_link_tag(fd.dwReserved0);
        info.kind = link ? DirEntryKind::Symlink : dir ? DirEntryKind::Directory : DirEntryKind::File;
        info.hidden_mark = (fd.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
        if (faults && faults->status) {
            if (auto e = faults->status(folder, info.name)) {
                if (*e == ENOENT) continue;  // as a vanished entry
                info.status_known = false;
                visit(info);
                continue;
            }
        }
        // The folder's record holds the status: nothing else to read per entry.
        info.size = dir ? 0 : (static_cast<std::uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
        const win::SplitTime mtime = win::split_filetime(fd.ftLastWriteTime);
        info.mtime_seconds = mtime.seconds;
        info.mtime_nanoseconds = mtime.nanoseconds;
        visit(info);
    }
    return {};
}

}  // namespace tf::platform
