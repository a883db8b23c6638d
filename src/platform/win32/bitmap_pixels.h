#pragma once
// The pixels of GDI bitmaps and icons as the program's pictures: read as a 32-bit top-down
// DIB on the screen's device context, blue and red swapped, and made opaque when the bitmap
// carries no alpha (not a single alpha byte other than 0).
#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>

#include "platform/rgba_pixels.h"

namespace tf::platform::win {

// A bitmap handle deleted when dropped.
class OwnedBitmap {
public:
    explicit OwnedBitmap(HBITMAP b) : b_(b) {}
    OwnedBitmap(const OwnedBitmap&) = delete;
    OwnedBitmap& operator=(const OwnedBitmap&) = delete;
    ~OwnedBitmap() {
        if (b_ != nullptr) ::DeleteObject(b_);
    }
    HBITMAP get() const { return b_; }

private:
    HBITMAP b_;
};

// A DIB's blue, green, red, alpha pixels made red, green, blue, alpha in place; when every
// alpha byte is 0, every alpha becomes 255 (otherwise alpha stays as it is).
void dib_to_rgba(std::span<std::uint8_t> bgra);

// The pixels of `bitmap` (which stays the caller's): none when it has no positive size,
// holds more than 2^28 pixels, or cannot be read.
std::optional<RgbaPixels> bitmap_pixels(HBITMAP bitmap);

// The pixels of the colour bitmap of `icon` (which stays the caller's), as bitmap_pixels;
// none for an icon without one. The bitmaps GetIconInfo made are deleted on every path.
std::optional<RgbaPixels> icon_pixels(HICON icon);

}  // namespace tf::platform::win
