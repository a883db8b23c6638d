#include "platform/positional_file.h"

#include <windows.h>

#include <algorithm>

#include "platform/win32/win_file.h"

namespace tf::platform {

Result<std::size_t> PositionalFile::read_at(std::uint64_t offset, void* buf, std::size_t n) const {
    // The offset goes with the read itself. A synchronous handle still moves its file
    // pointer; nothing here reads at the current position, so none is shared.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xffffffffu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
    if (::ReadFile(win::handle_of(file_.fd()), buf, want, &got, &at)) return static_cast<std::size_t>(got);
    const DWORD code = ::GetLastError();
    if (code == ERROR_HANDLE_EOF) return std::size_t{0};
    return std::unexpected(win::win32_error(code));
}

}  // namespace tf::platform
