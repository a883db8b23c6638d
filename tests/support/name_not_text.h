#pragma once
// A name that a folder of this system holds but that is no text: bytes that are not UTF-8
// where names are bytes (Linux), an unpaired surrogate where they are UTF-16 units
// (Windows). Its UTF-8 form (path_utf8) is not valid UTF-8 on either system.
#include <filesystem>
#include <string>

#include "util/path_utf8.h"

namespace tf::test {

inline std::filesystem::path name_not_text() {
    if constexpr (kNativePathIsText) return std::filesystem::path(std::string("\xFF"));
    else return std::filesystem::path(std::wstring(1, static_cast<wchar_t>(0xD800)));
}

// The text that name_not_text() shows as (path_display): one U+FFFD for the byte 0xFF; three
// for the surrogate, whose three-byte form is ill-formed from its first byte on.
inline std::string name_not_text_shown() {
    return kNativePathIsText ? "\xEF\xBF\xBD" : "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD";
}

}  // namespace tf::test
