// The expected output size of a compression, from the probe result and the settings.
#include <gtest/gtest.h>

#include "util/format.h"
#include "video/estimate.h"
#include "video/ffmpeg_args.h"

namespace tf {
namespace {

// Builds probe results by hand and compares the estimated output size with worked numbers. The
// estimate is duration times bit rate over 8, scaled by the pixel ratio of the new frame and a
// quality factor, plus the audio's bytes when it is encoded to AAC. The frame size has to follow
// the same rules as the command line, so one test also goes through scaled_size.
MediaInfo media(double duration, std::uint32_t w, std::uint32_t h, std::uint64_t bit_rate) {
    MediaInfo m;
    m.duration = duration;
    m.width = w;
    m.height = h;
    m.bit_rate = bit_rate;
    return m;
}

struct EstimateCase {
    const char* what;
    MediaInfo media;
    ResolutionPreset resolution;
    bool allow_upscale;
    std::uint32_t quality;
    AudioModeKind audio;
    // Empty when no estimate can be made: a bit rate, duration, width or height of 0 gives no
    // number rather than 0 bytes.
    std::optional<std::uint64_t> bytes;
    const char* shown;  // empty: not checked
};

TEST(VideoEstimate, TableOfCases) {
    // The first case is 60 s * 8'000'000 / 8 = 60'000'000 bytes, times 0.65625 for quality 60,
    // plus 1'440'000 of audio. That factor is 1 - 0.55 * 10 / 16, where 10 / 16 is how far -crf 26
    // lies between 16 and 32.
    const EstimateCase cases[] = {
        {"unscaled with AAC", media(60, 1920, 1080, 8'000'000), ResolutionPreset::Unscaled, false, 60,
         AudioModeKind::Aac, 40'815'000, "38.92 MB"},
        {"720p, audio copied", media(60, 1920, 1080, 8'000'000), ResolutionPreset::P720, false, 60, AudioModeKind::Copy,
         17'500'000, "16.69 MB"},
        {"no upscale, quality 0, no audio", media(600, 1280, 720, 5'000'000), ResolutionPreset::P1080, false, 0,
         AudioModeKind::NoAudio, 375'000'000, "357.63 MB"},
        // The factor of quality 100 is 1 - 0.55, just under 0.45 in double precision.
        {"quality 100 is the smallest", media(8, 640, 480, 1'000'000), ResolutionPreset::Unscaled, false, 100,
         AudioModeKind::Copy, 449'999, ""},
        {"unknown bit rate", media(60, 1920, 1080, 0), ResolutionPreset::Unscaled, false, 60, AudioModeKind::Aac,
         std::nullopt, ""},
        {"no duration", media(0, 1920, 1080, 8'000'000), ResolutionPreset::Unscaled, false, 60, AudioModeKind::Aac,
         std::nullopt, ""},
        {"no width", media(60, 0, 1080, 8'000'000), ResolutionPreset::Unscaled, false, 60, AudioModeKind::Aac,
         std::nullopt, ""},
        {"no height", media(60, 1920, 0, 8'000'000), ResolutionPreset::Unscaled, false, 60, AudioModeKind::Aac,
         std::nullopt, ""},
    };
    for (const EstimateCase& c : cases) {
        VideoSettings s;
        s.resolution = c.resolution;
        s.allow_upscale = c.allow_upscale;
        s.quality = c.quality;
        // The rate stays at its default, and 1'440'000 bytes over 60 s are 192 kbit/s.
        s.audio_mode.kind = c.audio;
        const auto got = estimate_video_size(c.media, s);
        EXPECT_EQ(got, c.bytes) << c.what;
        // A megabyte is 1'048'576 bytes here, so 17'500'000 reads 16.69 MB.
        if (*c.shown && got) EXPECT_EQ(format_byte_size(*got), c.shown) << c.what;
    }
}

TEST(VideoEstimate, CopyAddsNothingAndAacAddsItsRate) {
    const MediaInfo m = media(10, 1920, 1080, 1'000'000);
    VideoSettings s;
    s.quality = 0;
    s.audio_mode.kind = AudioModeKind::Copy;
    EXPECT_EQ(estimate_video_size(m, s), 1'250'000u);
    s.audio_mode.kind = AudioModeKind::NoAudio;
    EXPECT_EQ(estimate_video_size(m, s), 1'250'000u);
    s.audio_mode = AudioMode{AudioModeKind::Aac, 128};
    // 128 kbit/s are 16'000 bytes a second, over 10 seconds.
    EXPECT_EQ(estimate_video_size(m, s), 1'250'000u + 160'000u);
}

TEST(VideoEstimate, UpscalingRecomputesTheHeightLikeTheCommandLine) {
    const MediaInfo m = media(10, 1280, 721, 1'000'000);
    VideoSettings s;
    s.quality = 0;
    s.audio_mode.kind = AudioModeKind::NoAudio;
    s.resolution = ResolutionPreset::P720;
    // Same width, no upscaling: the size stays.
    EXPECT_EQ(estimate_video_size(m, s), 1'250'000u);
    s.allow_upscale = true;
    const auto size = scaled_size(s, m);
    ASSERT_TRUE(size.has_value());
    // 721 lines at an unchanged width would stay 721, but the height is brought down to an even
    // number.
    EXPECT_EQ(size->second, 720u);
    const double r = 1280.0 * 720.0 / (1280.0 * 721.0);
    // 1'250'000 * 720 / 721 is 1'248'266.3, and the cast drops the fraction.
    EXPECT_EQ(estimate_video_size(m, s), static_cast<std::uint64_t>(10 * r * 1'000'000 * 0.125));
    // A custom width is clamped like the command line's.
    s.resolution = ResolutionPreset::Custom;
    s.custom_width = 20'000;
    s.allow_upscale = false;
    // With upscaling off, a target wider than the 1280 of the source leaves the frame as it is.
    EXPECT_EQ(estimate_video_size(m, s), 1'250'000u);
}

}  // namespace
}  // namespace tf
