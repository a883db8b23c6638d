// ffprobe's JSON report read into MediaInfo, over canned reports.
#include <gtest/gtest.h>

#include <string>

#include "util/lang.h"
#include "video/media_probe.h"

namespace tf {
namespace {

// Hands hand-written ffprobe reports to read_media_report and compares the MediaInfo or the
// failure text that comes back. The defaults of this struct are what the reader puts in for
// missing values, so a case lists fields in order up to the last one that differs. Failures come
// in two kinds, a readable report without a usable video and text that cannot be parsed. The frame
// rate rule and the arguments that ask ffprobe for the report are tested on their own.
struct ReportCase {
    const char* name;
    std::string json;
    // Expected on success.
    std::string format_name = "?";
    // Stays 0 when the report has no duration or says N/A.
    double duration = 0;
    // The video stream's own rate comes first, then the container's, and 0 when neither can be
    // read.
    std::uint64_t bit_rate = 0;
    std::string video_codec;
    std::uint32_t width = 0, height = 0;
    std::string pix_fmt;
    double frame_rate = 0;
    // Empty when the stream carries no index, which is kept apart from stream 0.
    std::optional<std::uint32_t> index;
    // The codec of the first audio track: empty without audio, "?" when the track does not name
    // it.
    std::string audio_codec;
    std::vector<AudioTrack> tracks;
};

// The text of extra is pasted in before the closing brace, so it must begin with a comma or be
// empty. The stream has index 0, which the cases built from it expect back.
std::string video_stream(const std::string& extra) {
    return R"({"index":0,"codec_type":"video","codec_name":"h264","width":1920,"height":1080,"pix_fmt":"yuv420p")" +
           extra + "}";
}

TEST(MediaReport, FieldsOfCannedReports) {
    // Bit rates are read from strings, so a bare 5000 counts as missing, while a duration may be a
    // string or a number. 18446744073709551616 is 2 to the power of 64, one more than 64 bits
    // hold, and gives 0. The full report has 900000 for the container and 800000 for the video,
    // and the video's wins. A cover is told by attached_pic being 1; a 0 there marks an ordinary
    // stream.
    const ReportCase cases[] = {
        {"full report",
         R"({"format":{"format_name":"mov,mp4","duration":"12.5","bit_rate":"900000"},"streams":[)" +
             video_stream(R"(,"bit_rate":"800000","avg_frame_rate":"30000/1001")") +
             R"(,{"codec_type":"audio","codec_name":"aac","channels":2,"tags":{"language":"eng"}},)"
             R"({"codec_type":"audio","codec_name":"ac3","channels":6,"tags":{"language":"fre"}}]})",
         "mov,mp4",
         12.5,
         800000,
         "h264",
         1920,
         1080,
         "yuv420p",
         30000.0 / 1001.0,
         0u,
         "aac",
         {{"aac", "eng", 2}, {"ac3", "fre", 6}}},
        {"video bit rate N/A takes the container's",
         R"({"format":{"bit_rate":"5000"},"streams":[)" + video_stream(R"(,"bit_rate":"N/A")") + "]}", "?", 0, 5000,
         "h264", 1920, 1080, "yuv420p", 0, 0u},
        {"both bit rates missing give 0; a numeric bit rate counts as missing",
         R"({"format":{"bit_rate":5000},"streams":[)" + video_stream("") + "]}", "?", 0, 0, "h264", 1920, 1080,
         "yuv420p", 0, 0u},
        {"bit rates: plus sign taken, minus and overflow refused",
         R"({"format":{"bit_rate":"-5"},"streams":[)" + video_stream(R"(,"bit_rate":"+77")") + "]}", "?", 0, 77, "h264",
         1920, 1080, "yuv420p", 0, 0u},
        {"overflowing bit rate gives 0",
         R"({"format":{},"streams":[)" + video_stream(R"(,"bit_rate":"18446744073709551616")") + "]}", "?", 0, 0,
         "h264", 1920, 1080, "yuv420p", 0, 0u},
        {"duration N/A gives 0", R"({"format":{"duration":"N/A"},"streams":[)" + video_stream("") + "]}", "?", 0, 0,
         "h264", 1920, 1080, "yuv420p", 0, 0u},
        {"duration as a JSON number", R"({"format":{"duration":12},"streams":[)" + video_stream("") + "]}", "?", 12, 0,
         "h264", 1920, 1080, "yuv420p", 0, 0u},
        {"frame rate 25/0 gives 25", R"({"streams":[)" + video_stream(R"(,"avg_frame_rate":"25/0")") + "]}", "?", 0, 0,
         "h264", 1920, 1080, "yuv420p", 25, 0u},
        {"frame rate with blanks around its parts",
         R"({"streams":[)" + video_stream(R"(,"avg_frame_rate":" 30000 / 1001 ")") + "]}", "?", 0, 0, "h264", 1920,
         1080, "yuv420p", 30000.0 / 1001.0, 0u},
        {"avg 0/0 is used as it is, no fall back to r_frame_rate",
         R"({"streams":[)" + video_stream(R"(,"avg_frame_rate":"0/0","r_frame_rate":"25/1")") + "]}", "?", 0, 0, "h264",
         1920, 1080, "yuv420p", 0, 0u},
        {"r_frame_rate when avg is absent; a bare number",
         R"({"streams":[)" + video_stream(R"(,"r_frame_rate":"24")") + "]}", "?", 0, 0, "h264", 1920, 1080, "yuv420p",
         24, 0u},
        {"audio without tags has no language; missing names are ?",
         R"({"streams":[)" + video_stream("") +
             R"(,{"codec_type":"audio"},{"codec_type":"audio","codec_name":"opus"}]})",
         "?",
         0,
         0,
         "h264",
         1920,
         1080,
         "yuv420p",
         0,
         0u,
         "?",
         {{"?", "", 0}, {"opus", "", 0}}},
        {"missing video codec and pixel format are ?", R"({"streams":[{"codec_type":"video","width":64,"height":48}]})",
         "?", 0, 0, "?", 64, 48, "?", 0, std::nullopt},
        {"a cover picture listed first is skipped",
         R"({"streams":[{"index":0,"codec_type":"video","codec_name":"mjpeg","width":600,"height":600,)"
         R"("pix_fmt":"yuvj420p","disposition":{"attached_pic":1}},)" +
             std::string(
                 R"({"index":1,"codec_type":"video","codec_name":"h264","width":320,"height":240,"pix_fmt":"yuv420p",)"
                 R"("disposition":{"attached_pic":0}}]})"),
         "?", 0, 0, "h264", 320, 240, "yuv420p", 0, 1u},
        {"a second video stream does not replace the first",
         R"({"streams":[)" + video_stream("") +
             R"(,{"index":1,"codec_type":"video","codec_name":"hevc","width":640,"height":360,"pix_fmt":"p010"}]})",
         "?", 0, 0, "h264", 1920, 1080, "yuv420p", 0, 0u},
        {"other stream kinds are skipped; trailing white space is fine",
         R"({"streams":[{"codec_type":"subtitle","codec_name":"srt"},)" + video_stream("") + "]}\n \t\r\n", "?", 0, 0,
         "h264", 1920, 1080, "yuv420p", 0, 0u},
    };
    ui_language_flag = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument is what the probe wrote beside its report, empty here. Path and size
        // do not come from the JSON but are passed through.
        auto r = read_media_report(c.json, "", "/v/clip.mkv", 4242);
        // Stops the test when there is no value, since the lines below dereference r.
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->path, "/v/clip.mkv");
        EXPECT_EQ(r->size, 4242u);
        EXPECT_EQ(r->format_name, c.format_name);
        EXPECT_DOUBLE_EQ(r->duration, c.duration);
        EXPECT_EQ(r->bit_rate, c.bit_rate);
        EXPECT_EQ(r->video_codec, c.video_codec);
        EXPECT_EQ(r->width, c.width);
        EXPECT_EQ(r->height, c.height);
        EXPECT_EQ(r->pix_fmt, c.pix_fmt);
        // 30000 / 1001 has no exact double, so a tiny difference is allowed.
        EXPECT_NEAR(r->frame_rate, c.frame_rate, 1e-9);
        // This is the index from the report: with a cover at 0 the video is expected at 1.
        EXPECT_EQ(r->video_stream_index, c.index);
        EXPECT_EQ(r->audio_codec, c.audio_codec);
        EXPECT_EQ(r->audio_tracks, c.tracks);
    }
}

// A report that parses but has no usable video fails with the bare path. Text that does not parse
// fails with the JSON reader's message, followed by the probe's own words in brackets.
TEST(MediaReport, FailuresCarryTheirTexts) {
    struct Case {
        const char* name;
        std::string json;
        std::string expected_start;  // the failure text starts with this
        // For the first kind of failure this is the path again, so that nothing is added behind
        // it.
        std::string expected_end;
    };
    // One bracket more than the limit allows. The error names column 129, the bracket that goes
    // too deep.
    std::string deep;
    for (int i = 0; i < 129; ++i) deep += "[";
    for (int i = 0; i < 129; ++i) deep += "]";
    // Exactly at the limit, so it parses. The root is then an array and not an object, which fails
    // with the path instead.
    std::string deep_ok;
    for (int i = 0; i < 128; ++i) deep_ok += "[";
    for (int i = 0; i < 128; ++i) deep_ok += "]";
    // Width must be a positive whole number in the JSON: 1920.0 and -5 both count as missing. A
    // number too large for a double, such as 1e400, fails the complete report, even as a bit rate,
    // where a plain number would just be passed over.
    const Case cases[] = {
        {"audio only: the path", R"({"streams":[{"codec_type":"audio","codec_name":"aac"}]})", "/v/clip.mkv",
         "/v/clip.mkv"},
        {"video without width: the path", R"({"streams":[{"codec_type":"video","codec_name":"h264"}]})", "/v/clip.mkv",
         "/v/clip.mkv"},
        {"width as a float counts as missing", R"({"streams":[{"codec_type":"video","width":1920.0,"height":1080}]})",
         "/v/clip.mkv", "/v/clip.mkv"},
        {"negative width counts as missing", R"({"streams":[{"codec_type":"video","width":-5,"height":1080}]})",
         "/v/clip.mkv", "/v/clip.mkv"},
        {"root not an object", "[1,2]", "/v/clip.mkv", "/v/clip.mkv"},
        {"only a cover picture",
         R"({"streams":[{"codec_type":"video","width":600,"height":600,"disposition":{"attached_pic":1}}]})",
         "/v/clip.mkv", "/v/clip.mkv"},
        {"trailing garbage", R"({"streams":[]} x)", "[json.exception.parse_error", "(probe said this)"},
        {"two values", R"({} {})", "[json.exception.parse_error", "(probe said this)"},
        {"empty output", "", "[json.exception.parse_error", "(probe said this)"},
        {"a number beyond a double's range", "1e882", "[json.exception.out_of_range", "(probe said this)"},
        {"a bit rate beyond a double's range", R"({"streams":[{"codec_type":"video","width":1,"bit_rate":1e400}]})",
         "[json.exception.out_of_range", "(probe said this)"},
        {"deeper than 128", deep, "nesting deeper than 128 levels at line 1, column 129", "(probe said this)"},
        {"128 levels parse, then lack a video", deep_ok, "/v/clip.mkv", "/v/clip.mkv"},
    };
    // The language setting is shared state, so it is set here before texts are compared.
    ui_language_flag = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The line break at the end of the probe's words is cut off before they go into the
        // brackets.
        auto r = read_media_report(c.json, "probe said this\n", "/v/clip.mkv", 1);
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().starts_with(c.expected_start)) << r.error();
        EXPECT_TRUE(r.error().ends_with(c.expected_end)) << r.error();
    }
    // The JSON reader's description names the line and column.
    auto r = read_media_report("{\n  \"a\": ,\n}", "", "/v/x", 1);
    ASSERT_FALSE(r);
    // The stray comma stands on the second line of the input.
    EXPECT_NE(r.error().find("line 2"), std::string::npos) << r.error();
}

TEST(MediaReport, FrameRateRule) {
    // A denominator of 0 is ignored, so 25/0 gives 25 and 0/0 gives 0. Text with a slash yields a
    // number even when a part is unreadable, as x/2 gives 0, while abc and the empty text have no
    // rate to give.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"30000/1001", 30000.0 / 1001.0},
        {"25/1", 25.0},
        {"0/0", 0.0},
        {"24", 24.0},
        {"25/0", 25.0},
        {"x/2", 0.0},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {" 50 ", 50.0},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const auto r = read_frame_rate(text);
        // Compared first, so that expected holds a value whenever r does.
        ASSERT_EQ(r.has_value(), expected.has_value());
        if (r) EXPECT_NEAR(*r, *expected, 1e-9);
    }
}

TEST(MediaReport, ProbeArgumentsEndWithTheInputAsAPathArgument) {
    // The blank in the name needs no quotes, because the path is one argument of its own.
    EXPECT_EQ(probe_arguments("/v/a b.mkv"), (std::vector<std::string>{"-v", "error", "-show_format", "-show_streams",
                                                                       "-print_format", "json", "/v/a b.mkv"}));
    // The ./ in front keeps a name with a leading dash from being read as an option.
    EXPECT_EQ(probe_arguments("-x.mkv").back(), "./-x.mkv");
}

}  // namespace
}  // namespace tf
