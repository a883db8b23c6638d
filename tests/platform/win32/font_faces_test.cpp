// The system's font faces on Windows: how fit a face is for a sans-serif text, and the faces
// of the fonts folders asked for characters. The folders' cases (suite WinSystemFonts) put
// Debian's DejaVu and Droid fallback faces in the fonts folders of a Wine prefix that no
// other program uses: they run with the desktop's cases.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "platform/font_faces.h"
#include "platform/win32/font_files.h"
#include "platform/win32/win_temp.h"

namespace tf::platform {
namespace {

namespace fs = std::filesystem;

TEST(WinFontFitness, StyleThenSansSerifThenSerifThenSymbols) {
    using T = win::FaceTraits;
    struct Case {
        T traits;
        int style, kind;
    };
    const std::vector<Case> cases = {
        {T{false, false, 8, 2, 11}, 0, 0},  // sans serif by both tables
        {T{false, false, 0, 2, 13}, 0, 0},  // by its PANOSE serif style only
        {T{false, false, 8, 0, 0}, 0, 0},   // by its family class only
        {T{false, false, 0, 0, 0}, 0, 1},   // tells nothing
        {T{false, false, 1, 2, 2}, 0, 2},   // serifs
        {T{false, false, 0, 2, 5}, 0, 2},   // serifs by PANOSE
        {T{false, false, 12, 5, 0}, 0, 3},  // symbols
        {T{false, false, 10, 3, 0}, 0, 3},  // script
        {T{true, false, 8, 2, 11}, 1, 0},   // bold
        {T{false, true, 1, 2, 2}, 1, 2},    // italic serifs
        {T{true, true, 8, 2, 11}, 2, 0},    // bold italic
    };
    for (const Case& c : cases) {
        const win::FaceFitness f = win::fitness_of(c.traits);
        EXPECT_EQ(f.style, c.style) << c.traits.family_class << " " << c.traits.panose_serif;
        EXPECT_EQ(f.kind, c.kind) << c.traits.family_class << " " << c.traits.panose_serif;
    }
}

TEST(WinFontFolders, TheSystemsFolderThenTheUsersOwn) {
    const std::vector<fs::path> folders = win::font_folders();
    ASSERT_EQ(folders.size(), 2u);
    wchar_t windows[MAX_PATH] = {};
    ASSERT_GT(::GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    std::error_code ec;
    EXPECT_TRUE(fs::equivalent(folders[0], fs::path(windows) / L"Fonts", ec)) << test::utf8_of(folders[0]);
    EXPECT_EQ(folders[1].filename(), L"Fonts");
    EXPECT_EQ(folders[1].parent_path().parent_path().filename(), L"Microsoft");
}

// Font files put in a folder for the life of the test.
class PlacedFonts {
public:
    void place(const fs::path& from, const fs::path& folder) {
        fs::create_directories(folder);
        const fs::path to = folder / from.filename();
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        placed_.push_back(to);
    }
    ~PlacedFonts() {
        std::error_code ec;
        for (const fs::path& p : placed_) fs::remove(p, ec);
    }

private:
    std::vector<fs::path> placed_;
};

// Debian's faces of the build host (scripts/setup.sh installs them), its / being drive Z:.
const fs::path kHostFonts = L"Z:\\usr\\share\\fonts\\truetype";

// The faces are read once per process: this is the only case of its program run that asks.
TEST(WinSystemFonts, EachCharacterGoesToTheFittestFaceThatDrawsIt) {
    const std::vector<fs::path> folders = win::font_folders();
    ASSERT_EQ(folders.size(), 2u);
    PlacedFonts fonts;
    fonts.place(kHostFonts / L"dejavu" / L"DejaVuSerif.ttf", folders[0]);
    fonts.place(kHostFonts / L"dejavu" / L"DejaVuSans-Bold.ttf", folders[0]);
    fonts.place(kHostFonts / L"dejavu" / L"DejaVuSans.ttf", folders[0]);
    fonts.place(kHostFonts / L"droid" / L"DroidSansFallbackFull.ttf", folders[1]);

    // Latin, Greek, Japanese and a character no face draws, unordered and repeated.
    const std::vector<char32_t> asked = {U'\u65e5', U'A', U'\u00e9', U'\U0010FFFD', U'\u304b', U'A', U'\u03a9'};
    const std::vector<SystemFace> faces = faces_for_chars(asked);
    ASSERT_EQ(faces.size(), 2u);
    std::error_code ec;
    EXPECT_TRUE(fs::equivalent(faces[0].file, folders[0] / L"DejaVuSans.ttf", ec)) << test::utf8_of(faces[0].file);
    EXPECT_EQ(faces[0].index, 0);
    EXPECT_EQ(faces[0].chars, (std::vector<char32_t>{U'A', U'\u00e9', U'\u03a9'}));
    EXPECT_TRUE(fs::equivalent(faces[1].file, folders[1] / L"DroidSansFallbackFull.ttf", ec))
        << test::utf8_of(faces[1].file);
    EXPECT_EQ(faces[1].chars, (std::vector<char32_t>{U'\u304b', U'\u65e5'}));

    EXPECT_TRUE(faces_for_chars({}).empty());
    EXPECT_TRUE(faces_for_chars(std::vector<char32_t>{U'\U0010FFFD'}).empty());
}

}  // namespace
}  // namespace tf::platform
