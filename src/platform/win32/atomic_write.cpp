#include <windows.h>

#include <cerrno>

#include "platform/system_steps.h"
#include "platform/win32/win_file.h"

namespace tf::platform {

// One rename that reaches the disk before it returns. A folder at the target is refused;
// a read-only file there is replaced as any other (the folder's rights decide, as for a
// removal).
Result<void> replace_with_temporary(const std::filesystem::path& temp, const std::filesystem::path& target) {
    auto from = win::wide_path(temp);
    if (!from) return std::unexpected(from.error());
    auto to = win::wide_path(target);
    if (!to) return std::unexpected(to.error());
    const DWORD a = ::GetFileAttributesW(to->c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT))
        return std::unexpected(os_error(EISDIR));
    constexpr DWORD kFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (::MoveFileExW(from->c_str(), to->c_str(), kFlags)) return {};
    DWORD code = ::GetLastError();
    if (code == ERROR_ACCESS_DENIED && a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) &&
        ::SetFileAttributesW(to->c_str(), a & ~FILE_ATTRIBUTE_READONLY)) {
        if (::MoveFileExW(from->c_str(), to->c_str(), kFlags)) return {};
        code = ::GetLastError();
        ::SetFileAttributesW(to->c_str(), a);  // the old file stays, as it was
    }
    return std::unexpected(win::win32_error(code));
}

}  // namespace tf::platform
