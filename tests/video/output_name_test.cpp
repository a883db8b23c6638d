// Output names: stem, codec, height and container, the folder, the numbering.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "support/files.h"
#include "support/temp_dir.h"
#include "util/lang.h"
#include "util/path_utf8.h"
#include "video/output_name.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Builds output paths for made-up inputs in a temporary folder and compares them with the expected
// names. The name is put together from the input's stem, the codec, the output height and the
// container, then checked against what is on disk, and a number is added when it is taken. The
// files and links a test creates beforehand therefore decide the result, and a later call in the
// same test can give another name.
MediaInfo media_at(const fs::path& p, std::uint32_t w = 1920, std::uint32_t h = 1080) {
    MediaInfo m;
    m.path = p;
    m.width = w;
    m.height = h;
    return m;
}

TEST(OutputName, NamesFromTheInputAndSettings) {
    TempDir t;
    struct Case {
        // The file itself is not created; its path is enough to build the name, and with an empty
        // folder no number is added.
        const char* input;
        std::function<void(VideoSettings&, MediaInfo&)> set;
        const char* expected;
    };
    const Case cases[] = {
        {"holiday.mov", [](VideoSettings&, MediaInfo&) {}, "holiday_h264_1080p.mp4"},
        {"holiday.mov",
         [](VideoSettings& s, MediaInfo&) {
             s.hevc = true;
             // 1280 wide from 1920x1080 is 720 high, and that output height goes into the name.
             s.resolution = ResolutionPreset::P720;
             s.mkv = true;
         },
         "holiday_h265_720p.mkv"},
        {"holiday.mov", [](VideoSettings& s, MediaInfo&) { s.resolution = ResolutionPreset::P2160; },
         "holiday_h264_1080p.mp4"},
        {"holiday.mov",
         [](VideoSettings& s, MediaInfo&) {
             s.resolution = ResolutionPreset::P2160;
             // Without this the 1080p clip keeps its size and its name says 1080p, as in the case
             // before.
             s.allow_upscale = true;
         },
         "holiday_h264_2160p.mp4"},
        {"movie.part1.mp4", [](VideoSettings&, MediaInfo&) {}, "movie.part1_h264_1080p.mp4"},
        {".hidden", [](VideoSettings&, MediaInfo&) {}, ".hidden_h264_1080p.mp4"},
        {"noext", [](VideoSettings&, MediaInfo&) {}, "noext_h264_1080p.mp4"},
        {"holiday.mov", [](VideoSettings&, MediaInfo& m) { m.height = 0; }, "holiday_h264.mp4"},
        {"clip_h264_1080p.mp4", [](VideoSettings&, MediaInfo&) {}, "clip_h264_1080p_h264_1080p.mp4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        VideoSettings s;
        MediaInfo m = media_at(t / c.input);
        c.set(s, m);
        auto out = build_video_output_path(m, s);
        ASSERT_TRUE(out);
        EXPECT_EQ(*out, t / c.expected);
        // The suffix is added even when the stem already ends in it, so the input is not chosen as
        // its own output.
        EXPECT_NE(*out, m.path);
    }
}

TEST(OutputName, FolderChoice) {
    TempDir t;
    fs::create_directories(t / "in");
    fs::create_directories(t / "out");
    test::write_file(t / "a-file", "x");
    const MediaInfo m = media_at(t / "in/v.mkv");
    VideoSettings s;
    s.output_dir = t / "out";
    EXPECT_EQ(*build_video_output_path(m, s), t / "out/v_h264_1080p.mp4");
    // A folder that does not exist is not created; the output goes beside the input instead.
    s.output_dir = t / "missing";
    EXPECT_EQ(*build_video_output_path(m, s), t / "in/v_h264_1080p.mp4");
    // A plain file in the folder's place is treated like a missing folder.
    s.output_dir = t / "a-file";
    EXPECT_EQ(*build_video_output_path(m, s), t / "in/v_h264_1080p.mp4");
    // No parent folder: the current one.
    s.output_dir.reset();
    EXPECT_EQ(video_output_folder(media_at("v.mkv"), s), ".");
}

// An output folder given by a link is followed, and a dangling link takes its name.
TEST(OutputName, LinksAreFollowedAndADanglingOneIsTaken) {
    TempDir t;
    fs::create_directories(t / "out");
    fs::create_directory_symlink(t / "out", t / "link");
    const MediaInfo m = media_at(t / "holiday.mov");
    VideoSettings s;
    s.output_dir = t / "link";
    // The link stays in the path as it was given and is not replaced by its target.
    EXPECT_EQ(*build_video_output_path(m, s), t / "link/holiday_h264_1080p.mp4");
    s.output_dir.reset();
    s.resolution = ResolutionPreset::P720;
    test::write_file(t / "holiday_h264_720p.mp4", "");
    // A check that follows links would report this name as free, and writing to it would create
    // the link's target. The link itself has to count as taken.
    fs::create_symlink(t / "nowhere", t / "holiday_h264_720p (1).mp4");
    EXPECT_EQ(*build_video_output_path(m, s), t / "holiday_h264_720p (2).mp4");
}

TEST(OutputName, NumberingTakesTheFirstFreeNumberAndRefusesAfterTheLast) {
    TempDir t;
    const MediaInfo m = media_at(t / "holiday.mov");
    VideoSettings s;
    s.resolution = ResolutionPreset::P720;
    test::write_file(t / "holiday_h264_720p.mp4", "");
    test::write_file(t / "holiday_h264_720p (1).mp4", "");
    // Leaves a gap at 2, which shows that the first free number is used and not the one after the
    // highest.
    test::write_file(t / "holiday_h264_720p (3).mp4", "");
    EXPECT_EQ(*build_video_output_path(m, s), t / "holiday_h264_720p (2).mp4");
    test::write_file(t / "holiday_h264_720p (2).mp4", "");
    EXPECT_EQ(*build_video_output_path(m, s), t / "holiday_h264_720p (4).mp4");

    // Numbers 1 to 3 exist by now, so this fills the rest up to the limit.
    for (int i = 4; i <= kMaxOutputNumber; ++i) test::write_file(t / fmt::format("holiday_h264_720p ({}).mp4", i), "");
    ui_language_flag = 1;
    auto full = build_video_output_path(m, s);
    ASSERT_FALSE(full);
    // The message names the path without a number and the range that was tried, whose end is
    // kMaxOutputNumber.
    EXPECT_EQ(full.error().text, "no free output name: " + path_utf8(t / "holiday_h264_720p.mp4") +
                                     " and its numbers (1) to (9999) are all taken");
}

// Accented and CJK names keep their spelling in the output's name and its number.
TEST(OutputName, NamesBeyondAsciiKeepTheirSpelling) {
    TempDir t;
    // Written as UTF-8 bytes, so the test does not depend on how the compiler reads the source
    // file.
    const std::string folder = "Vid\xC3\xA9os \xE6\x9D\xB1\xE4\xBA\xAC";  // "Vidéos 東京"
    const std::string stem = "f\xC3\xAAte \xE5\xA4\x8F";                  // "fête 夏"
    fs::create_directories(t.path() / path_from_utf8(folder));
    // Goes through path_from_utf8 because a path made from a plain string uses the system's code
    // page on Windows.
    const fs::path in = t.path() / path_from_utf8(folder);
    const MediaInfo m = media_at(in / path_from_utf8(stem + ".mov"));
    VideoSettings s;
    auto first = build_video_output_path(m, s);
    ASSERT_TRUE(first);
    EXPECT_EQ(path_utf8(*first), path_utf8(in / path_from_utf8(stem + "_h264_1080p.mp4")));
    // Takes the first name, so the second call has to add a number behind the accented stem.
    test::write_file(*first, "");
    auto second = build_video_output_path(m, s);
    ASSERT_TRUE(second);
    EXPECT_EQ(path_utf8(second->filename()), stem + "_h264_1080p (1).mp4");
}

}  // namespace
}  // namespace tf
