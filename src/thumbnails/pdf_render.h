#pragma once
// Pictures of the first page of PDF files, drawn on the CPU over a white background.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/shared_library.h"
#include "thumbnails/rgba_image.h"
#include "util/error.h"

namespace tf {

// The largest PDF file read into memory to draw its first page.
inline constexpr std::size_t kMaxPdfFileBytes = std::size_t{1} << 29;

// A page's displayed size in points: the crop box clipped to the media box, each side at
// least 1; 612 x 792 when a side of the clipped box is 1/4096 point or less; width and
// height swapped for a page turned by 90 or 270 degrees.
struct PageSizePt {
    double width = 0;
    double height = 0;
};
struct PdfBox {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
PageSizePt displayed_page_size(PdfBox crop, PdfBox media, int rotate_degrees);

// The pixel size of a page drawn `size` pixels wide: width max(size, 1), height in
// proportion, rounded half away from zero, between 1 and 65535.
struct PdfPixelSize {
    int width = 0;
    int height = 0;
};
PdfPixelSize pdf_pixel_size(PageSizePt page, std::int32_t size);

// Page 1 of the PDF file at `path` (a regular file, read whole), drawn `size` pixels wide
// over opaque white: every pixel has alpha 255. Error: the file cannot be read, is not a
// PDF the reader understands, or has no page.
Result<RgbaImage> render_pdf_thumbnail(const std::filesystem::path& path, std::int32_t size);

// The same from the file's bytes.
Result<RgbaImage> render_pdf_bytes(const std::string& bytes, std::int32_t size);

// The pages are drawn by a module of the program (a shared library linked with the PDF
// reader) opened when the first page is drawn: first from the running program's folder,
// else from the folder the build put it in. Error of a drawing without it: "Cannot load
// <module file>: reason".
platform::LazyLibrary& pdf_module();

// The module's file name (tarnwickfiler_pdf.so, tarnwickfiler_pdf.dll).
std::string pdf_module_file_name();

// The module's file (UTF-8): the one in `program_folder` (the running program's, an
// absolute path) when there is one there, else the one in the folder the build put it in;
// a build that names no folder (Windows, where the program and its module are installed
// together) gives the bare file name, which the system's loader looks for in the
// program's own folder.
std::string pdf_module_file(const std::optional<std::string>& program_folder);

}  // namespace tf
