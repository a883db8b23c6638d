#include "platform/remove_tree.h"

#include <fmt/format.h>

#include "platform/native_text.h"
#include "platform/system_steps.h"
#include "util/path_utf8.h"

namespace tf::platform {

Error error_of_entry(const std::filesystem::path& where, const Error& e) {
    return Error{fmt::format("\u00ab {} \u00bb: {}", path_display(where), e.text), e.os_code};
}

}  // namespace tf::platform
