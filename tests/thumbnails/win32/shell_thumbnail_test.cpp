// Pictures of videos and office documents in the Windows build: the shell's, asked on an
// inner thread of their own whatever the caller's COM apartment, through the loader and
// the quick preview's sizes. Under Wine the shell answers every file with a 1 x 1
// transparent bitmap with every byte zero (IShellItemImageFactory::GetImage gives S_OK),
// which the loader takes for no picture; the cases that need a real thumbnail are
// WindowsOnly_.
#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>

#include <filesystem>
#include <optional>
#include <thread>

#include "platform/process.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "thumbnails/rgba_image.h"
#include "thumbnails/shell_thumbnail.h"
#include "thumbnails/thumb_loader.h"
#include "util/path_utf8.h"

namespace tf {
namespace {

void expect_within(const RgbaImage& img, int size) {
    EXPECT_GT(img.width, 0);
    EXPECT_GT(img.height, 0);
    EXPECT_LE(img.width, size);
    EXPECT_LE(img.height, size);
    EXPECT_EQ(img.rgba.size(), static_cast<std::size_t>(img.width) * img.height * 4);
}

bool opaque(const RgbaImage& img) {
    for (std::size_t i = 3; i < img.rgba.size(); i += 4)
        if (img.rgba[i] != 255) return false;
    return true;
}

TEST(WinShellThumbnail, VideosAndDocumentsGiveAPictureWithinTheSquare) {
    test::TempDir dir;
    for (const char* name : {"clip.mp4", "clip.MKV", "report.docx", "sheet.ods"}) {
        SCOPED_TRACE(name);
        const auto file = dir / name;
        test::write_file(file, "not much inside");
        auto img = shell_thumbnail_scoped(file, 112);
        ASSERT_TRUE(img.has_value()) << img.error().text;
        expect_within(*img, 112);
        const std::string ext = path_utf8(file.extension()).substr(1);
        std::string lower;
        for (char ch : ext) lower += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
        // A picture with every pixel zero and no alpha of its own (what Wine's shell gives)
        // is no picture; any other comes through.
        auto loaded = make_thumbnail_picture(file, lower, 112);
        ASSERT_EQ(loaded.has_value(), !is_blank_picture(*img));
        if (loaded) expect_within(*loaded, 112);
    }
}

TEST(WinShellThumbnail, AFileThatIsGoneGivesNothing) {
    test::TempDir dir;
    EXPECT_FALSE(shell_thumbnail_scoped(dir / "missing.mp4", 112).has_value());
    EXPECT_FALSE(make_thumbnail_picture(dir / "missing.docx", "docx", 112).has_value());
}

// The shell is asked from an inner thread with an apartment of its own: a caller that
// entered the multi-threaded apartment still gets its picture, and stays in its apartment.
TEST(WinShellThumbnail, ACallerInTheMultiThreadedApartmentStillGetsItsPicture) {
    test::TempDir dir;
    const auto file = dir / "clip.avi";
    test::write_file(file, "frames");
    std::optional<Result<RgbaImage>> got;
    HRESULT again = E_FAIL;
    std::thread caller([&] {
        const HRESULT entered = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        got.emplace(shell_thumbnail_scoped(file, 112));
        again = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);  // S_FALSE: still in it
        if (SUCCEEDED(again)) ::CoUninitialize();
        if (SUCCEEDED(entered)) ::CoUninitialize();
    });
    caller.join();
    ASSERT_TRUE(got.has_value());
    ASSERT_TRUE(got->has_value()) << got->error().text;
    expect_within(**got, 112);
    EXPECT_EQ(again, S_FALSE);
}

// A video made by the build host (320 x 180, one colour), fitted by the shell's video
// handler: its longer side is the square's, with the frame's colour, opaque; a path written
// with '/' gives the same picture.
TEST(WinShellThumbnail, WindowsOnly_AVideoGivesItsFrameFittedIntoTheSquare) {
    const auto clip = path_from_utf8(*platform::executable_folder()) / "thumbnail_pictures" / "clip.mp4";
    auto img = shell_thumbnail_scoped(clip, 112);
    ASSERT_TRUE(img.has_value()) << img.error().text;
    ASSERT_EQ(img->width, 112);
    ASSERT_EQ(img->height, 63);
    EXPECT_TRUE(opaque(*img));
    const std::uint8_t* mid = img->pixel(img->width / 2, img->height / 2);
    EXPECT_GT(mid[0], 150);
    EXPECT_LT(mid[1], 80);
    std::string slashed = path_utf8(clip);
    for (char& c : slashed)
        if (c == '\\') c = '/';
    auto again = shell_thumbnail_scoped(path_from_utf8(slashed), 112);
    ASSERT_TRUE(again.has_value()) << again.error().text;
    EXPECT_EQ(again->width, img->width);
    EXPECT_EQ(again->height, img->height);
    EXPECT_EQ(again->rgba, img->rgba);
}

}  // namespace
}  // namespace tf
