/*
 * Sets a file's modification time from Unix seconds and nanoseconds.
 */
#include "support/file_times.h"

#include <windows.h>

namespace tf::test {

bool set_mtime(const std::filesystem::path& p, std::int64_t sec, long nsec) {
    constexpr std::int64_t kSecondsFrom1601 = 11644473600;
    // An earlier time would wrap in the unsigned arithmetic below.
    if (sec < -kSecondsFrom1601 || nsec < 0) return false;
    // FILETIME counts 100 ns steps from 1601: sec 0 and nsec 250 give 116444736000000002, dropping
    // 50 ns.
    const auto ticks =
        static_cast<std::uint64_t>(sec + kSecondsFrom1601) * 10'000'000u + static_cast<std::uint64_t>(nsec) / 100u;
    FILETIME t;
    t.dwLowDateTime = static_cast<DWORD>(ticks);
    t.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    // Folders open with backup semantics; a link is opened itself, not its target.
    HANDLE h =
        ::CreateFileW(p.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    // The access time changes too; the null leaves the creation time.
    const bool set = ::SetFileTime(h, nullptr, &t, &t) != 0;
    ::CloseHandle(h);
    return set;
}

}  // namespace tf::test
