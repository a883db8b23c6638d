#include "platform/page_memory.h"

#include <windows.h>

#include <cstring>

namespace tf::platform {

std::size_t page_bytes() {
    static const std::size_t bytes = [] {
        SYSTEM_INFO info{};
        ::GetSystemInfo(&info);
        return info.dwPageSize > 0 ? static_cast<std::size_t>(info.dwPageSize) : std::size_t{4096};
    }();
    return bytes;
}

// Each region is one reservation of address space, committed from its start: a region
// that shrinks gives its last pages back (decommitted) and keeps them reserved, so a later
// growth up to that size commits them again in place.
void* map_pages(std::size_t bytes) { return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE); }

void* remap_pages(void* p, std::size_t old_bytes, std::size_t new_bytes) {
    char* base = static_cast<char*>(p);
    if (new_bytes == old_bytes) return p;
    if (new_bytes < old_bytes) {
        // Decommitted pages cost no memory; their content is gone (zero when committed again).
        if (!::VirtualFree(base + new_bytes, old_bytes - new_bytes, MEM_DECOMMIT)) return nullptr;
        return p;
    }
    // Room reserved by this same region right after its committed pages: committed in place.
    MEMORY_BASIC_INFORMATION after{};
    if (::VirtualQuery(base + old_bytes, &after, sizeof after) == sizeof after && after.AllocationBase == p &&
        after.State == MEM_RESERVE && after.RegionSize >= new_bytes - old_bytes) {
        if (::VirtualAlloc(base + old_bytes, new_bytes - old_bytes, MEM_COMMIT, PAGE_READWRITE)) return p;
    }
    // Otherwise a new region, the content copied, the old one given back.
    void* q = map_pages(new_bytes);
    if (!q) return nullptr;
    std::memcpy(q, p, old_bytes);
    unmap_pages(p, old_bytes);
    return q;
}

// The whole reservation goes, the pages decommitted by a shrink included.
void unmap_pages(void* p, std::size_t) { ::VirtualFree(p, 0, MEM_RELEASE); }

}  // namespace tf::platform
