/*
 * Stores the language flag that this library's `tr` reads at each call.
 */
#include "zembops/zembops_lang.h"

namespace zembops {

void set_lang(std::uint8_t value) { zembops_lang.store(value, std::memory_order_relaxed); }

}  // namespace zembops
