#pragma once
// Paths as text for the user: bytes that are not valid UTF-8 become U+FFFD.
#include <filesystem>
#include <string>

#include "util/path_utf8.h"

namespace zembops {

inline std::string path_text(const std::filesystem::path& p) { return tf::path_display(p); }

}  // namespace zembops
