#include "platform/win32/win_text.h"

#include <windows.h>

#include <climits>

namespace tf::platform::win {

std::wstring to_wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    if (utf8.size() > static_cast<std::size_t>(INT_MAX)) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string to_utf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    if (wide.size() > static_cast<std::size_t>(INT_MAX)) return {};
    const int n =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

bool holds_nul(std::wstring_view s) { return s.find(L'\0') != std::wstring_view::npos; }
bool holds_nul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

namespace {

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongUncPrefix = L"\\\\?\\UNC\\";

}  // namespace

std::optional<std::wstring> long_path(std::wstring_view path) {
    if (holds_nul(path)) return std::nullopt;
    if (path.starts_with(kLongPrefix)) return std::wstring(path);
    const std::wstring in(path.empty() ? std::wstring_view(L".") : path);
    DWORD need = ::GetFullPathNameW(in.c_str(), 0, nullptr, nullptr);
    if (need == 0) return std::nullopt;
    std::wstring full(need, L'\0');
    DWORD got = ::GetFullPathNameW(in.c_str(), need, full.data(), nullptr);
    if (got == 0 || got >= need) return std::nullopt;
    full.resize(got);
    if (full.starts_with(L"\\\\.\\")) return full;  // a device path: left as it is
    if (full.starts_with(L"\\\\")) return std::wstring(kLongUncPrefix) + full.substr(2);
    return std::wstring(kLongPrefix) + full;
}

std::optional<std::wstring> long_path(const std::filesystem::path& path) {
    return long_path(std::wstring_view(path.native()));
}

std::wstring strip_long_prefix(std::wstring_view path) {
    if (path.starts_with(kLongUncPrefix)) return L"\\\\" + std::wstring(path.substr(kLongUncPrefix.size()));
    if (path.starts_with(kLongPrefix)) return std::wstring(path.substr(kLongPrefix.size()));
    return std::wstring(path);
}

bool is_single_component(std::wstring_view name) {
    if (name.empty() || name == L"." || name == L"..") return false;
    return name.find_first_of(std::wstring_view(L"\\/:\0", 4)) == std::wstring_view::npos;
}

}  // namespace tf::platform::win
