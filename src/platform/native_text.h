#pragma once
// Paths as the system's calls take them (bytes on one system, UTF-16 on another); their
// text goes through util/path_utf8.h.
#include <filesystem>

namespace tf::platform {

// True for a character that separates the names of a path on this system ('/' always).
inline bool is_path_separator(char c) {
    return c == '/' || c == static_cast<char>(std::filesystem::path::preferred_separator);
}

// True when the path would be cut short by the system (a NUL inside it).
inline bool path_holds_nul(const std::filesystem::path& p) {
    return p.native().find(std::filesystem::path::value_type{0}) != std::filesystem::path::string_type::npos;
}

}  // namespace tf::platform
