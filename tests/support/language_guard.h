#pragma once
// Sets the process-wide interface language for the life of the guard, then puts the
// previous one back (1 = English, 0 = French).
#include <cstdint>

#include "util/lang.h"

namespace tf::test {

class LanguageGuard {
public:
    explicit LanguageGuard(std::uint8_t flag) : saved_(ui_language_flag.load()) { ui_language_flag = flag; }
    ~LanguageGuard() { ui_language_flag = saved_; }
    LanguageGuard(const LanguageGuard&) = delete;
    LanguageGuard& operator=(const LanguageGuard&) = delete;

private:
    std::uint8_t saved_;
};

}  // namespace tf::test
