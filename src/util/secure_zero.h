#pragma once
// Overwrites memory that held a secret with zeros, in a way the compiler may not drop as a
// store to memory about to be released.
#include <cstddef>

namespace tf {

void secure_zero(void* data, std::size_t size);

}  // namespace tf
