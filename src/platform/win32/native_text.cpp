/*
 * Converts paths to and from UTF-8 text by way of the system's wide characters.
 */
#include "platform/native_text.h"

#include "platform/win32/win_text.h"

namespace tf::platform {

std::filesystem::path path_of_text(std::string_view utf8) { return std::filesystem::path(win::to_wide(utf8)); }

std::string text_of_path(const std::filesystem::path& path) { return win::to_utf8(path.native()); }

}  // namespace tf::platform
