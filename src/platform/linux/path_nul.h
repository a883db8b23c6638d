#pragma once
// Paths handed to the system are C strings: a NUL inside one would cut it short and the
// call would act on another item. Such a path is refused with EINVAL instead.
#include <cerrno>
#include <filesystem>
#include <string_view>

namespace tf::platform {

inline bool holds_nul(std::string_view s) { return s.find('\0') != std::string_view::npos; }
inline bool holds_nul(const std::string& s) { return holds_nul(std::string_view(s)); }
inline bool holds_nul(const char* s) = delete;
inline bool holds_nul(const std::filesystem::path& p) { return holds_nul(std::string_view(p.native())); }

}  // namespace tf::platform
