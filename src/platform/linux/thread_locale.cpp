#include "platform/thread_locale.h"

#include <locale.h>

namespace tf::platform {
namespace {

// Made once and kept for the life of the process (newlocale's result is never freed
// while a thread might use it).
locale_t utf8_locale() {
    static const locale_t loc = [] {
        locale_t l = ::newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
        if (l == static_cast<locale_t>(0)) l = ::newlocale(LC_ALL_MASK, "C.utf8", static_cast<locale_t>(0));
        return l;
    }();
    return loc;
}

}  // namespace

ScopedUtf8Locale::ScopedUtf8Locale() {
    const locale_t loc = utf8_locale();
    if (loc == static_cast<locale_t>(0)) return;
    previous_ = ::uselocale(loc);
}

ScopedUtf8Locale::~ScopedUtf8Locale() {
    if (previous_ != nullptr) ::uselocale(static_cast<locale_t>(previous_));
}

}  // namespace tf::platform
