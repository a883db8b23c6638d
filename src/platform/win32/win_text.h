#pragma once
// Text and paths at the boundary of the Win32 API: the program's UTF-8 strings and the
// system's UTF-16 ones, and paths in the form the wide-character calls take at any
// length (the "\\?\" form past the classic 260-character limit).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tf::platform::win {

// UTF-8 to UTF-16; invalid bytes become U+FFFD.
std::wstring to_wide(std::string_view utf8);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string to_utf8(std::wstring_view wide);

// True when the text would be cut short by the system (a NUL inside it).
bool holds_nul(std::wstring_view s);
inline bool holds_nul(const std::filesystem::path& p) { return holds_nul(std::wstring_view(p.native())); }
bool holds_nul(std::string_view s);

// The path as the wide-character calls take it: made absolute against the current
// folder ("/" becomes "\", "." and ".." resolved) and put in the "\\?\" form
// ("\\?\UNC\server\share\..." for a network path), which the system takes up to 32767
// characters, so that names joined to it later never meet the classic 260-character
// limit. Every name of the path is kept exactly as written: the system's own normaliser,
// which cuts trailing dots and spaces off names and turns "nul.txt" into the device NUL, is
// asked only for the current folder a relative path starts from, so the form reaches the
// item listed under that name. A path already in the "\\?\" form is kept as it is; a
// device path ("\\.\...") too. Nullopt for a path holding a NUL or one the system cannot
// make absolute.
std::optional<std::wstring> long_path(const std::filesystem::path& path);
// The same for a wide path string.
std::optional<std::wstring> long_path(std::wstring_view path);

// The path without a "\\?\" or "\\?\UNC\" prefix, as the user writes it.
std::wstring strip_long_prefix(std::wstring_view path);

// True for a name that is one component: not empty, not "." or "..", without a
// separator ('\', '/', ':') or a NUL.
bool is_single_component(std::wstring_view name);

}  // namespace tf::platform::win
