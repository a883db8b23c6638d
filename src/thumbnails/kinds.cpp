/*
 * Sorts files into preview kinds by looking up their extension in fixed tables. The image lookup
 * compares exactly, while the other kinds ignore ASCII case, so "CR2" counts as camera RAW but
 * "JPG" does not count as an image. There is no shared mutable state.
 */
#include "thumbnails/kinds.h"

#include <array>

namespace tf {
namespace {

// The array lengths are written by hand. A length larger than the list would leave empty entries,
// which would match an empty extension.
constexpr std::array<std::string_view, 10> kImage = {"png", "jpg", "gif",  "bmp",  "ico",
                                                     "tga", "tif", "jpeg", "webp", "tiff"};
constexpr std::array<std::string_view, 19> kRaw = {"cr2", "cr3", "crw", "nef", "nrw", "arw", "srf", "sr2", "orf", "raf",
                                                   "rw2", "pef", "dng", "raw", "3fr", "erf", "mrw", "x3f", "dcr"};
constexpr std::array<std::string_view, 14> kVideo = {"mp4", "avi", "mkv",  "mov",  "wmv", "flv", "webm",
                                                     "m4v", "mpg", "mpeg", "m2ts", "mts", "3gp", "ts"};
constexpr std::array<std::string_view, 9> kOffice = {"doc", "docx", "xls", "xlsx", "ppt", "pptx", "odt", "ods", "odp"};

// Touches only A-Z, so the result does not depend on the locale and bytes of UTF-8 letters pass
// unchanged.
char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Lengths first, then the bytes with A-Z folded to a-z on both sides.
bool ascii_iequals(std::string_view a, std::string_view b) {
    // Equal lengths also keep b[i] in range in the loop.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

template <std::size_t N>
bool in_table(const std::array<std::string_view, N>& table, std::string_view ext, bool ignore_case) {
    for (std::string_view e : table)
        if (ignore_case ? ascii_iequals(e, ext) : e == ext) return true;
    return false;
}

}  // namespace

bool is_image_extension(std::string_view ext) { return in_table(kImage, ext, false); }
bool is_raw_extension(std::string_view ext) { return in_table(kRaw, ext, true); }
bool is_video_extension(std::string_view ext) { return in_table(kVideo, ext, true); }
bool is_office_document(std::string_view ext) { return in_table(kOffice, ext, true); }
bool is_pdf_extension(std::string_view ext) { return ascii_iequals(ext, "pdf"); }

// "PNG" in capitals is refused here as well, since no other table holds it.
bool is_previewable(std::string_view ext) {
    return is_image_extension(ext) || is_pdf_extension(ext) || is_raw_extension(ext) || is_video_extension(ext) ||
           is_office_document(ext);
}

}  // namespace tf
