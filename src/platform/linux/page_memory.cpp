#include "platform/page_memory.h"

#include <sys/mman.h>
#include <unistd.h>

namespace tf::platform {

std::size_t page_bytes() {
    static const std::size_t bytes = [] {
        const long n = ::sysconf(_SC_PAGESIZE);
        return n > 0 ? static_cast<std::size_t>(n) : std::size_t{4096};
    }();
    return bytes;
}

void* map_pages(std::size_t bytes) {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void* remap_pages(void* p, std::size_t old_bytes, std::size_t new_bytes) {
    void* q = ::mremap(p, old_bytes, new_bytes, MREMAP_MAYMOVE);
    return q == MAP_FAILED ? nullptr : q;
}

void unmap_pages(void* p, std::size_t bytes) { ::munmap(p, bytes); }

}  // namespace tf::platform
