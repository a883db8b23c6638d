#include "platform/thread_locale.h"

#include <locale.h>

#include <memory>
#include <string>

namespace tf::platform {
namespace {

// What the thread had before: its locale mode and its locale's name.
struct SavedLocale {
    int mode = 0;
    std::string name;
};

}  // namespace

// The C runtime keeps a locale per thread once the thread asks for its own; the UTF-8
// code page is a locale of the runtime's from Windows 10 on.
ScopedUtf8Locale::ScopedUtf8Locale() {
    const int mode = ::_configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
    if (mode == -1) return;
    const char* current = ::setlocale(LC_ALL, nullptr);
    auto saved = std::make_unique<SavedLocale>(SavedLocale{mode, current ? current : "C"});
    if (::setlocale(LC_ALL, ".UTF-8") == nullptr) {
        ::_configthreadlocale(mode);
        return;
    }
    previous_ = saved.release();
}

ScopedUtf8Locale::~ScopedUtf8Locale() {
    if (previous_ == nullptr) return;
    std::unique_ptr<SavedLocale> saved(static_cast<SavedLocale*>(previous_));
    ::setlocale(LC_ALL, saved->name.c_str());
    ::_configthreadlocale(saved->mode);
}

}  // namespace tf::platform
