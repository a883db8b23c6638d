#pragma once
// Paths as text for the user: bytes that are not valid UTF-8 become U+FFFD.
#include <filesystem>
#include <string>
#include <string_view>

namespace zembops {

std::string lossy_utf8(std::string_view bytes);
inline std::string path_text(const std::filesystem::path& p) { return lossy_utf8(p.native()); }

}  // namespace zembops
