// File icons by kind, the keys and made-up names of the shell icon textures, and their
// alpha rule (the textures from the Linux icon themes are in file_icons_linux_test.cpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "views/file_icons.h"

namespace tf {
namespace {

// Checks functions that need neither a window nor a texture, by comparing their results with fixed
// values. The built-in icon and its colour follow from two flags, folder then parent, and the
// extension. The shell icon side turns the same kind of input into a cache key and a made-up file
// name for the system lookup. The alpha rule then works in place on raw pixel bytes.
TEST(FileIcons, KindsByExtension) {
    EXPECT_EQ(file_icon_name(true, true, "").name(), "corner-left-up");
    EXPECT_EQ(file_icon_name(true, false, "zip").name(), "folder");  // the folder test first
    EXPECT_EQ(file_icon_name(false, false, "zip").name(), "file-archive");
    EXPECT_EQ(file_icon_name(false, false, "ZIP").name(), "file-text");  // exact lower-case
    EXPECT_EQ(file_icon_name(false, false, "gz").name(), "file-archive");
    for (const char* e : {"7z", "xz", "rar", "tar", "bz2", "cab"})
        EXPECT_EQ(file_icon_name(false, false, e).name(), "file-archive") << e;
    for (const char* e : {"exe", "msi"}) EXPECT_EQ(file_icon_name(false, false, e).name(), "file-cog") << e;
    for (const char* e : {"sh", "bat", "cmd", "ps1"})
        EXPECT_EQ(file_icon_name(false, false, e).name(), "terminal") << e;
    for (const char* e : {"png", "jpg", "jpeg", "gif", "bmp", "svg", "ico", "tif", "tiff", "webp"})
        EXPECT_EQ(file_icon_name(false, false, e).name(), "image") << e;
    for (const char* e : {"mp3", "wav", "ogg", "m4a", "aac", "flac"})
        EXPECT_EQ(file_icon_name(false, false, e).name(), "music") << e;
    for (const char* e : {"mp4", "mkv", "avi", "mov", "wmv", "webm"})
        EXPECT_EQ(file_icon_name(false, false, e).name(), "film") << e;
    for (const char* e : {"lnk", "sys", "dll"}) EXPECT_EQ(file_icon_name(false, false, e).name(), "file-lock") << e;
    // Document types, an empty extension and unknown ones all end in the same fallback icon.
    for (const char* e : {"docx", "xlsx", "pptx", "pdf", "txt", "", "abcde", "z"})
        EXPECT_EQ(file_icon_name(false, false, e).name(), "file-text") << e;
    EXPECT_EQ(file_icon_colour(false, false, "txt"), ui::Rgba::rgb(138, 144, 158));
    EXPECT_EQ(file_icon_colour(true, true, ""), ui::Rgba::rgb(138, 144, 158));
}

TEST(ShellIconKeys, KeysAndQueryNames) {
    EXPECT_EQ(shell_icon_key(true, "", false), "folder");
    EXPECT_EQ(shell_icon_key(true, "", true), "folder@large");
    // The key lower-cases the extension, so "PDF" and "pdf" share one entry, while the query name
    // below keeps the capitals. Without an extension the key is plain "file", with no dot.
    EXPECT_EQ(shell_icon_key(false, "PDF", false), "file.pdf");
    EXPECT_EQ(shell_icon_key(false, "pdf", true), "file.pdf@large");
    EXPECT_EQ(shell_icon_key(false, "", false), "file");
    EXPECT_EQ(shell_icon_key(false, "", true), "file@large");
    EXPECT_EQ(shell_icon_query_name(true, ""), "dossier");
    EXPECT_EQ(shell_icon_query_name(false, "PDF"), "fichier.PDF");  // unchanged
    EXPECT_EQ(shell_icon_query_name(false, ""), "fichier");
}

TEST(ShellIconKeys, AlphaRule) {
    // Two pixels of four bytes, alpha last. Both alphas are 0, so each becomes 255 and the colour
    // bytes stay as they were.
    std::vector<std::uint8_t> none = {1, 2, 3, 0, 4, 5, 6, 0};
    apply_icon_alpha_rule(none);
    EXPECT_EQ(none, (std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
    // A single alpha other than 0, the 7 here, leaves the whole buffer alone: the first pixel
    // keeps its 0 and stays transparent.
    std::vector<std::uint8_t> some = {1, 2, 3, 0, 4, 5, 6, 7};
    apply_icon_alpha_rule(some);
    EXPECT_EQ(some, (std::vector<std::uint8_t>{1, 2, 3, 0, 4, 5, 6, 7}));
}

}  // namespace
}  // namespace tf
