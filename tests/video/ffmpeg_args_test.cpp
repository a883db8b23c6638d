// The ffmpeg command line of a compression, for the settings that change it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "video/encoders.h"
#include "video/ffmpeg_args.h"

namespace tf {
namespace {

using Args = std::vector<std::string>;

// Turns settings and a probed file into ffmpeg arguments and compares them as lists of strings.
// Most cases start from this 1080p clip and default settings, change what their name says, build
// the command line and look up single flags or a run of neighbours. One test pins the complete
// list, and the last covers the choice of the encoder name on its own. Order matters throughout,
// because ffmpeg applies options to the next file named after them.
MediaInfo media_1080p() {
    MediaInfo m;
    m.path = "/in/clip.mov";
    m.width = 1920;
    m.height = 1080;
    // This gives -map 0:0. Without a number the map falls back to 0:v:0, the first video stream,
    // which may be a cover picture when one is listed first.
    m.video_stream_index = 0;
    m.audio_codec = "aac";
    m.audio_tracks = {{"aac", "eng", 2}};
    return m;
}

// The value after the first `flag`, or "" when the flag is absent.
std::string after(const Args& a, const std::string& flag) {
    auto it = std::find(a.begin(), a.end(), flag);
    // A flag in the last place has no value either and gives "" too; without that check the read
    // would go past the end.
    return it == a.end() || it + 1 == a.end() ? std::string() : *(it + 1);
}
// Compares whole arguments in any position, so it finds values such as an encoder name as well as
// flags.
bool has(const Args& a, const std::string& s) { return std::find(a.begin(), a.end(), s) != a.end(); }
// Every value given after `flag`, in order.
std::vector<std::string> all_after(const Args& a, const std::string& flag) {
    std::vector<std::string> v;
    // Written as i + 1 < size because size - 1 would wrap around for an empty list.
    for (std::size_t i = 0; i + 1 < a.size(); ++i)
        if (a[i] == flag) v.push_back(a[i + 1]);
    return v;
}

TEST(FfmpegArgs, TheWorkedExample) {
    VideoSettings s;
    // 1280 wide from 1920x1080 gives the height 1080 * 1280 / 1920 = 720.
    s.resolution = ResolutionPreset::P720;
    s.encoder = VideoEncoderChoice::Software;
    // An added, missing or moved argument fails here. The -crf 26 comes from the default quality
    // of 60: 16 + 60 * 16 / 100 = 25.6, rounded. By the same rule 3 gives 16.48 and so 16, 4 gives
    // 16.64 and so 17, and 100 gives 32.
    const Args expected = {"-hide_banner", "-loglevel",    "info",       "-y",
                           "-nostdin",     "-nostats",     "-progress",  "pipe:1",
                           "-i",           "/in/clip.mov", "-map",       "0:0",
                           "-map",         "0:a?",         "-vf",        "scale=1280:720:flags=lanczos",
                           "-c:v",         "libx264",      "-preset",    "medium",
                           "-crf",         "26",           "-pix_fmt",   "yuv420p",
                           "-c:a",         "copy",         "-movflags",  "+faststart",
                           "-f",           "mp4",          "/out/.tmp-1"};
    EXPECT_EQ(build_ffmpeg_args(s, media_1080p(), {}, false, "/out/.tmp-1"), expected);
}

TEST(FfmpegArgs, EdgeCases) {
    struct Case {
        const char* name;
        // Changes the defaults before the build; whatever it leaves alone stays as in
        // media_1080p() and VideoSettings.
        std::function<void(VideoSettings&, MediaInfo&)> set;
        std::function<void(const Args&)> check;
    };
    const Case cases[] = {
        {"unscaled: no filter", [](VideoSettings&, MediaInfo&) {}, [](const Args& a) { EXPECT_FALSE(has(a, "-vf")); }},
        {"height 0: no filter",
         [](VideoSettings& s, MediaInfo& m) {
             s.resolution = ResolutionPreset::P720;
             // A height of 0 means it is unknown, so no target height can be worked out and the
             // preset is passed over.
             m.height = 0;
         },
         [](const Args& a) { EXPECT_FALSE(has(a, "-vf")); }},
        {"equal width is not scaled without upscaling",
         [](VideoSettings& s, MediaInfo& m) {
             // Without upscaling the target has to be narrower than the source, and 1280 against
             // 1280 is not.
             s.resolution = ResolutionPreset::P720;
             m.width = 1280;
             m.height = 720;
         },
         [](const Args& a) { EXPECT_FALSE(has(a, "-vf")); }},
        {"equal width with upscaling",
         [](VideoSettings& s, MediaInfo& m) {
             s.resolution = ResolutionPreset::P720;
             // Allowing upscaling lifts that test, so the filter is written even though 1280x720
             // comes out the same size.
             s.allow_upscale = true;
             m.width = 1280;
             m.height = 720;
         },
         [](const Args& a) { EXPECT_EQ(after(a, "-vf"), "scale=1280:720:flags=lanczos"); }},
        {"480p", [](VideoSettings& s, MediaInfo&) { s.resolution = ResolutionPreset::P480; },
         [](const Args& a) { EXPECT_EQ(after(a, "-vf"), "scale=854:480:flags=lanczos"); }},
        {"custom 1001",
         [](VideoSettings& s, MediaInfo&) {
             s.resolution = ResolutionPreset::Custom;
             // 1001 * 1080 / 1920 is 563.06, which goes down to the even height 562.
             s.custom_width = 1001;
         },
         [](const Args& a) { EXPECT_EQ(after(a, "-vf"), "scale=1001:562:flags=lanczos"); }},
        {"custom clamped to 160",
         [](VideoSettings& s, MediaInfo&) {
             s.resolution = ResolutionPreset::Custom;
             // The width is raised to 160 first and the height follows from it: 160 * 1080 / 1920
             // = 90.
             s.custom_width = 3;
         },
         [](const Args& a) { EXPECT_EQ(after(a, "-vf"), "scale=160:90:flags=lanczos"); }},
        {"4000x1 to 640 gives height 2",
         [](VideoSettings& s, MediaInfo& m) {
             s.resolution = ResolutionPreset::P360;
             m.width = 4000;
             // 640 * 1 / 4000 is 0.16, which would round to nothing, so the height is held at 2 or
             // more.
             m.height = 1;
         },
         [](const Args& a) { EXPECT_EQ(after(a, "-vf"), "scale=640:2:flags=lanczos"); }},
        {"track 3 of two maps all, the copy rests on the first track",
         [](VideoSettings& s, MediaInfo& m) {
             // Tracks count from 0, so 3 names none of the two. The choice is then dropped, not
             // moved to the nearest track.
             s.audio_track = 3;
             m.audio_codec = "aac";
             m.audio_tracks = {{"aac", "", 2}, {"dts", "", 6}};
         },
         [](const Args& a) {
             EXPECT_EQ(all_after(a, "-map"), (std::vector<std::string>{"0:0", "0:a?"}));
             EXPECT_EQ(after(a, "-c:a"), "copy");
         }},
        {"track 1 of two maps it, and its codec decides",
         [](VideoSettings& s, MediaInfo& m) {
             // This is the second track, dts. audio_codec still says aac from media_1080p(), so
             // the re-encoding below shows that the chosen track's own codec is looked at.
             s.audio_track = 1;
             m.audio_tracks = {{"aac", "", 2}, {"dts", "", 6}};
         },
         [](const Args& a) {
             EXPECT_EQ(all_after(a, "-map"), (std::vector<std::string>{"0:0", "0:a:1"}));
             EXPECT_EQ(after(a, "-c:a"), "aac");
             EXPECT_EQ(after(a, "-b:a"), "192k");
         }},
        {"dts copied into mp4 becomes aac 192k",
         [](VideoSettings&, MediaInfo& m) {
             // The default mode asks for a copy, but dts is not copied into mp4 and is encoded
             // again at 192k.
             m.audio_codec = "dts";
             m.audio_tracks = {{"dts", "", 6}};
         },
         [](const Args& a) {
             EXPECT_EQ(after(a, "-c:a"), "aac");
             EXPECT_EQ(after(a, "-b:a"), "192k");
         }},
        {"dts copied into mkv stays, with subtitles and no faststart",
         [](VideoSettings& s, MediaInfo& m) {
             s.mkv = true;
             m.audio_codec = "dts";
         },
         [](const Args& a) {
             EXPECT_EQ(after(a, "-c:a"), "copy");
             // The question mark makes a map optional to ffmpeg, so a file without sound or
             // subtitles does not fail.
             EXPECT_EQ(all_after(a, "-map"), (std::vector<std::string>{"0:0", "0:a?", "0:s?"}));
             EXPECT_EQ(after(a, "-c:s"), "copy");
             // Moving the index to the front is an option of the mp4 family of containers, so it
             // is left out for Matroska.
             EXPECT_FALSE(has(a, "-movflags"));
             EXPECT_EQ(after(a, "-f"), "matroska");
         }},
        {"no audio track at all copies",
         [](VideoSettings&, MediaInfo& m) {
             // An empty codec name is not taken for one that mp4 cannot hold. The optional audio
             // map matches nothing, so the copy has nothing to act on.
             m.audio_codec.clear();
             m.audio_tracks.clear();
         },
         [](const Args& a) { EXPECT_EQ(after(a, "-c:a"), "copy"); }},
        {"aac 8 gives 32k",
         [](VideoSettings& s, MediaInfo&) {
             // The AAC rate is held between 32 and 512 kbit/s; this case lies below the range and
             // the next one above it.
             s.audio_mode = {AudioModeKind::Aac, 8};
         },
         [](const Args& a) { EXPECT_EQ(after(a, "-b:a"), "32k"); }},
        {"aac 1000 gives 512k",
         [](VideoSettings& s, MediaInfo&) {
             s.audio_mode = {AudioModeKind::Aac, 1000};
         },
         [](const Args& a) {
             EXPECT_EQ(after(a, "-c:a"), "aac");
             EXPECT_EQ(after(a, "-b:a"), "512k");
         }},
        {"no audio: only -an",
         [](VideoSettings& s, MediaInfo&) {
             s.audio_mode = {AudioModeKind::NoAudio, 0};
         },
         [](const Args& a) {
             EXPECT_TRUE(has(a, "-an"));
             EXPECT_FALSE(has(a, "-c:a"));
             // The audio map has to go as well, leaving the video as the single mapped stream.
             EXPECT_EQ(all_after(a, "-map"), (std::vector<std::string>{"0:0"}));
         }},
        {"hw decode without auto gives no -hwaccel", [](VideoSettings&, MediaInfo&) {},
         [](const Args& a) { EXPECT_FALSE(has(a, "-hwaccel")); }},
        {"quality 3 gives 16", [](VideoSettings& s, MediaInfo&) { s.quality = 3; },
         [](const Args& a) { EXPECT_EQ(after(a, "-crf"), "16"); }},
        {"quality 4 gives 17", [](VideoSettings& s, MediaInfo&) { s.quality = 4; },
         [](const Args& a) { EXPECT_EQ(after(a, "-crf"), "17"); }},
        {"quality 100 gives 32", [](VideoSettings& s, MediaInfo&) { s.quality = 100; },
         [](const Args& a) { EXPECT_EQ(after(a, "-crf"), "32"); }},
        {"media foundation takes the setting itself",
         [](VideoSettings& s, MediaInfo&) { s.encoder = VideoEncoderChoice::MediaFoundation; },
         [](const Args& a) {
             EXPECT_EQ(after(a, "-c:v"), "h264_mf");
             EXPECT_EQ(after(a, "-rate_control"), "quality");
             // The default quality of 60 is passed on unchanged, where x264 would get the
             // converted 26.
             EXPECT_EQ(after(a, "-quality"), "60");
             EXPECT_FALSE(has(a, "-preset"));
         }},
        {"x265 options in their order",
         [](VideoSettings& s, MediaInfo&) {
             s.hevc = true;
             s.speed_preset = SpeedPreset::Max;
         },
         [](const Args& a) {
             auto it = std::find(a.begin(), a.end(), "libx265");
             // In a lambda this leaves the check alone, before the iterators below step past the
             // end; the loop then goes on with the next case.
             ASSERT_NE(it, a.end());
             // Max becomes veryslow. x265 writes its own messages to the log, so it gets its own
             // log level next to ffmpeg's.
             EXPECT_EQ(Args(it + 1, it + 9), (Args{"-crf", "26", "-preset", "veryslow", "-x265-params",
                                                   "log-level=error", "-pix_fmt", "yuv420p"}));
         }},
        {"nvenc",
         [](VideoSettings& s, MediaInfo&) {
             s.encoder = VideoEncoderChoice::Nvenc;
             s.speed_preset = SpeedPreset::Fast;
         },
         [](const Args& a) {
             auto it = std::find(a.begin(), a.end(), "h264_nvenc");
             ASSERT_NE(it, a.end());
             // Under vbr a -b:v of 0 takes away the target bit rate, so that -cq decides the
             // quality.
             EXPECT_EQ(Args(it + 1, it + 11),
                       (Args{"-preset", "p3", "-rc", "vbr", "-cq", "26", "-b:v", "0", "-pix_fmt", "yuv420p"}));
         }},
        {"amf slow and max both say quality",
         [](VideoSettings& s, MediaInfo&) {
             s.encoder = VideoEncoderChoice::Amf;
             s.speed_preset = SpeedPreset::Slow;
         },
         [](const Args& a) {
             auto it = std::find(a.begin(), a.end(), "h264_amf");
             ASSERT_NE(it, a.end());
             EXPECT_EQ(Args(it + 1, it + 11), (Args{"-quality", "quality", "-rc", "cqp", "-qp_i", "26", "-qp_p", "26",
                                                    "-pix_fmt", "yuv420p"}));
         }},
        {"qsv",
         [](VideoSettings& s, MediaInfo&) {
             s.encoder = VideoEncoderChoice::Qsv;
             s.hevc = true;
         },
         [](const Args& a) {
             auto it = std::find(a.begin(), a.end(), "hevc_qsv");
             ASSERT_NE(it, a.end());
             // The speed was left at its default, which is medium here as for x264, and the
             // converted quality goes to -global_quality.
             EXPECT_EQ(Args(it + 1, it + 7),
                       (Args{"-preset", "medium", "-global_quality", "26", "-pix_fmt", "yuv420p"}));
         }},
        {"no stream number maps the first video stream",
         [](VideoSettings&, MediaInfo& m) { m.video_stream_index.reset(); },
         [](const Args& a) { EXPECT_EQ(after(a, "-map"), "0:v:0"); }},
        {"a cover before the video maps the video by its number",
         [](VideoSettings&, MediaInfo& m) { m.video_stream_index = 1; },
         [](const Args& a) { EXPECT_EQ(after(a, "-map"), "0:1"); }},
        {"relative paths go behind ./", [](VideoSettings&, MediaInfo& m) { m.path = "-clip.mov"; },
         [](const Args& a) { EXPECT_EQ(after(a, "-i"), "./-clip.mov"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh settings and media for each case keep one change from reaching the next.
        VideoSettings s;
        MediaInfo m = media_1080p();
        c.set(s, m);
        const Args a = build_ffmpeg_args(s, m, {}, false, "/out/.tmp");
        c.check(a);
        // The output path has to stay behind its options, whatever a case adds or removes.
        EXPECT_EQ(a.back(), "/out/.tmp");
    }
}

// The fourth argument says whether ffmpeg offers auto, and hw_decode is the user's wish. The first
// check relies on hw_decode being on by default.
TEST(FfmpegArgs, HardwareDecodingNeedsBothFlags) {
    VideoSettings s;
    const MediaInfo m = media_1080p();
    EXPECT_EQ(after(build_ffmpeg_args(s, m, {}, true, "/o"), "-hwaccel"), "auto");
    s.hw_decode = false;
    EXPECT_FALSE(has(build_ffmpeg_args(s, m, {}, true, "/o"), "-hwaccel"));
    // Before -i.
    s.hw_decode = true;
    const Args a = build_ffmpeg_args(s, m, {}, true, "/o");
    // Behind -i the flag would no longer apply to the input. A missing flag fails too, since the
    // search then returns the end of the list.
    EXPECT_LT(std::find(a.begin(), a.end(), "-hwaccel"), std::find(a.begin(), a.end(), "-i"));
}

TEST(ChooseEncoder, ChoicesAndDetection) {
    struct Case {
        bool hevc;
        VideoEncoderChoice choice;
        // Consulted for the Automatic choice. A named encoder is taken as it is: Amf with an empty
        // list still gives h264_amf.
        std::vector<std::string> usable;
        const char* expected;
    };
    using C = VideoEncoderChoice;
    // Automatic follows a fixed preference, not the order of the usable list: h264_amf wins
    // although h264_nvenc comes first. Names of the other codec do not count, so H.264 with just
    // hevc_qsv usable falls back to libx264, and names must match in full.
    const Case cases[] = {
        {false, C::Automatic, {}, "libx264"},
        {true, C::Automatic, {}, "libx265"},
        {false, C::Automatic, {"h264_nvenc", "h264_amf"}, "h264_amf"},
        {false, C::Automatic, {"hevc_qsv"}, "libx264"},
        {true, C::Automatic, {"hevc_qsv", "h264_amf"}, "hevc_qsv"},
        {false, C::Automatic, {"h264_mf", "h264_qsv"}, "h264_qsv"},
        {false, C::Automatic, {"h264_nvenc_x"}, "libx264"},
        {false, C::Amf, {}, "h264_amf"},
        {true, C::Nvenc, {}, "hevc_nvenc"},
        {false, C::Qsv, {}, "h264_qsv"},
        {true, C::MediaFoundation, {}, "hevc_mf"},
        {false, C::Software, {"h264_amf"}, "libx264"},
        {true, C::Software, {}, "libx265"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(choose_video_encoder(c.hevc, c.choice, c.usable), c.expected);
    }
}

}  // namespace
}  // namespace tf
