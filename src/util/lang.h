#pragma once
// The program's interface language and the one helper that picks a text. The window,
// the job engine and every subsystem read this one flag.
#include <atomic>
#include <cstdint>
#include <string_view>

namespace tf {

// 1 = English, any other value = French. Written on the GUI thread (start-up and
// the language switch), read everywhere, worker threads included; relaxed atomics
// keep the reads race-free.
inline std::atomic<std::uint8_t> ui_language_flag{0};

inline bool ui_is_english() { return ui_language_flag.load(std::memory_order_relaxed) == 1; }

// Picks the French or the English text of a pair.
inline std::string_view tr(std::string_view fr, std::string_view en) { return ui_is_english() ? en : fr; }

}  // namespace tf
