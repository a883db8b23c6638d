#pragma once
// The expected size of a compression's output, from the probe result and the settings.
#include <cstdint>
#include <optional>

#include "video/video_job.h"

namespace tf {

// duration x (pixel ratio x bit rate x quality factor + AAC rate) / 8 bytes; nullopt when
// the duration, bit rate, width or height is unknown. The pixel ratio follows the scaled
// size of the command line; the quality factor runs from 1.0 (quality 0) to 0.45 (100).
std::optional<std::uint64_t> estimate_video_size(const MediaInfo& media, const VideoSettings& settings);

}  // namespace tf
