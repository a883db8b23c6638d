// Whole pages of memory: zero-filled when new, their content kept when the region grows or
// shrinks, the pages a shrink leaves given back at once, and a region the system has no
// room for refused without harm to the one that was there.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/page_memory.h"

namespace tf::platform {
namespace {

bool all_zero(const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

void fill(unsigned char* p, std::size_t n, unsigned seed) {
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>((i * 131 + seed) & 0xff);
}

bool holds(const unsigned char* p, std::size_t n, unsigned seed) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != static_cast<unsigned char>((i * 131 + seed) & 0xff)) return false;
    return true;
}

DWORD state_at(const void* p) {
    MEMORY_BASIC_INFORMATION info{};
    if (::VirtualQuery(p, &info, sizeof info) != sizeof info) return 0;
    return info.State;
}

TEST(WinPageMemory, RegionsGrowAndShrinkKeepingTheirContent) {
    const std::size_t page = page_bytes();
    ASSERT_GE(page, 4096u);
    ASSERT_EQ(page & (page - 1), 0u) << "a page is a power of two";

    auto* p = static_cast<unsigned char*>(map_pages(4 * page));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(all_zero(p, 4 * page));
    fill(p, 4 * page, 7);

    // Shrunk in place: the pages left are given back to the system, the rest kept.
    auto* q = static_cast<unsigned char*>(remap_pages(p, 4 * page, page));
    ASSERT_EQ(q, p);
    EXPECT_TRUE(holds(q, page, 7));
    EXPECT_EQ(state_at(q + page), static_cast<DWORD>(MEM_RESERVE));

    // Grown again within the room it had: in place, the new part zero (the old bytes of
    // those pages are gone).
    q = static_cast<unsigned char*>(remap_pages(q, page, 3 * page));
    ASSERT_EQ(q, p);
    EXPECT_TRUE(holds(q, page, 7));
    EXPECT_TRUE(all_zero(q + page, 2 * page));
    fill(q, 3 * page, 11);

    // Grown past the room it had: the content comes along, the new part is zero.
    auto* r = static_cast<unsigned char*>(remap_pages(q, 3 * page, 64 * page));
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(holds(r, 3 * page, 11));
    EXPECT_TRUE(all_zero(r + 3 * page, 61 * page));
    r[64 * page - 1] = 1;
    if (r != q) {
        EXPECT_EQ(state_at(q), static_cast<DWORD>(MEM_FREE)) << "the old region was given back";
    }

    unmap_pages(r, 64 * page);
    EXPECT_EQ(state_at(r), static_cast<DWORD>(MEM_FREE));
}

TEST(WinPageMemory, NoRoomIsRefusedAndTheRegionStaysAsItWas) {
    const std::size_t page = page_bytes();
    const std::size_t huge = std::size_t{1} << 62;  // beyond any address space
    EXPECT_EQ(map_pages(huge), nullptr);

    auto* p = static_cast<unsigned char*>(map_pages(2 * page));
    ASSERT_NE(p, nullptr);
    fill(p, 2 * page, 3);
    EXPECT_EQ(remap_pages(p, 2 * page, huge), nullptr);
    EXPECT_TRUE(holds(p, 2 * page, 3));
    EXPECT_EQ(state_at(p), static_cast<DWORD>(MEM_COMMIT));
    unmap_pages(p, 2 * page);
}

}  // namespace
}  // namespace tf::platform
