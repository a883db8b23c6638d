#pragma once
// The file-operation library's own language flag: 1 = English, any other value = French.
#include <atomic>
#include <cstdint>
#include <string_view>

namespace zembops {

inline std::atomic<std::uint8_t> zembops_lang{0};

inline std::string_view tr(std::string_view fr, std::string_view en) {
    return zembops_lang.load(std::memory_order_relaxed) == 1 ? en : fr;
}

}  // namespace zembops

namespace zembops {
// Sets the library's language: 1 = English, anything else = French.
void set_lang(std::uint8_t value);
}  // namespace zembops
