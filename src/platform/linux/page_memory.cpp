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

namespace {

constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// A region of a huge page or more is read in scattered order by the sort of a big
// listing: large pages let the processor reach it with fewer address-translation misses.
// Only a hint: where the system keeps no such pages, nothing changes.
void* with_large_pages(void* p, std::size_t bytes) {
    if (p != MAP_FAILED && bytes >= kHugePageBytes) ::madvise(p, bytes, MADV_HUGEPAGE);
    return p == MAP_FAILED ? nullptr : p;
}

}  // namespace

void* map_pages(std::size_t bytes) {
    return with_large_pages(::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0), bytes);
}

void* remap_pages(void* p, std::size_t old_bytes, std::size_t new_bytes) {
    return with_large_pages(::mremap(p, old_bytes, new_bytes, MREMAP_MAYMOVE), new_bytes);
}

void unmap_pages(void* p, std::size_t bytes) { ::munmap(p, bytes); }

}  // namespace tf::platform
