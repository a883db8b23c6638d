#include "platform/positional_file.h"

#include <windows.h>

#include <algorithm>

#include "platform/file_read.h"
#include "platform/win32/win_file.h"
#include "util/lang.h"

namespace tf::platform {

Result<PositionalFile> PositionalFile::open(const std::filesystem::path& path) {
    auto file = open_regular_file(path);
    if (!file) return std::unexpected(file.error());
    auto info = file->info();
    if (!info) return std::unexpected(info.error());
    PositionalFile out;
    out.file_ = std::move(*file);
    out.size_ = info->size;
    return out;
}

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

Result<void> PositionalFile::read_exact_at(std::uint64_t offset, void* buf, std::size_t n) const {
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        auto r = read_at(offset, p, n);
        if (!r) return std::unexpected(r.error());
        if (*r == 0)
            return std::unexpected(
                Error{std::string(tr("le fichier se termine trop tot", "the file ends too early")), std::nullopt});
        p += *r;
        offset += *r;
        n -= *r;
    }
    return {};
}

}  // namespace tf::platform
