#pragma once
// The program's texts are UTF-8; the system's paths are what its calls take (bytes on one
// system, UTF-16 on another). The code both systems share goes between the two here.
#include <filesystem>
#include <string>
#include <string_view>

namespace tf::platform {

// The path whose text is `utf8` (invalid bytes kept where the system takes bytes, else
// replaced by U+FFFD).
std::filesystem::path path_of_text(std::string_view utf8);
// The path's text in UTF-8.
std::string text_of_path(const std::filesystem::path& path);

// True for a character that separates the names of a path on this system ('/' always).
inline bool is_path_separator(char c) {
    return c == '/' || c == static_cast<char>(std::filesystem::path::preferred_separator);
}

// True when the path would be cut short by the system (a NUL inside it).
inline bool path_holds_nul(const std::filesystem::path& p) {
    return p.native().find(std::filesystem::path::value_type{0}) != std::filesystem::path::string_type::npos;
}

}  // namespace tf::platform
