/*
 * Resolves an icon name through its index to an entry of the embedded table, and ends the process
 * with a message on stderr for an unknown name.
 */
#include "ui/icon_set.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

namespace tf::lucide {

void fail_unknown_icon(std::string_view name) {
    const std::string msg = fmt::format("icone Lucide inconnue: {}", name);
    std::fputs(msg.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::abort();
}

const IconDoc* find_icon_doc(std::string_view name) noexcept {
    const int i = icon_index(name);
    return i < 0 ? nullptr : &icon_docs()[static_cast<std::size_t>(i)];
}

}  // namespace tf::lucide
