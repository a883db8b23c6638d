// Which extensions previews take, and of which kind.
#include <gtest/gtest.h>

#include <string>

#include "thumbnails/kinds.h"

namespace tf {
namespace {

// Runs extension strings through the five kind predicates and through is_previewable, which must
// be true exactly when one of the five is. The first test gives each string to all six functions
// and compares the answers with a row of expected flags, so a string taken by a second kind fails
// too. The second test goes the other way and names the entries each table must accept. The
// functions take only the string, so cases share no state and their order does not matter.
struct KindCase {
    std::string ext;
    bool image, pdf, raw, video, office;
};

TEST(PreviewableKinds, EachExtensionHasAtMostOneKind) {
    // Sixteen characters, far beyond the four of the longest accepted extension here, must be
    // refused by each predicate and not cut down to a match.
    const std::string sixteen(16, 'a');
    const KindCase cases[] = {
        {"jpg", true, false, false, false, false},   {"jpeg", true, false, false, false, false},
        {"tif", true, false, false, false, false},   {"tiff", true, false, false, false, false},
        {"png", true, false, false, false, false},   {"webp", true, false, false, false, false},
        {"JPG", false, false, false, false, false},  // the image test does not fold case
        {"CR2", false, false, true, false, false},   {"MP4", false, false, false, true, false},
        {"DOCX", false, false, false, false, true},  {"PDF", false, true, false, false, false},
        {"ts", false, false, false, true, false},    {"3gp", false, false, false, true, false},
        {"3fr", false, false, true, false, false},   {"raw", false, false, true, false, false},
        {"dng", false, false, true, false, false},  // RAW only, never an image
        {"heic", false, false, false, false, false}, {"avif", false, false, false, false, false},
        {"svg", false, false, false, false, false},  {"mp3", false, false, false, false, false},
        {"txt", false, false, false, false, false},  {"zip", false, false, false, false, false},
        {"", false, false, false, false, false},     {sixteen, false, false, false, false, false},
        {"pn", false, false, false, false, false},   {"pngg", false, false, false, false, false},
    };
    for (const KindCase& c : cases) {
        // The quotes keep the row with no extension recognisable in a failure message.
        SCOPED_TRACE("extension \"" + c.ext + "\"");
        EXPECT_EQ(is_image_extension(c.ext), c.image);
        EXPECT_EQ(is_pdf_extension(c.ext), c.pdf);
        EXPECT_EQ(is_raw_extension(c.ext), c.raw);
        EXPECT_EQ(is_video_extension(c.ext), c.video);
        EXPECT_EQ(is_office_document(c.ext), c.office);
        // The expected value comes from the row's own flags: "JPG" has none set and must be
        // refused, while "CR2" has raw set and must pass.
        EXPECT_EQ(is_previewable(c.ext), c.image || c.pdf || c.raw || c.video || c.office);
    }
}

TEST(PreviewableKinds, TablesHoldEveryStoredEntry) {
    // Lower case only, because the image test does not fold case.
    for (const char* e : {"png", "jpg", "gif", "bmp", "ico", "tga", "tif", "jpeg", "webp", "tiff"})
        EXPECT_TRUE(is_image_extension(e)) << e;
    for (const char* e : {"cr2", "cr3", "crw", "nef", "nrw", "arw", "srf", "sr2", "orf", "raf", "rw2", "pef", "dng",
                          "raw", "3fr", "erf", "mrw", "x3f", "dcr"})
        EXPECT_TRUE(is_raw_extension(e)) << e;
    for (const char* e :
         {"mp4", "avi", "mkv", "mov", "wmv", "flv", "webm", "m4v", "mpg", "mpeg", "m2ts", "mts", "3gp", "ts"})
        EXPECT_TRUE(is_video_extension(e)) << e;
    for (const char* e : {"doc", "docx", "xls", "xlsx", "ppt", "pptx", "odt", "ods", "odp"})
        EXPECT_TRUE(is_office_document(e)) << e;
    // Only A-Z fold: a non-ASCII byte never matches a letter.
    EXPECT_FALSE(is_raw_extension("cr\xC2"));
    // O and P fold and d stays, which gives the stored "odp".
    EXPECT_TRUE(is_office_document("OdP"));
}

}  // namespace
}  // namespace tf
