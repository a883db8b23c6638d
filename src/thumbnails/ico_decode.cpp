// Windows icon files: the largest entry of the directory, stored as PNG or as a
// device-independent bitmap (1, 4, 8, 24 or 32 bits per pixel, with its transparency
// mask). Every offset and size is checked against the file before it is used.
#include <algorithm>
#include <cstring>

#include "thumbnails/image_decode.h"

namespace tf::image_format {
namespace {

// Reads two bytes little-endian, so 0x28 0x01 gives 0x0128 = 296. Each byte goes through an
// unsigned type first, because a plain char of 0x80 or more may be negative and its sign bits
// would spill into the high byte. There is no bounds check here: the caller must have proved that
// at + 1 lies inside b.
std::uint16_t u16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) | (static_cast<std::uint8_t>(b[at + 1]) << 8));
}
std::uint32_t u32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(u16(b, at)) | (static_cast<std::uint32_t>(u16(b, at + 2)) << 16);
}

// One directory record with its fields widened to 32 bits, so that width * height cannot overflow:
// both sides are at most 256.
struct Entry {
    std::uint32_t width = 0, height = 0, bpp = 0, size = 0, offset = 0;
};

Error bad(std::string_view detail) { return undecodable("ICO", detail); }

// A bitmap entry: BITMAPINFOHEADER, palette, colour rows, mask rows; rows bottom up
// unless the height is negative. The stored height counts both the colour and the mask.
Result<RgbaImage> decode_dib(std::string_view d) {
    // The fixed fields read below end at byte 36, so this single test covers every u16 and u32
    // call on the header.
    if (d.size() < 40) return std::unexpected(bad("bitmap header cut short"));
    const std::uint32_t header = u32(d, 0);
    const auto width = static_cast<std::int32_t>(u32(d, 4));
    const auto stored_height = static_cast<std::int32_t>(u32(d, 8));
    const std::uint16_t bpp = u16(d, 14);
    const std::uint32_t compression = u32(d, 16);
    const std::uint32_t colours_used = u32(d, 32);
    if (header < 40 || header > d.size()) return std::unexpected(bad("bitmap header cut short"));
    // INT32_MIN is refused because it has no positive counterpart in 32 bits, and the negation
    // below would overflow.
    if (width <= 0 || stored_height == 0 || stored_height == INT32_MIN) return std::unexpected(bad("empty bitmap"));
    const bool top_down = stored_height < 0;
    // Halving leaves the picture's own rows: a stored height of 64 or -64 means 32 rows of colour.
    // A stored height of 1 halves to 0 and is refused next.
    const std::uint32_t height = static_cast<std::uint32_t>(top_down ? -stored_height : stored_height) / 2;
    if (height == 0) return std::unexpected(bad("empty bitmap"));
    // This has to come before the pixel buffer is sized, since both numbers come straight from the
    // file.
    if (auto ok = check_image_size(static_cast<std::uint32_t>(width), height); !ok) return std::unexpected(ok.error());
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)
        return std::unexpected(bad("unsupported bits per pixel"));
    if (compression != 0 && !(compression == 3 && bpp == 32)) return std::unexpected(bad("compressed bitmap"));

    const std::uint64_t w = static_cast<std::uint32_t>(width);
    std::size_t at = header;
    std::uint64_t palette_size = 0;
    // A count of zero stands for the full table, such as 16 colours at 4 bits per pixel. At 24 and
    // 32 bits the size stays 0, whatever the header says.
    if (bpp <= 8) palette_size = colours_used != 0 ? colours_used : (std::uint64_t{1} << bpp);
    if (compression == 3 && header == 40) at += 12;  // the three channel masks after a short header
    if (palette_size > 256 || at + palette_size * 4 > d.size()) return std::unexpected(bad("palette cut short"));
    const std::size_t palette_at = at;
    at += static_cast<std::size_t>(palette_size) * 4;
    // Rows are padded to whole groups of 32 bits. Ten pixels at 4 bits take 40 bits, so (40 + 31)
    // / 32 = 2 groups, or 8 bytes; the mask row for the same width needs 1 group, or 4 bytes. The
    // 64-bit arithmetic keeps these products from wrapping.
    const std::uint64_t colour_stride = ((w * bpp + 31) / 32) * 4;
    const std::uint64_t mask_stride = ((w + 31) / 32) * 4;
    if (at + colour_stride * height > d.size()) return std::unexpected(bad("pixels cut short"));
    const std::size_t colour_at = at;
    const std::size_t mask_at = at + static_cast<std::size_t>(colour_stride * height);
    // A mask that is missing or cut short is not an error; the transparency step further down then
    // works without it.
    const bool has_mask = mask_at + mask_stride * height <= d.size();

    RgbaImage img;
    img.width = width;
    img.height = static_cast<int>(height);
    img.rgba.resize(static_cast<std::size_t>(w * height * 4));
    bool any_alpha = false;
    for (std::uint32_t row = 0; row < height; ++row) {
        const std::uint32_t y = top_down ? row : height - 1 - row;  // the picture row stored `row`-th
        const std::size_t src = colour_at + static_cast<std::size_t>(colour_stride * row);
        // Output rows run from the top. In a bottom-up bitmap of 16 rows, stored row 0 is
        // therefore written at y = 15.
        std::uint8_t* out = img.rgba.data() + static_cast<std::size_t>(w * y * 4);
        for (std::uint64_t x = 0; x < w; ++x) {
            std::uint8_t r = 0, g = 0, b = 0, a = 255;
            if (bpp >= 24) {
                const std::size_t p = src + static_cast<std::size_t>(x * (bpp / 8));
                b = static_cast<std::uint8_t>(d[p]);
                g = static_cast<std::uint8_t>(d[p + 1]);
                r = static_cast<std::uint8_t>(d[p + 2]);
                if (bpp == 32) {
                    a = static_cast<std::uint8_t>(d[p + 3]);
                    // Remembers whether any pixel has a nonzero alpha. If none does, the fourth
                    // byte is taken as unused, as otherwise the whole picture would be invisible.
                    any_alpha = any_alpha || a != 0;
                }
            } else {
                const std::uint64_t bit = x * bpp;
                const auto byte = static_cast<std::uint8_t>(d[src + static_cast<std::size_t>(bit / 8)]);
                // The leftmost pixel sits in the highest bits of its byte. At 4 bits per pixel, x
                // = 0 gives a shift of 4 and x = 1 a shift of 0.
                const unsigned shift = 8 - bpp - static_cast<unsigned>(bit % 8);
                const unsigned index = (byte >> shift) & ((1u << bpp) - 1);
                // An index past a shortened palette reads nothing and leaves the pixel opaque
                // black.
                if (index < palette_size) {
                    const std::size_t p = palette_at + index * 4;
                    b = static_cast<std::uint8_t>(d[p]);
                    g = static_cast<std::uint8_t>(d[p + 1]);
                    r = static_cast<std::uint8_t>(d[p + 2]);
                }
            }
            out[x * 4 + 0] = r;
            out[x * 4 + 1] = g;
            out[x * 4 + 2] = b;
            out[x * 4 + 3] = a;
        }
    }
    // Without an alpha channel (or with an all-zero one) the mask tells what is transparent.
    if ((bpp < 32 || !any_alpha) && has_mask) {
        // Mask rows are stored in the same vertical order as the colour rows, so y is worked out
        // the same way.
        for (std::uint32_t row = 0; row < height; ++row) {
            const std::uint32_t y = top_down ? row : height - 1 - row;
            const std::size_t src = mask_at + static_cast<std::size_t>(mask_stride * row);
            std::uint8_t* out = img.rgba.data() + static_cast<std::size_t>(w * y * 4);
            for (std::uint64_t x = 0; x < w; ++x) {
                const auto byte = static_cast<std::uint8_t>(d[src + static_cast<std::size_t>(x / 8)]);
                // One bit per pixel, highest bit first: x = 10 is found in byte 1 at bit 5. A set
                // bit means transparent.
                const bool transparent = (byte >> (7 - x % 8)) & 1;
                out[x * 4 + 3] = transparent ? 0 : 255;
            }
        }
    } else if (bpp == 32 && !any_alpha) {
        // With neither alpha nor mask to go by, the picture is made fully opaque.
        for (std::size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;
    }
    return img;
}

}  // namespace

// Walks the directory once to pick an entry, then hands that entry's bytes alone to the PNG or
// bitmap decoder, so offsets inside them count from the entry's start. Only the chosen entry is
// decoded: if that fails, the error is returned and no smaller entry is tried.
Result<RgbaImage> decode_ico(std::string_view d) {
    if (d.size() < 6 || u16(d, 0) != 0 || (u16(d, 2) != 1 && u16(d, 2) != 2))
        return std::unexpected(bad("no icon header"));
    const std::uint16_t count = u16(d, 4);
    if (count == 0) return std::unexpected(bad("no image in the icon"));
    if (6 + static_cast<std::size_t>(count) * 16 > d.size()) return std::unexpected(bad("directory cut short"));
    std::optional<Entry> best;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t e = 6 + i * 16;
        Entry en;
        // The size is held in one byte, where 0 stands for 256.
        en.width = static_cast<std::uint8_t>(d[e]) == 0 ? 256u : static_cast<std::uint8_t>(d[e]);
        en.height = static_cast<std::uint8_t>(d[e + 1]) == 0 ? 256u : static_cast<std::uint8_t>(d[e + 1]);
        en.bpp = u16(d, e + 6);
        en.size = u32(d, e + 8);
        en.offset = u32(d, e + 12);
        // Comparing the size with what remains after the offset avoids adding the two, and testing
        // the offset first keeps that subtraction from going below zero.
        if (en.size == 0 || en.offset > d.size() || en.size > d.size() - en.offset) continue;  // outside the file
        // Area decides first, then colour depth: a 32 x 32 entry at 32 bits replaces one at 8
        // bits. On a full tie the earlier entry stays.
        if (!best || en.width * en.height > best->width * best->height ||
            (en.width * en.height == best->width * best->height && en.bpp > best->bpp))
            best = en;
    }
    if (!best) return std::unexpected(bad("every entry lies outside the file"));
    const std::string_view data = d.substr(best->offset, best->size);
    static constexpr char kPng[] = "\x89PNG\r\n\x1a\n";
    if (data.size() >= 8 && std::memcmp(data.data(), kPng, 8) == 0) return decode_png(data);
    return decode_dib(data);
}

}  // namespace tf::image_format
