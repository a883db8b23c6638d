#include "platform/dir_listing.h"

#include <windows.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>

#include "platform/win32/dir_listing_faults.h"
#include "platform/win32/win_file.h"

namespace tf::platform {
namespace {

std::atomic<bool> g_faults_set{false};
std::mutex g_faults_mutex;
std::shared_ptr<const DirListingFaults> g_faults;

struct FindCloser {
    void operator()(HANDLE h) const { ::FindClose(h); }
};

}  // namespace

std::shared_ptr<const DirListingFaults> current_dir_listing_faults() {
    if (!g_faults_set.load(std::memory_order_acquire)) return nullptr;
    std::lock_guard lock(g_faults_mutex);
    return g_faults;
}

void set_dir_listing_faults(std::optional<DirListingFaults> faults) {
    std::lock_guard lock(g_faults_mutex);
    if (faults) {
        g_faults = std::make_shared<const DirListingFaults>(std::move(*faults));
        g_faults_set.store(true, std::memory_order_release);
    } else {
        g_faults.reset();
        g_faults_set.store(false, std::memory_order_release);
    }
}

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
        const std::int64_t ns = win::ns_of_filetime(static_cast<std::int64_t>(
            (static_cast<std::uint64_t>(fd.ftLastWriteTime.dwHighDateTime) << 32) | fd.ftLastWriteTime.dwLowDateTime));
        std::int64_t seconds = ns / 1'000'000'000;
        std::int64_t rest = ns % 1'000'000'000;
        if (rest < 0) {
            rest += 1'000'000'000;
            --seconds;
        }
        info.mtime_seconds = seconds;
        info.mtime_nanoseconds = static_cast<std::uint32_t>(rest);
        visit(info);
    }
    return {};
}

}  // namespace tf::platform
