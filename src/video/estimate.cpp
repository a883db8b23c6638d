/*
 * Predicts output bytes by scaling the source bit rate by pixel count and quality, taking both
 * from the same helpers that build the ffmpeg command, so the two agree.
 */
#include "video/estimate.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "video/ffmpeg_args.h"

namespace tf {

std::optional<std::uint64_t> estimate_video_size(const MediaInfo& media, const VideoSettings& settings) {
    if (!(media.duration > 0) || media.bit_rate == 0 || media.width == 0 || media.height == 0) return std::nullopt;
    double ratio = 1.0;
    if (auto scaled = scaled_size(settings, media))
        ratio = static_cast<double>(scaled->first) * static_cast<double>(scaled->second) /
                (static_cast<double>(media.width) * static_cast<double>(media.height));
    // Quality 50 gives number 24, so 1 - 8 x 0.0625 x 0.55 = 0.725.
    const double factor =
        std::clamp(1.0 + (static_cast<double>(quality_number(settings.quality)) - 16.0) * -0.0625 * 0.55, 0.3, 1.0);
    const double audio =
        settings.audio_mode.kind == AudioModeKind::Aac ? static_cast<double>(settings.audio_mode.kbps) * 1000.0 : 0.0;
    const double bytes = media.duration * (ratio * static_cast<double>(media.bit_rate) * factor + audio) * 0.125;
    if (!(bytes > 0)) return 0;
    // The limit becomes 2^64 as a double; casting such a value would be undefined, so it
    // saturates.
    if (bytes >= static_cast<double>(std::numeric_limits<std::uint64_t>::max()))
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(bytes);
}

}  // namespace tf
