/*
 * Turns the settings and the probe result into the argument list of one ffmpeg run. Order matters,
 * since ffmpeg applies options to the file named next: input options come before "-i", then the
 * stream maps, filter, codecs and container, with the output path last. The scaled size and the
 * quality number are separate functions because the size estimate uses them too, and the output
 * name uses the scaled size.
 */
#include "video/ffmpeg_args.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "video/encoders.h"
#include "video/tools.h"

namespace tf {
namespace {

struct SpeedWords {
    const char* x26x;
    const char* nvenc;
    const char* qsv;
    const char* amf;
};

// Each encoder family has its own preset vocabulary, so one preset yields four words. Balanced
// leaves the switch for the final return, which also serves a value outside the enum.
SpeedWords speed_words(SpeedPreset p) {
    switch (p) {
        case SpeedPreset::Fast: return {"fast", "p3", "veryfast", "speed"};
        case SpeedPreset::Balanced: break;
        case SpeedPreset::Slow: return {"slow", "p6", "slow", "quality"};
        case SpeedPreset::Max: return {"veryslow", "p7", "veryslow", "quality"};
    }
    return {"medium", "p5", "medium", "balanced"};
}

// An empty codec means that the probe found no audio, so copying is harmless there. The probe's
// "?" for an unnamed codec is not in the list and leads to AAC.
bool copies_into_mp4(std::string_view codec) {
    static constexpr std::string_view kCopyable[] = {"aac", "mp3", "ac3", "eac3", "opus", "flac", "alac"};
    return codec.empty() || std::find(std::begin(kCopyable), std::end(kCopyable), codec) != std::end(kCopyable);
}

void append(std::vector<std::string>& args, std::initializer_list<std::string> more) {
    args.insert(args.end(), more.begin(), more.end());
}

}  // namespace

std::optional<std::uint32_t> preset_width(const VideoSettings& s) {
    switch (s.resolution) {
        case ResolutionPreset::Unscaled: return std::nullopt;
        case ResolutionPreset::P2160: return 3840;
        case ResolutionPreset::P1440: return 2560;
        case ResolutionPreset::P1080: return 1920;
        case ResolutionPreset::P720: return 1280;
        case ResolutionPreset::P480: return 854;
        case ResolutionPreset::P360: return 640;
        case ResolutionPreset::Custom: return std::clamp<std::uint32_t>(s.custom_width, 160, 7680);
    }
    return std::nullopt;
}

// Presets bound the width, not the height: a 1080x1920 portrait video with P720 (width 1280) is
// already narrower and keeps its size unless upscaling is allowed.
std::optional<std::pair<std::uint32_t, std::uint32_t>> scaled_size(const VideoSettings& s, const MediaInfo& m) {
    if (m.width == 0 || m.height == 0) return std::nullopt;
    const auto target = preset_width(s);
    if (!target) return std::nullopt;
    const std::uint64_t w = m.width, h = m.height, W = *target;
    const bool smaller = static_cast<double>(W) / static_cast<double>(w) < 1.0;
    if (!smaller && !s.allow_upscale) return std::nullopt;
    // Adding half the divisor rounds to nearest, and 64 bits keep the product from overflowing.
    // For 1920x816 to width 854: 697824 / 1920 gives 363, then 362 once the low bit is cleared, as
    // yuv420p halves the chroma height.
    std::uint64_t H = (h * W + w / 2) / w;
    H &= ~std::uint64_t{1};
    H = std::max<std::uint64_t>(H, 2);
    return std::pair{static_cast<std::uint32_t>(W), static_cast<std::uint32_t>(std::min<std::uint64_t>(H, UINT32_MAX))};
}

// Quality 33 gives 16 + 5.28, rounded to 21; a setting above 100 stays at 32. A larger number
// means stronger compression.
std::uint32_t quality_number(std::uint32_t quality) {
    const double n = std::round(16.0 + 16.0 * static_cast<double>(quality) / 100.0);
    return static_cast<std::uint32_t>(std::clamp(n, 16.0, 32.0));
}

std::string_view container_format(const VideoSettings& s) { return s.mkv ? "matroska" : "mp4"; }

std::vector<std::string> build_ffmpeg_args(const VideoSettings& s, const MediaInfo& m,
                                           const std::vector<std::string>& usable, bool hwaccel_auto,
                                           const std::filesystem::path& output) {
    std::vector<std::string> args;
    // "-y" and "-nostdin" keep ffmpeg from waiting for an answer. Progress goes to standard output
    // as key=value lines, apart from the log on standard error.
    append(args, {"-hide_banner", "-loglevel", "info", "-y", "-nostdin", "-nostats", "-progress", "pipe:1"});
    if (hwaccel_auto && s.hw_decode) append(args, {"-hwaccel", "auto"});
    append(args, {"-i", tool_path_arg(m.path)});
    // The stream itself by its number, so that a cover picture listed first is never taken.
    append(args, {"-map", m.video_stream_index ? fmt::format("0:{}", *m.video_stream_index) : "0:v:0"});
    const std::size_t tracks = m.audio_tracks.size();
    // A track number past the probed list falls back to mapping all audio. The "?" in that map
    // lets a file without audio pass instead of failing the run.
    const bool one_track = s.audio_track && *s.audio_track < tracks;
    if (s.audio_mode.kind != AudioModeKind::NoAudio)
        append(args, {"-map", one_track ? fmt::format("0:a:{}", *s.audio_track) : "0:a?"});
    if (s.mkv) append(args, {"-map", "0:s?", "-c:s", "copy"});
    if (auto size = scaled_size(s, m))
        append(args, {"-vf", fmt::format("scale={}:{}:flags=lanczos", size->first, size->second)});

    // The encoder picked here decides which rate control options follow, because each family names
    // its constant quality mode differently.
    const std::string encoder = choose_video_encoder(s.hevc, s.encoder, usable);
    append(args, {"-c:v", encoder});
    const SpeedWords speed = speed_words(s.speed_preset);
    const std::string n = std::to_string(quality_number(s.quality));
    if (encoder == "libx264") {
        append(args, {"-preset", speed.x26x, "-crf", n, "-pix_fmt", "yuv420p"});
    } else if (encoder == "libx265") {
        append(args, {"-crf", n, "-preset", speed.x26x, "-x265-params", "log-level=error", "-pix_fmt", "yuv420p"});
    } else if (encoder == "h264_nvenc" || encoder == "hevc_nvenc") {
        // The zero bit rate lifts the encoder's default target, leaving "-cq" to govern the
        // quality.
        append(args, {"-preset", speed.nvenc, "-rc", "vbr", "-cq", n, "-b:v", "0", "-pix_fmt", "yuv420p"});
    } else if (encoder == "h264_amf" || encoder == "hevc_amf") {
        append(args, {"-quality", speed.amf, "-rc", "cqp", "-qp_i", n, "-qp_p", n, "-pix_fmt", "yuv420p"});
    } else if (encoder == "h264_qsv" || encoder == "hevc_qsv") {
        append(args, {"-preset", speed.qsv, "-global_quality", n, "-pix_fmt", "yuv420p"});
    } else if (encoder == "h264_mf" || encoder == "hevc_mf") {
        append(args, {"-rate_control", "quality", "-quality", std::to_string(std::min<std::uint32_t>(s.quality, 100)),
                      "-pix_fmt", "yuv420p"});
    }

    switch (s.audio_mode.kind) {
        case AudioModeKind::NoAudio: append(args, {"-an"}); break;
        case AudioModeKind::Aac:
            append(args,
                   {"-c:a", "aac", "-b:a", fmt::format("{}k", std::clamp<std::uint32_t>(s.audio_mode.kbps, 32, 512))});
            break;
        case AudioModeKind::Copy: {
            // The index is in range here because `one_track` has checked it. Matroska skips the
            // codec test; MP4 gets 192k AAC when the codec is not in the copyable list.
            const std::string& codec = one_track ? m.audio_tracks[*s.audio_track].codec : m.audio_codec;
            if (s.mkv || copies_into_mp4(codec)) append(args, {"-c:a", "copy"});
            else append(args, {"-c:a", "aac", "-b:a", "192k"});
            break;
        }
    }
    // Moves the MP4 index to the front of the file, so that playback can start before the whole
    // file is read.
    if (!s.mkv) append(args, {"-movflags", "+faststart"});
    append(args, {"-f", std::string(container_format(s)), tool_path_arg(output)});
    return args;
}

}  // namespace tf
