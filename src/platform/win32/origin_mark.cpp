#include <windows.h>

#include <string>

#include "platform/origin_mark_system.h"
#include "platform/win32/win_file.h"

namespace tf::platform {
namespace {

// A mark is a few lines of text; anything larger is no mark the system writes.
constexpr DWORD kMarkLimit = 64 * 1024;

Result<std::wstring> mark_stream_of(const std::filesystem::path& file) {
    auto wide = win::wide_path(file);
    if (!wide) return std::unexpected(wide.error());
    return *wide + L":Zone.Identifier";
}

// Whether the file's volume keeps named streams, where the mark lives; a file that cannot
// be opened answers as one that does, and the stream's own open then tells its error.
bool keeps_marks(const std::filesystem::path& file) {
    auto h = win::open_item(file, FILE_READ_ATTRIBUTES, true);
    return !h || win::volume_has_named_streams(h->get());
}

}  // namespace

std::optional<std::string> system_read_origin_mark(const std::filesystem::path& file) {
    auto stream = mark_stream_of(file);
    if (!stream || !keeps_marks(file)) return std::nullopt;
    win::Handle h(::CreateFileW(stream->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return std::nullopt;
    std::string text(kMarkLimit, '\0');
    DWORD got = 0;
    if (!::ReadFile(h.get(), text.data(), kMarkLimit, &got, nullptr) || got == 0) return std::nullopt;
    text.resize(got);
    return text;
}

Result<void> system_write_origin_mark(const std::filesystem::path& file, std::string_view mark) {
    auto stream = mark_stream_of(file);
    if (!stream) return std::unexpected(stream.error());
    if (!keeps_marks(file)) return {};  // FAT and the like hold no mark: the system's own unpacker writes none there
    win::Handle h(
        ::CreateFileW(stream->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return std::unexpected(win::last_error());
    DWORD put = 0;
    if (!::WriteFile(h.get(), mark.data(), static_cast<DWORD>(mark.size()), &put, nullptr) || put != mark.size())
        return std::unexpected(win::last_error());
    return {};
}

}  // namespace tf::platform
