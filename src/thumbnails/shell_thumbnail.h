#pragma once
// Pictures of videos and office documents, fitted into a square box, alpha kept, each made
// on a thread of its own that the call waits for.
//
// Windows (shell_thumbnail_win32.cpp): the picture the shell gives, drawn by the thumbnail
// handler installed for the file's type, else the type's icon (platform/shell_pictures.h).
// Linux (shell_thumbnail_linux.cpp): a picture from the freedesktop thumbnail cache when its
// recorded modification time matches the file, else one frame of a video from ffmpeg, or
// the picture an ODF or OOXML file carries inside, never enlarged; the settings and the
// cache's names below are that build's.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "thumbnails/rgba_image.h"
#include "util/error.h"

namespace tf {

struct ShellThumbnailSettings {
    std::filesystem::path cache_root;  // the folder holding normal/, large/, x-large/, xx-large/; empty: none
    std::string ffmpeg;                // absolute path of ffmpeg; empty: no video frames
    std::chrono::milliseconds timeout{10000};
};

// "thumbnails" in the user's cache folder ($XDG_CACHE_HOME, else ~/.cache) and ffmpeg
// found on PATH.
ShellThumbnailSettings default_shell_thumbnail_settings();

// The cache's file name for a local file: the MD5 of its file:// URI in hexadecimal, ".png";
// empty when the digest cannot be made (its library could not be opened).
std::string freedesktop_cache_name(const std::filesystem::path& absolute_path);

// The value of the PNG text chunk `key` (tEXt, or iTXt without compression), or empty.
std::string png_text_chunk(std::string_view png, std::string_view key);

// The picture of `path` fitted into a `size` square, on a thread of its own that the call
// waits for. Error: the file has no picture (Linux: it is not a regular file, or ffmpeg
// failed or ran past the time-out), or the thread could not run.
Result<RgbaImage> shell_thumbnail_scoped(const std::filesystem::path& path, std::int32_t size);

// The Linux build's sources.
Result<RgbaImage> shell_thumbnail_scoped(const std::filesystem::path& path, std::int32_t size,
                                         const ShellThumbnailSettings& settings);

// The body of that thread.
Result<RgbaImage> shell_thumbnail_thread(const std::filesystem::path& path, std::int32_t size,
                                         const ShellThumbnailSettings& settings);

}  // namespace tf
