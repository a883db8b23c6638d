#pragma once
// Anonymous memory taken from the system in whole pages, for large buffers: room that was
// never written costs no resident memory (where the system gives a region of 2 MiB or more
// huge pages, as Linux may, at most the rest of the huge page last written), a region
// grows or shrinks by remapping its pages (no byte is copied), and released room goes
// back to the system at once instead of staying in the allocator. Callable from any
// thread.
#include <cstddef>

namespace tf::platform {

// The size of a page: every length given to these calls is a multiple of it.
std::size_t page_bytes();

// A new zero-filled region of `bytes`; nullptr when the system has no room.
void* map_pages(std::size_t bytes);

// The region `p` of `old_bytes` made `new_bytes` long, its content kept up to the shorter
// length; it may move. nullptr when the system has no room (the region is then left as it
// was).
void* remap_pages(void* p, std::size_t old_bytes, std::size_t new_bytes);

// Gives the region back.
void unmap_pages(void* p, std::size_t bytes);

}  // namespace tf::platform
