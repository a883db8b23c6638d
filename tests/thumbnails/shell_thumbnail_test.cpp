// Desktop thumbnails: frames of clips made by ffmpeg, the freedesktop cache with its
// modification-time check, an ffmpeg that hangs, the pictures inside office files, and
// files that are missing or not regular.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>
#include <zlib.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "archive/libarchive_loader.h"
#include "platform/process.h"
#include "support/files.h"
#include "support/image_fixtures.h"
#include "support/language_guard.h"
#include "support/library_file_guard.h"
#include "support/temp_dir.h"
#include "thumbnails/shell_thumbnail.h"
#include "thumbnails/thumb_loader.h"
#include "zembops/checksum/libcrypto_loader.h"

namespace tf {
namespace {

using test::Pixels;

// Checks where a desktop thumbnail comes from: a cached PNG whose recorded time matches the file,
// a frame taken by ffmpeg, or the picture stored inside an office document. The helpers build the
// inputs byte by byte, so each test knows which source a result must have come from. Tests tell
// the sources apart by colour and alpha, or by switching one off with a missing ffmpeg path or an
// absent library. The clips are encoded once for the suite and shared read-only, while the cache
// folder belongs to the single test. be32 writes a number high byte first, the order PNG chunks
// need.
std::string be32(std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
}

// `png` with a tEXt chunk key=value placed after its header chunk.
std::string with_text_chunk(const std::string& png, const std::string& key, const std::string& value) {
    // A tEXt chunk holds the key, one zero byte and the value. The zero is added as a counted
    // string, because a plain literal would end there.
    const std::string body = "tEXt" + key + std::string(1, '\0') + value;
    // The checksum covers the chunk type and its data but not the length field, while the length
    // written below leaves the type out. For Thumb::MTime and 42 the body is 4 + 12 + 1 + 2 = 19
    // bytes and the length 15.
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    const std::string chunk =
        be32(static_cast<std::uint32_t>(body.size() - 4)) + body + be32(static_cast<std::uint32_t>(crc));
    return png.substr(0, 33) + chunk + png.substr(33);  // signature (8) + IHDR (25)
}

std::string ffmpeg_path() {
    auto p = platform::find_on_path("ffmpeg");
    // Not found gives an empty string, which the suite's set-up turns into a failure.
    return p ? *p : std::string();
}

// A zip made with libarchive holding `members` (name, bytes).
std::string zip_with(const std::vector<std::pair<std::string, std::string>>& members) {
    // The finished zip has to fit into this 1 MiB buffer, so members must stay small.
    std::vector<char> buf(1 << 20);
    std::size_t used = 0;
    struct archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_memory(a, buf.data(), buf.size(), &used);
    for (const auto& [name, bytes] : members) {
        struct archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.c_str());
        // Size and type are set before the header is written, since the header carries them and
        // the data follows it.
        archive_entry_set_size(e, static_cast<la_int64_t>(bytes.size()));
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_write_header(a, e);
        archive_write_data(a, bytes.data(), bytes.size());
        archive_entry_free(e);
    }
    // Closing writes the zip's directory at the end and brings `used` to its final value, so the
    // bytes are copied out only after it.
    archive_write_close(a);
    archive_write_free(a);
    return std::string(buf.data(), used);
}

class ShellThumbnail : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Encoding is slow, so the clips are made once for all tests. Tests that need to change a
        // clip's time work on a copy.
        clip_dir_ = new test::TempDir();
        const std::string ffmpeg = ffmpeg_path();
        ASSERT_FALSE(ffmpeg.empty()) << "ffmpeg is an install step (scripts/setup.sh)";
        // The 0.4 second clip checks that a video shorter than a second still gives a frame.
        for (const auto& [name, duration] : {std::pair{"clip.mp4", "2"}, std::pair{"short.mkv", "0.4"}}) {
            // The source is a generated 320 x 240 test pattern, so no video file has to be stored.
            // With -nostdin ffmpeg does not read the test's input.
            auto r = platform::run_process({ffmpeg, "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                            std::string("testsrc=s=320x240:d=") + duration, "-c:v", "mpeg4",
                                            (clip_dir_->path() / name).string()});
            ASSERT_TRUE(r.has_value() && r->exit_code == 0) << (r ? r->err : r.error().text);
        }
    }
    static void TearDownTestSuite() {
        delete clip_dir_;
        clip_dir_ = nullptr;
    }
    ShellThumbnailSettings settings() const {
        ShellThumbnailSettings s;
        // The cache lies in the test's own folder, so neither the user's thumbnails nor those of
        // another test can be picked up.
        s.cache_root = dir_.path() / "cache" / "thumbnails";
        s.ffmpeg = ffmpeg_path();
        return s;
    }
    static std::filesystem::path clip(const char* name) { return clip_dir_->path() / name; }
    test::TempDir dir_;
    static test::TempDir* clip_dir_;
};
test::TempDir* ShellThumbnail::clip_dir_ = nullptr;

TEST_F(ShellThumbnail, VideoFrameFittedIntoTheBox) {
    struct Case {
        const char* name;
        int size, width, height;
    };
    // 320 x 240 in a box of 112 gives 240 x 112 / 320 = 84 for the height. A box of 1000 leaves
    // the frame at its own size.
    for (const Case& c :
         {Case{"clip.mp4", 112, 112, 84}, Case{"short.mkv", 112, 112, 84}, Case{"clip.mp4", 1000, 320, 240}}) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.size));
        auto img = shell_thumbnail_scoped(clip(c.name), c.size, settings());
        ASSERT_TRUE(img.has_value()) << img.error().text;
        EXPECT_EQ(img->width, c.width);
        EXPECT_EQ(img->height, c.height);
        EXPECT_EQ(img->pixel(0, 0)[3], 255);
    }
    auto loaded = make_thumbnail_picture(clip("clip.mp4"), "mp4", 112);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->width, 112);
}

TEST_F(ShellThumbnail, CachedPictureUsedOnlyWhenItsTimeMatches) {
    const auto video = dir_.path() / "movie.mp4";
    // A copy, because the modification time is changed below and the clip is shared by the suite.
    std::filesystem::copy_file(clip("clip.mp4"), video);
    const std::int64_t mtime = 1700000000;
    struct utimbuf times {
        mtime, mtime
    };
    // The time is fixed so that the text written into the cached picture can match it exactly, to
    // the second.
    ASSERT_EQ(::utime(video.c_str(), &times), 0);
    const auto cached = settings().cache_root / "normal" / freedesktop_cache_name(video);
    // A plain green picture of 128 x 96 with alpha, so a frame of the clip cannot pass for it.
    const std::string green = test::png_bytes(Pixels::solid(128, 96, 0, 255, 0, 200));
    ShellThumbnailSettings no_ffmpeg = settings();
    // With no ffmpeg to fall back on, a picture can only have come from the cache.
    no_ffmpeg.ffmpeg = (dir_.path() / "no-such-ffmpeg").string();

    test::write_file(cached, with_text_chunk(green, "Thumb::MTime", std::to_string(mtime)));
    auto img = shell_thumbnail_scoped(video, 112, no_ffmpeg);
    ASSERT_TRUE(img.has_value()) << img.error().text;
    // 128 x 96 has the same 4:3 shape as the clip, so it also becomes 112 x 84; the colour and
    // alpha below show which one it is.
    EXPECT_EQ(img->width, 112);
    EXPECT_EQ(img->height, 84);
    const std::uint8_t* p = img->pixel(50, 40);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 255);
    EXPECT_EQ(p[3], 200);  // alpha kept

    // Made from an older version of the file: ignored, the frame comes from ffmpeg.
    test::write_file(cached, with_text_chunk(green, "Thumb::MTime", std::to_string(mtime - 1)));
    // One second of difference is enough to refuse the cached picture, and without ffmpeg nothing
    // else is left.
    EXPECT_FALSE(shell_thumbnail_scoped(video, 112, no_ffmpeg).has_value());
    auto frame = shell_thumbnail_scoped(video, 112, settings());
    ASSERT_TRUE(frame.has_value()) << frame.error().text;
    // Opaque, so this is a frame of the clip and not the green picture with alpha 200.
    EXPECT_EQ(frame->pixel(50, 40)[3], 255);
}

TEST(ShellThumbnailNames, CacheNameIsTheMd5OfTheEscapedUri) {
    // md5("file:///home/jens/photos/me.png")
    EXPECT_EQ(freedesktop_cache_name("/home/jens/photos/me.png"), "c6ee772d9e49320e97ec29a7eb5b1697.png");
    // A space is escaped to %20 and a literal percent sign to %25, so the second path becomes
    // /a%2520b and the two files do not share a cache entry.
    EXPECT_NE(freedesktop_cache_name("/a b"), freedesktop_cache_name("/a%20b"));
    const std::string png = test::png_bytes(Pixels::solid(2, 2, 0, 0, 0, 255));
    EXPECT_EQ(png_text_chunk(with_text_chunk(png, "Thumb::MTime", "42"), "Thumb::MTime"), "42");
    EXPECT_EQ(png_text_chunk(png, "Thumb::MTime"), "");
    // The chunk starts at byte 33, so 40 bytes leave its length and three letters of its type. The
    // reader must stop at the end of the data and give an empty value.
    EXPECT_EQ(png_text_chunk(with_text_chunk(png, "Thumb::MTime", "42").substr(0, 40), "Thumb::MTime"), "");
}

TEST_F(ShellThumbnail, HangingFfmpegEndsAtTheTimeOutAndLeavesNoProcess) {
    const auto pid_file = dir_.path() / "pid";
    const auto stand_in = dir_.path() / "ffmpeg";
    // The pid file appears whole (written aside, then renamed).
    test::write_file(stand_in, "#!/bin/sh\nsleep 300 &\necho $! > '" + pid_file.string() + ".part'\nmv '" +
                                   pid_file.string() + ".part' '" + pid_file.string() + "'\nwait\n");
    // The script must be executable, or the run would fail at once and never reach the time-out.
    std::filesystem::permissions(stand_in, std::filesystem::perms::owner_all);
    ShellThumbnailSettings s = settings();
    s.ffmpeg = stand_in.string();
    // The stand-in must have started its sleeper and told its number before the time-out
    // kills the group, and no test can make a starved shell hurry: a round whose stand-in
    // was killed before that is run again with a longer time-out.
    for (const int ms : {1500, 5000, 15000}) {
        SCOPED_TRACE(ms);
        s.timeout = std::chrono::milliseconds(ms);
        EXPECT_FALSE(shell_thumbnail_scoped(clip("clip.mp4"), 112, s).has_value());
        // Once the number is written the sleeper is known to have started, and a longer round
        // would add nothing.
        if (std::filesystem::exists(pid_file)) break;
    }
    const std::string pid = test::read_file(pid_file);
    ASSERT_FALSE(pid.empty()) << "the stand-in never came to start its sleeper";
    // The sleeping child went with its group: gone, or a zombie waiting to be reaped.
    const auto stat = std::filesystem::path("/proc") / std::to_string(std::stoi(pid)) / "stat";
    // The kill and the end of the process are not one step, so its state is polled. The 30 seconds
    // only stop the test from waiting forever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool gone = false;
    while (!gone && std::chrono::steady_clock::now() < deadline) {
        const std::string text = test::read_file(stat);
        // The process name stands in brackets and may itself hold a bracket, so the last one is
        // searched. In "1234 (sleep) S" it is at index 11 and the state letter two further, at 13.
        const auto close = text.rfind(')');
        // An empty text means that the /proc entry no longer exists. Z is a process that has ended
        // but has not been reaped by its parent.
        gone = text.empty() || (close != std::string::npos && text.size() > close + 2 && text[close + 2] == 'Z');
        if (!gone) std::this_thread::yield();
    }
    EXPECT_TRUE(gone);
}

TEST_F(ShellThumbnail, OfficePictures) {
    // Twice as wide as high, so the box of 112 gives 112 x 56. The 60 x 80 JPEG below already fits
    // and keeps its size.
    const std::string red = test::png_bytes(Pixels::solid(200, 100, 255, 0, 0, 255));
    test::write_file(dir_.path() / "a.odt", zip_with({{"mimetype", "application/vnd.oasis.opendocument.text"},
                                                      {"content.xml", "<office:document-content/>"},
                                                      {"Thumbnails/thumbnail.png", red}}));
    test::write_file(dir_.path() / "b.pptx",
                     zip_with({{"[Content_Types].xml", "<Types/>"},
                               {"docProps/thumbnail.jpeg", test::jpeg_bytes(Pixels::solid(60, 80, 0, 0, 255, 255))}}));
    // A proper zip without a stored picture: the document itself is not drawn, so there is no
    // thumbnail.
    test::write_file(dir_.path() / "c.docx",
                     zip_with({{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", "<w/>"}}));
    // 512 bytes that are not a zip, for the older kind of office file.
    test::write_file(dir_.path() / "d.doc",
                     std::string("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8) + std::string(504, '\0'));
    test::write_file(dir_.path() / "e.ods", "not a zip at all");
    struct Case {
        const char* name;
        bool picture;
        int width, height;
    };
    for (const Case& c : {Case{"a.odt", true, 112, 56}, Case{"b.pptx", true, 60, 80}, Case{"c.docx", false, 0, 0},
                          Case{"d.doc", false, 0, 0}, Case{"e.ods", false, 0, 0}, Case{"missing.odp", false, 0, 0}}) {
        SCOPED_TRACE(c.name);
        auto img = shell_thumbnail_scoped(dir_.path() / c.name, 112, settings());
        // The error text is read only when there is no image, as a result holds one or the other.
        ASSERT_EQ(img.has_value(), c.picture) << (img ? "" : img.error().text);
        if (!c.picture) continue;
        EXPECT_EQ(img->width, c.width);
        EXPECT_EQ(img->height, c.height);
    }
    auto loaded = make_thumbnail_picture(dir_.path() / "a.odt", "odt", 112);
    ASSERT_TRUE(loaded.has_value());
    // Red at full strength shows that the stored picture came through the general entry point.
    EXPECT_EQ(loaded->pixel(10, 10)[0], 255);
}

// Without the archive library an office picture is the load error; without the digest
// library a file has no cache name, so no cached picture stands in for it.
TEST_F(ShellThumbnail, WithoutTheirLibrariesOfficeAndCachedPicturesGiveNoneAndNoCrash) {
    const std::string red = test::png_bytes(Pixels::solid(200, 100, 255, 0, 0, 255));
    const auto odt = dir_.path() / "a.odt";
    test::write_file(
        odt, zip_with({{"mimetype", "application/vnd.oasis.opendocument.text"}, {"Thumbnails/thumbnail.png", red}}));
    const std::pair<std::uint8_t, std::string> languages[] = {
        {1, "Cannot load libtf-absent-archive.so.13: "}, {0, "Impossible de charger libtf-absent-archive.so.13 : "}};
    for (const auto& [language, starts] : languages) {
        test::LanguageGuard lang(language);
        test::LibraryFileGuard missing(libarchive_library(), "libtf-absent-archive.so.13");
        // With the archive library gone the caller gets the load error in the current language,
        // not just an empty answer.
        auto img = shell_thumbnail_scoped(odt, 112, settings());
        ASSERT_FALSE(img.has_value());
        EXPECT_TRUE(img.error().text.starts_with(starts)) << img.error().text;
    }
    // The guards ended with the loop, and the library loads again: the earlier failure was not
    // kept.
    EXPECT_TRUE(shell_thumbnail_scoped(odt, 112, settings()).has_value());

    const auto video = dir_.path() / "movie.mp4";
    std::filesystem::copy_file(clip("clip.mp4"), video);
    const std::int64_t mtime = 1700000000;
    struct utimbuf times {
        mtime, mtime
    };
    ASSERT_EQ(::utime(video.c_str(), &times), 0);
    const std::string green =
        with_text_chunk(test::png_bytes(Pixels::solid(128, 96, 0, 255, 0, 200)), "Thumb::MTime", std::to_string(mtime));
    // The name is worked out while the digest library can still be loaded; under the guard below
    // it would be empty.
    test::write_file(settings().cache_root / "normal" / freedesktop_cache_name(video), green);
    // A trap: if the missing digest were taken as an empty name with .png added, this file with
    // its matching time would be found and returned.
    test::write_file(settings().cache_root / "normal" / ".png", green);
    ShellThumbnailSettings no_ffmpeg = settings();
    no_ffmpeg.ffmpeg = (dir_.path() / "no-such-ffmpeg").string();
    {
        test::LibraryFileGuard missing(libcrypto_library(), "libtf-absent-crypto.so.3");
        EXPECT_EQ(freedesktop_cache_name(video), "");
        EXPECT_FALSE(shell_thumbnail_scoped(video, 112, no_ffmpeg).has_value());
    }
    // The same call now finds the cached picture, so the failure above came from the absent
    // library alone.
    EXPECT_TRUE(shell_thumbnail_scoped(video, 112, no_ffmpeg).has_value());
}

TEST_F(ShellThumbnail, OnlyRegularFilesReachFfmpeg) {
    const auto fifo = dir_.path() / "x.mp4";
    // Opening a FIFO that has no writer blocks, so it must be turned away by its file type before
    // anything reads it, whatever its extension says.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir_.path() / "folder.mkv");
    EXPECT_FALSE(shell_thumbnail_scoped(fifo, 112, settings()).has_value());
    EXPECT_FALSE(shell_thumbnail_scoped(dir_.path() / "folder.mkv", 112, settings()).has_value());
    EXPECT_FALSE(shell_thumbnail_scoped(dir_.path() / "missing.mp4", 112, settings()).has_value());
    // This one is a regular file and passes the type check; it fails because it holds no video.
    test::write_file(dir_.path() / "text.mp4", "this is no video");
    EXPECT_FALSE(shell_thumbnail_scoped(dir_.path() / "text.mp4", 112, settings()).has_value());
}

}  // namespace
}  // namespace tf
