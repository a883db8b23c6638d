#pragma once
// The ffmpeg command line of a compression, and the numbers it is made of.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "video/video_job.h"

namespace tf {

// The target width of a preset (Custom: `custom_width` clamped to 160..7680), nullopt
// for Unscaled.
std::optional<std::uint32_t> preset_width(const VideoSettings& settings);
// The scaled width and height, or nullopt when the video keeps its size: scaled when the
// target is narrower than the source, or always with `allow_upscale`; the height follows
// the aspect ratio, rounded to the nearest pixel, then made even, at least 2.
std::optional<std::pair<std::uint32_t, std::uint32_t>> scaled_size(const VideoSettings& settings,
                                                                   const MediaInfo& media);
// 16 + 16 x quality / 100, rounded, within 16..32.
std::uint32_t quality_number(std::uint32_t quality);
// "mp4" or "matroska": the muxer named with "-f", since the file written has no extension.
std::string_view container_format(const VideoSettings& settings);

// The arguments for ffmpeg, without the program name. `output` is the file ffmpeg
// writes, named after "-f" with the container.
std::vector<std::string> build_ffmpeg_args(const VideoSettings& settings, const MediaInfo& media,
                                           const std::vector<std::string>& usable_encoders, bool hwaccel_auto,
                                           const std::filesystem::path& output);

}  // namespace tf
