#include "platform/native_text.h"

namespace tf::platform {

// Paths here are the bytes of their text.
std::filesystem::path path_of_text(std::string_view utf8) { return std::filesystem::path(std::string(utf8)); }

std::string text_of_path(const std::filesystem::path& path) { return path.native(); }

}  // namespace tf::platform
