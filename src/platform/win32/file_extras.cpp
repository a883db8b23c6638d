#include "platform/file_extras.h"

#include <windows.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/win_file.h"

namespace tf::platform {
namespace win {
namespace {

std::mutex g_named_mutex;
std::map<HANDLE, DWORD> g_named;  // unnamed files and the attributes they show once named

}  // namespace

void keep_named_attributes(HANDLE h, DWORD attributes) {
    std::lock_guard lock(g_named_mutex);
    g_named[h] = attributes;
}

std::optional<DWORD> named_attributes(HANDLE h) {
    std::lock_guard lock(g_named_mutex);
    const auto it = g_named.find(h);
    if (it == g_named.end()) return std::nullopt;
    return it->second;
}

void forget_named_attributes(HANDLE h) {
    std::lock_guard lock(g_named_mutex);
    g_named.erase(h);
}

bool volume_has_named_streams(HANDLE h) {
    DWORD flags = 0;
    if (!::GetVolumeInformationByHandleW(h, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) return false;
    return (flags & FILE_NAMED_STREAMS) != 0;
}

}  // namespace win

namespace {

// The attributes a copy takes from its source, as CopyFileExW gives them (read-only comes
// with the permission bits, the rest belong to the file system).
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Errors of a file system that holds no alternate streams (FAT, exFAT, some shares) or of a
// system that cannot list them: the file has none to copy.
bool no_streams_error(DWORD code) {
    return code == ERROR_HANDLE_EOF || code == ERROR_INVALID_PARAMETER || code == ERROR_NOT_SUPPORTED ||
           code == ERROR_INVALID_FUNCTION || code == ERROR_CALL_NOT_IMPLEMENTED;
}

// The names of the file's alternate data streams (":name:$DATA"), the unnamed one left out.
Result<std::vector<std::wstring>> stream_names(HANDLE h) {
    std::vector<std::uint64_t> buf(1024);
    for (;;) {
        const DWORD bytes = static_cast<DWORD>(buf.size() * sizeof(std::uint64_t));
        if (::GetFileInformationByHandleEx(h, FileStreamInfo, buf.data(), bytes)) break;
        const DWORD code = ::GetLastError();
        if (no_streams_error(code)) return std::vector<std::wstring>{};
        if ((code != ERROR_MORE_DATA && code != ERROR_INSUFFICIENT_BUFFER) || buf.size() > (std::size_t{1} << 22))
            return std::unexpected(win::win32_error(code));
        buf.resize(buf.size() * 4);
    }
    std::vector<std::wstring> names;
    const auto* at = reinterpret_cast<const unsigned char*>(buf.data());
    for (;;) {
        const auto* info = reinterpret_cast<const FILE_STREAM_INFO*>(at);
        std::wstring name(info->StreamName, info->StreamNameLength / sizeof(wchar_t));
        if (!name.empty() && name != L"::$DATA") names.push_back(std::move(name));
        if (info->NextEntryOffset == 0) break;
        at += info->NextEntryOffset;
    }
    return names;
}

Result<void> copy_stream(const std::wstring& from, const std::wstring& to) {
    win::Handle in(::CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in) return std::unexpected(win::last_error());
    win::Handle out(
        ::CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) return std::unexpected(win::last_error());
    std::vector<char> buf(64 * 1024);
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(in.get(), buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr))
            return std::unexpected(win::last_error());
        if (got == 0) return {};
        DWORD put = 0;
        if (!::WriteFile(out.get(), buf.data(), got, &put, nullptr) || put != got)
            return std::unexpected(win::last_error());
    }
}

// The alternate streams of `src` written as streams of `dst`. A file marked to go when
// closed opens no stream: it is unmarked meanwhile (a process that ends then leaves it
// under its temporary name only) and marked again. A read-only file takes no stream and
// no mark: it loses that attribute meanwhile.
Result<void> copy_streams(HANDLE src, HANDLE dst, DWORD attributes) {
    // A volume without named streams (FAT, exFAT) has none to give or to take.
    if (!win::volume_has_named_streams(src) || !win::volume_has_named_streams(dst)) return {};
    auto names = stream_names(src);
    if (!names) return std::unexpected(names.error());
    if (names->empty()) return {};
    auto from = win::final_path(src);
    if (!from) return std::unexpected(from.error());
    auto to = win::final_path(dst);
    if (!to) return std::unexpected(to.error());
    FILE_STANDARD_INFO standard{};
    const bool marked =
        ::GetFileInformationByHandleEx(dst, FileStandardInfo, &standard, sizeof standard) && standard.DeletePending;
    const bool read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (read_only && !win::set_attributes(dst, attributes & ~FILE_ATTRIBUTE_READONLY))
        return std::unexpected(win::last_error());
    Result<void> copied;
    if (marked && !win::set_delete_on_close(dst, false)) copied = std::unexpected(win::last_error());
    for (std::size_t i = 0; copied && i < names->size(); ++i)
        copied = copy_stream(*from + (*names)[i], *to + (*names)[i]);
    if (marked && !win::set_delete_on_close(dst, true) && copied) copied = std::unexpected(win::last_error());
    if (read_only && !win::set_attributes(dst, attributes) && copied) copied = std::unexpected(win::last_error());
    return copied;
}

}  // namespace

Result<void> copy_file_extras(ReadFile& from, WriteFile& to) {
    const HANDLE src = win::handle_of(from.fd());
    const HANDLE dst = win::handle_of(to.fd());
    FILE_BASIC_INFO source{}, target{};
    if (!::GetFileInformationByHandleEx(src, FileBasicInfo, &source, sizeof source) ||
        !::GetFileInformationByHandleEx(dst, FileBasicInfo, &target, sizeof target))
        return std::unexpected(win::last_error());
    const DWORD named = (target.FileAttributes & ~(kKeptAttributes | FILE_ATTRIBUTE_TEMPORARY)) |
                        (source.FileAttributes & kKeptAttributes);
    // Hidden while it has no name of its own yet; link_unnamed shows `named` then.
    const DWORD now = named | (target.FileAttributes & FILE_ATTRIBUTE_HIDDEN);
    if (!win::set_attributes(dst, now)) return std::unexpected(win::last_error());
    win::keep_named_attributes(dst, named);
    return copy_streams(src, dst, now);
}

}  // namespace tf::platform
