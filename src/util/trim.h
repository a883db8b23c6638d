#pragma once
// Names typed by the user lose the Unicode white space at both ends.
#include <string>
#include <string_view>

namespace tf {

// Unicode white space (White_Space) removed from both ends of a valid UTF-8 text.
std::string trim_unicode_space(std::string_view s);

}  // namespace tf
