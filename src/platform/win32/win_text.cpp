#include "platform/win32/win_text.h"

#include <windows.h>

#include <climits>
#include <vector>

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

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The system's absolute form of a short path ("." or "C:" or "\\"): the current folder, the
// current folder of a drive, the current drive's root. These name no item of the path, so
// the normaliser's rewriting of names (trailing dots and spaces cut, device names made
// devices) cannot touch one.
std::optional<std::wstring> full_path_of(const std::wstring& in) {
    DWORD need = ::GetFullPathNameW(in.c_str(), 0, nullptr, nullptr);
    if (need == 0) return std::nullopt;
    std::wstring full(need, L'\0');
    DWORD got = ::GetFullPathNameW(in.c_str(), need, full.data(), nullptr);
    if (got == 0 || got >= need) return std::nullopt;
    full.resize(got);
    return full;
}

// An absolute path split into its root ("C:" or "\\server\share", without the separator
// after it) and the rest; nullopt for a path that is not absolute.
struct Rooted {
    std::wstring_view root;
    std::wstring_view rest;
    bool unc = false;
};
std::optional<Rooted> split_absolute(std::wstring_view p) {
    if (p.size() >= 3 && p[1] == L':' && is_separator(p[2]) && p[0] != L'\\' && p[0] != L'/')
        return Rooted{p.substr(0, 2), p.substr(2), false};
    if (p.size() >= 2 && is_separator(p[0]) && is_separator(p[1])) {
        // \\server\share: the server and the share name are both part of the root.
        std::size_t i = 2;
        while (i < p.size() && !is_separator(p[i])) ++i;
        if (i == 2 || i >= p.size()) return std::nullopt;
        std::size_t j = i + 1;
        while (j < p.size() && !is_separator(p[j])) ++j;
        if (j == i + 1) return std::nullopt;
        return Rooted{p.substr(2, j - 2), p.substr(j), true};
    }
    return std::nullopt;
}

// Appends the names of `rest` to `names`: empty names and "." dropped, ".." takes the last
// name off (never the root); every other name is kept exactly as written.
void add_names(std::wstring_view rest, std::vector<std::wstring>& names) {
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && is_separator(rest[i])) ++i;
        std::size_t j = i;
        while (j < rest.size() && !is_separator(rest[j])) ++j;
        const std::wstring_view name = rest.substr(i, j - i);
        if (name == L"..") {
            if (!names.empty()) names.pop_back();
        } else if (!name.empty() && name != L".") {
            names.emplace_back(name);
        }
        i = j;
    }
}

}  // namespace

std::optional<std::wstring> long_path(std::wstring_view path) {
    if (holds_nul(path)) return std::nullopt;
    if (path.starts_with(kLongPrefix)) return std::wstring(path);
    if (path.starts_with(L"\\\\.\\")) return std::wstring(path);  // a device path: left as it is
    // The base the path is read against: the path itself when absolute, else the system's
    // absolute form of its start (the current folder, a drive's current folder, the current
    // drive's root). The names of the path are then added without the normaliser, which
    // would cut a trailing dot or space off a name and turn "nul.txt" into the device NUL:
    // the form made reaches exactly the item named.
    std::wstring base;
    std::wstring_view rest;
    if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]) && !split_absolute(path)) {
        // "\\server" without a share: nothing to keep but what the system makes of it.
        auto full = full_path_of(std::wstring(path));
        if (!full) return std::nullopt;
        if (full->starts_with(L"\\\\")) return std::wstring(kLongUncPrefix) + full->substr(2);
        return std::wstring(kLongPrefix) + *full;
    }
    if (split_absolute(path)) {
        rest = path;
    } else if (path.size() >= 2 && path[1] == L':' && !is_separator(path[0])) {
        auto b = full_path_of(std::wstring(path.substr(0, 2)));  // "C:name": the drive's current folder
        if (!b) return std::nullopt;
        base = std::move(*b);
        rest = path.substr(2);
    } else if (!path.empty() && is_separator(path[0])) {
        auto b = full_path_of(L"\\");  // "\\name": the current drive's root
        if (!b) return std::nullopt;
        base = std::move(*b);
        rest = path;
    } else {
        auto b = full_path_of(L".");
        if (!b) return std::nullopt;
        base = std::move(*b);
        rest = path;
    }
    const std::wstring_view start = base.empty() ? path : std::wstring_view(base);
    const auto rooted = split_absolute(start);
    if (!rooted) return std::nullopt;
    std::vector<std::wstring> names;
    add_names(rooted->rest, names);
    if (!base.empty()) add_names(rest, names);
    std::wstring out(rooted->unc ? kLongUncPrefix : kLongPrefix);
    out += rooted->root;
    for (auto& c : out)
        if (c == L'/') c = L'\\';
    for (const std::wstring& n : names) {
        out += L'\\';
        out += n;
    }
    // A root keeps its separator ("\\?\C:\"), and so does a path written with one at its end.
    if (names.empty() || (!path.empty() && is_separator(path.back()))) out += L'\\';
    return out;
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
