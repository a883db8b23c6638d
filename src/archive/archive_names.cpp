/*
 * Judges member names by their text alone, without touching an archive or the disk.
 */
#include "archive/archive_names.h"

#include <algorithm>

namespace tf {

bool stored_name_is_dir(std::string_view stored) {
    return !stored.empty() && (stored.back() == '/' || stored.back() == '\\');
}

bool member_name_has_bad_component(std::string_view name) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = name.find('/', start);
        const std::string_view part =
            name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // A leading, trailing or doubled '/' gives an empty part, so "a/" and "" are both bad.
        if (part.empty() || part == "." || part == "..") return true;
        if (slash == std::string_view::npos) return false;
        start = slash + 1;
    }
}

}  // namespace tf
