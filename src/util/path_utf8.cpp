/*
 * Makes display text from a path; a replaced sequence cannot be recovered.
 */
#include "util/path_utf8.h"

#include "util/lossy_utf8.h"

namespace tf {

std::string path_display(const std::filesystem::path& p) { return lossy_utf8(path_utf8(p)); }

}  // namespace tf
