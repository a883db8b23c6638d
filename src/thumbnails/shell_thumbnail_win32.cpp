// Pictures of videos and office documents from the Windows shell (the Windows build builds
// this file in place of shell_thumbnail_linux.cpp).
#include <optional>

#include "platform/shell_pictures.h"
#include "platform/thread.h"
#include "thumbnails/shell_thumbnail.h"
#include "util/lang.h"

namespace tf {
namespace {

// The body of the inner thread, which the shell call puts in a COM apartment of its own.
Result<RgbaImage> shell_picture_thread(const std::filesystem::path& path, std::int32_t size) {
    auto pixels = platform::shell_thumbnail_pixels(path, size);
    if (!pixels) return std::unexpected(std::move(pixels.error()));
    return RgbaImage{pixels->width, pixels->height, std::move(pixels->rgba)};
}

}  // namespace

Result<RgbaImage> shell_thumbnail_scoped(const std::filesystem::path& path, std::int32_t size) {
    std::optional<Result<RgbaImage>> out;
    const bool ran = platform::run_on_joined_thread([&] {
        try {
            out.emplace(shell_picture_thread(path, size));
        } catch (...) {
            out.reset();  // a failed allocation gives no picture
        }
    });
    if (!ran || !out)
        return std::unexpected(
            Error{std::string(tr("L'image n'a pas pu etre faite.", "The picture could not be made.")), std::nullopt});
    return std::move(*out);
}

}  // namespace tf
