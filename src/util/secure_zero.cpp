#include "util/secure_zero.h"

#include <atomic>

namespace tf {

void secure_zero(void* data, std::size_t size) {
    // Stores through a volatile pointer are observable behaviour: none is removed.
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) p[i] = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

}  // namespace tf
