/*
 * Puts an entry's path in front of an error's text, in the user's language.
 */
#include "platform/remove_tree.h"

#include <fmt/format.h>

#include "platform/native_text.h"
#include "platform/system_steps.h"
#include "util/lang.h"
#include "util/path_utf8.h"

namespace tf::platform {

// Keeps `os_code` so callers can still test the cause; the format is only known at run time, hence
// `fmt::runtime`.
Error error_of_entry(const std::filesystem::path& where, const Error& e) {
    // Each language with its own quotes.
    return Error{fmt::format(fmt::runtime(tr("\u00ab {} \u00bb : {}", "\"{}\": {}")), path_display(where), e.text),
                 e.os_code};
}

}  // namespace tf::platform
