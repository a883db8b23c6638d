// The caps on what a job writes out of an archive: a member read past its declared size,
// and members without a declared size drawing on the free space the job found.
#include "archive/write_room.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/language_guard.h"

namespace tf {
namespace {

// A member whose data is `size` bytes, given in pieces of at most `piece`.
PieceReader member_of(std::size_t size, std::size_t piece = 100) {
    auto left = std::make_shared<std::size_t>(size);
    return [left, piece](void* buf, std::size_t n) -> Result<std::size_t> {
        const std::size_t take = std::min({n, piece, *left});
        std::memset(buf, 'x', take);
        *left -= take;
        return take;
    };
}

// Reads `read` to its end or its first error: the bytes it gave, or the error's text.
struct ReadAll {
    std::uint64_t bytes = 0;
    std::optional<std::string> error;
};
ReadAll read_all(const PieceReader& read) {
    ReadAll out;
    char buf[4096];
    for (;;) {
        auto n = read(buf, sizeof buf);
        if (!n) {
            out.error = n.error().text;
            return out;
        }
        if (*n == 0) return out;
        out.bytes += *n;
    }
}

TEST(WriteRoom, AMemberIsStoppedAtItsDeclaredSizeAndAnUndeclaredOneIsNot) {
    test::LanguageGuard english{1};
    const struct {
        std::size_t holds;
        std::optional<std::uint64_t> declared;
        std::optional<std::string> error;
    } cases[] = {
        {1000, 1000, std::nullopt},
        {1001, 1000, "member larger than its declared size \"m.bin\""},
        {5000, 0, "member larger than its declared size \"m.bin\""},
        {0, 0, std::nullopt},
        {5000, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.holds);
        const ReadAll got = read_all(capped_at_declared(member_of(c.holds), c.declared, "m.bin"));
        EXPECT_EQ(got.error, c.error);
        if (c.declared) {
            EXPECT_LE(got.bytes, *c.declared);  // nothing past it reaches a file
        }
        if (!c.error) {
            EXPECT_EQ(got.bytes, c.holds);
        }
    }
}

TEST(WriteRoom, MembersDrawOnTheFreeSpaceAndADroppedOneGivesItsShareBack) {
    test::LanguageGuard english{1};
    WriteRoom room(1000);
    EXPECT_EQ(read_all(room.drawing(member_of(600))).error, std::nullopt);
    // 600 kept, then 500 more: the second passes the free space at its fifth piece.
    const ReadAll over = read_all(room.drawing(member_of(500)));
    EXPECT_EQ(over.error, "not enough free space at the destination: 1.07 kB needed, 1000 B free");
    EXPECT_EQ(over.bytes, 400u);
    room.give_back_last();  // its file was dropped
    EXPECT_EQ(read_all(room.drawing(member_of(400))).error, std::nullopt);
    EXPECT_TRUE(read_all(room.drawing(member_of(1))).error.has_value());
    // Unknown free space: nothing is counted.
    WriteRoom unknown(std::nullopt);
    EXPECT_EQ(read_all(unknown.drawing(member_of(std::size_t{1} << 20))).error, std::nullopt);
}

TEST(WriteRoom, DeclaredSizesAddUpWithoutWrappingAndPassingTheFreeSpaceIsRefused) {
    test::LanguageGuard english{1};
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(add_declared(kMax - 1, 5), kMax);
    EXPECT_EQ(add_declared(2, 3), 5u);
    EXPECT_EQ(room_refusal(1000, 1000), std::nullopt);
    EXPECT_EQ(room_refusal(1001, std::nullopt), std::nullopt);
    EXPECT_EQ(room_refusal(2048, 1000), "not enough free space at the destination: 2 kB needed, 1000 B free");
    SevenZipEntry folder{.name = "d", .is_dir = true, .size = 0, .size_declared = true};
    SevenZipEntry a{.name = "d/a", .size = 10, .size_declared = true};
    SevenZipEntry b{.name = "b", .size = kMax, .size_declared = true};
    EXPECT_EQ(declared_7z_bytes({folder, a}), 10u);
    EXPECT_EQ(declared_7z_bytes({folder, a, b}), kMax);
    EXPECT_EQ(declared_7z_bytes({folder, a, b}, [](const SevenZipEntry& e) { return e.name == "d/a"; }), 10u);
}

}  // namespace
}  // namespace tf
