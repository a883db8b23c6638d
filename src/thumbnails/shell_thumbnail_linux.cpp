/*
 * Makes the picture of a file on Linux, trying the cheapest source first. shell_thumbnail_scoped
 * runs shell_thumbnail_thread on a joined thread; this opens the file, looks in the freedesktop
 * thumbnail cache, and failing that asks ffmpeg for a video frame or reads the picture stored in
 * an office document. A cache miss only moves on to the next source, while a failure in the last
 * two is the call's error. Whatever the source, the picture passes through shrink_to_edge, so it
 * is never enlarged.
 */
#include "thumbnails/shell_thumbnail.h"

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>
#include <openssl/evp.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <optional>

#include "archive/libarchive_loader.h"
#include "platform/file_read.h"
#include "platform/known_folders.h"
#include "platform/path_resolve.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "thumbnails/image_decode.h"
#include "thumbnails/kinds.h"
#include "util/lang.h"

namespace tf {
namespace {

// Byte limits of 64 MiB for a cached PNG, 256 MiB for the PNG from ffmpeg and 64 MiB for a picture
// inside a document. The last is signed because it is compared with libarchive's signed entry
// size.
constexpr std::size_t kMaxCachePng = std::size_t{64} << 20;
constexpr std::size_t kMaxFramePng = std::size_t{256} << 20;
constexpr std::int64_t kMaxEmbeddedPicture = std::int64_t{64} << 20;

Error no_picture() {
    return Error{std::string(tr("Aucune image pour ce fichier.", "There is no picture for this file.")), std::nullopt};
}

// Gives "mp4" for "Clip.MP4" and an empty string without an extension. Only ASCII letters are
// lowered, so the result does not depend on the locale.
std::string lower_extension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

// Big-endian, as PNG stores its lengths: the bytes 0, 0, 1, 2 give 258. Widening before the shift
// keeps a high first byte out of the sign bit of an int.
std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The cached picture when one covering the box is there and was made from this version
// of the file (its Thumb::MTime equals the file's modification time in seconds).
std::optional<RgbaImage> from_cache(const std::filesystem::path& path, std::int64_t mtime_ns, int edge,
                                    const ShellThumbnailSettings& settings) {
    if (settings.cache_root.empty()) return std::nullopt;
    static constexpr std::array<std::pair<const char*, int>, 4> kFolders = {
        {{"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}}};
    const std::string name = freedesktop_cache_name(path);
    if (name.empty()) return std::nullopt;
    // Division truncates towards zero, so times before 1970 need one more step down: -1.5 s gives
    // -1 and is corrected to -2.
    std::int64_t mtime_s = mtime_ns / 1000000000;
    if (mtime_ns < 0 && mtime_ns % 1000000000 != 0) --mtime_s;
    const std::string want = std::to_string(mtime_s);
    // An edge of 200 starts at "large" and may go on to the two bigger folders; an edge of 2000
    // tries "xx-large" alone.
    for (std::size_t i = 0; i < kFolders.size(); ++i) {
        // The smallest folder that covers the box first, then the larger ones; the largest
        // alone when none covers it.
        if (kFolders[i].second < edge && i + 1 < kFolders.size()) continue;
        auto file = platform::read_whole_file(settings.cache_root / kFolders[i].first / name, kMaxCachePng);
        if (!file || file->too_large) continue;
        // Compared as text, so the chunk must hold exactly the decimal seconds. A picture without
        // the chunk is passed over like an outdated one.
        if (png_text_chunk(file->bytes, "Thumb::MTime") != want) continue;
        auto image = image_format::decode_png(file->bytes);
        if (!image) continue;
        return shrink_to_edge(std::move(*image), edge);
    }
    return std::nullopt;
}

// Has ffmpeg write one frame as a PNG to its standard output and decodes that. A failed run is an
// error at once; only a successful run without output leads to the second attempt.
Result<RgbaImage> video_frame(const std::filesystem::path& path, int edge, const ShellThumbnailSettings& settings) {
    if (settings.ffmpeg.empty())
        return std::unexpected(
            Error{std::string(tr("ffmpeg est introuvable.", "ffmpeg was not found.")), std::nullopt});
    // "file:" keeps a ':' in the name from being read as a protocol.
    const std::string input = "file:" + path.string();
    // One second in is tried first, then the very start.
    for (const char* start : {"1", "0"}) {
        // With -ss ahead of -i ffmpeg seeks in the input instead of decoding up to that point, and
        // -nostdin keeps it from reading this program's input. The final "-" sends the PNG to
        // standard output.
        const std::vector<std::string> argv = {
            settings.ffmpeg, "-nostdin", "-v", "error",      "-ss",  start, "-i", input,
            "-frames:v",     "1",        "-f", "image2pipe", "-c:v", "png", "-"};
        // Each attempt gets the full time-out, so two attempts together can take longer than
        // `settings.timeout`.
        auto run = platform::run_process(argv, kMaxFramePng, settings.timeout);
        if (!run) return std::unexpected(run.error());
        if (run->exit_code != 0 || run->signaled) {
            // The trailing line breaks of ffmpeg's message are removed because the text is put
            // between parentheses.
            std::string detail = run->err;
            while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
            return std::unexpected(Error{fmt::format(fmt::runtime(tr("ffmpeg n'a pas pu lire la video ({}).",
                                                                     "ffmpeg could not read the video ({}).")),
                                                     detail),
                                         std::nullopt});
        }
        if (run->out.empty()) continue;  // the clip is shorter than the seek: take it from its start
        auto image = image_format::decode_png(run->out);
        if (!image) return std::unexpected(image.error());
        return shrink_to_edge(std::move(*image), edge);
    }
    return std::unexpected(no_picture());
}

// State of the read callback. The buffer lives here and not in the callback because libarchive
// uses the bytes after the callback has returned. The file is borrowed, not owned.
struct ArchiveReader {
    platform::ReadFile* file;
    std::array<char, 65536> buf;
};

// Hands libarchive the next block of up to 64 KiB. A return of 0 means the end of the file and -1
// an error, whose code and text are stored in the archive first.
la_ssize_t archive_read_cb(struct archive* a, void* data, const void** out) {
    auto* r = static_cast<ArchiveReader*>(data);
    auto n = r->file->read(r->buf.data(), r->buf.size());
    if (!n) {
        archive_set_error(a, n.error().os_code.value_or(EIO), "%s", n.error().text.c_str());
        return -1;
    }
    *out = r->buf.data();
    return static_cast<la_ssize_t>(*n);
}

struct ArchiveFree {
    void operator()(struct archive* a) const { archive_read_free(a); }
};

// The picture an office file carries: Thumbnails/thumbnail.png in ODF files,
// docProps/thumbnail.jpeg in OOXML ones. The older binary formats have none.
Result<RgbaImage> office_picture(platform::ReadFile& file, std::string_view ext, int edge) {
    // The comparisons are case-sensitive and rely on the caller passing a lower-case extension
    // without its dot.
    const bool odf = ext == "odt" || ext == "ods" || ext == "odp";
    const bool ooxml = ext == "docx" || ext == "xlsx" || ext == "pptx";
    if (!odf && !ooxml) return std::unexpected(no_picture());
    const std::string member = odf ? "Thumbnails/thumbnail.png" : "docProps/thumbnail.jpeg";
    // Must come before the first libarchive call, so that a library that did not load is reported
    // as such.
    if (auto loaded = libarchive_library().status(); !loaded) return std::unexpected(std::move(loaded.error()));
    std::unique_ptr<struct archive, ArchiveFree> a(archive_read_new());
    if (!a) return std::unexpected(no_picture());
    // ODF and OOXML files are both ZIP containers, so no other format is enabled.
    archive_read_support_format_zip(a.get());
    ArchiveReader reader{&file, {}};
    if (archive_read_open(a.get(), &reader, nullptr, archive_read_cb, nullptr) != ARCHIVE_OK)
        return std::unexpected(Error{
            std::string(tr("Le document n'est pas une archive lisible.", "The document is not a readable archive.")),
            std::nullopt});
    struct archive_entry* entry = nullptr;
    // Entries are visited in file order until the wanted name turns up. Any status other than
    // ARCHIVE_OK, the end or a problem, stops the search and leads to the "no picture" error.
    while (archive_read_next_header(a.get(), &entry) == ARCHIVE_OK) {
        const char* name = archive_entry_pathname(entry);
        if (name == nullptr || member != name) continue;
        // Refuses an oversized entry before reading it. The size may be absent from the header, so
        // the loop below also counts the bytes it really receives.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > kMaxEmbeddedPicture)
            return std::unexpected(no_picture());
        std::string bytes;
        std::array<char, 65536> chunk;
        for (;;) {
            const la_ssize_t n = archive_read_data(a.get(), chunk.data(), chunk.size());
            if (n < 0) return std::unexpected(no_picture());
            if (n == 0) break;
            bytes.append(chunk.data(), static_cast<std::size_t>(n));
            // Tested after each append, so `bytes` exceeds the limit by one 64 KiB chunk at most.
            if (bytes.size() > static_cast<std::size_t>(kMaxEmbeddedPicture)) return std::unexpected(no_picture());
        }
        auto image = odf ? image_format::decode_png(bytes) : image_format::decode_jpeg(bytes);
        if (!image) return std::unexpected(image.error());
        return shrink_to_edge(std::move(*image), edge);
    }
    return std::unexpected(no_picture());
}

}  // namespace

// Whatever is not found leaves its field empty, which from_cache takes as a miss and video_frame
// as an error.
ShellThumbnailSettings default_shell_thumbnail_settings() {
    ShellThumbnailSettings s;
    if (auto cache = platform::user_cache_folder()) s.cache_root = *cache / "thumbnails";
    if (auto ffmpeg = platform::find_on_path("ffmpeg")) s.ffmpeg = *ffmpeg;
    return s;
}

std::string freedesktop_cache_name(const std::filesystem::path& absolute_path) {
    // file:// URI: every byte outside the unreserved set and '/' written as %XX.
    std::string uri = "file://";
    // Read as unsigned so that bytes above 127 format as two hex digits: a UTF-8 é becomes %C3%A9.
    for (unsigned char c : absolute_path.string()) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
                          c == '-' || c == '_' || c == '.' || c == '~' || c == '!' || c == '*' || c == '\'' ||
                          c == '(' || c == ')';
        if (keep) {
            uri += static_cast<char>(c);
        } else {
            uri += fmt::format("%{:02X}", c);
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // No name (and so no cached picture) when the digest cannot be made.
    if (EVP_Digest(uri.data(), uri.size(), digest, &len, EVP_md5(), nullptr) != 1) return {};
    std::string name;
    // The 16 bytes of an MD5 give 32 lower-case hex digits, the spelling used in the cache.
    for (unsigned int i = 0; i < len; ++i) name += fmt::format("{:02x}", digest[i]);
    return name + ".png";
}

// Walks the chunks from the signature to IEND and returns the first match. Broken data ends the
// walk with an empty result, so callers can't tell it from a missing key. Checksums are not
// verified.
std::string png_text_chunk(std::string_view png, std::string_view key) {
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0) return {};
    std::size_t pos = 8;
    // 12 bytes is the least a chunk takes: 4 for the length, 4 for the type and 4 for the checksum
    // after the data.
    while (pos + 12 <= png.size()) {
        const auto* p = reinterpret_cast<const unsigned char*>(png.data() + pos);
        const std::uint32_t length = be32(p);
        const std::string_view type = png.substr(pos + 4, 4);
        // Written as a subtraction, which can't wrap because the loop condition guarantees 12
        // bytes after `pos`. Adding to the length instead could overflow where size_t has 32 bits.
        if (length > png.size() - pos - 12) return {};
        const std::string_view data = png.substr(pos + 8, length);
        if (type == "IEND") return {};
        const std::size_t nul = data.find('\0');
        // Both text types begin with the keyword and a zero byte. Other chunks that happen to
        // match are dropped by the type tests below, as is compressed iTXt.
        if (nul != std::string_view::npos && data.substr(0, nul) == key) {
            if (type == "tEXt") return std::string(data.substr(nul + 1));
            if (type == "iTXt" && data.size() >= nul + 3 && data[nul + 1] == 0) {
                // compression flag 0, method, then language tag and translated keyword
                std::string_view rest = data.substr(nul + 3);
                const std::size_t lang_end = rest.find('\0');
                if (lang_end == std::string_view::npos) return {};
                rest = rest.substr(lang_end + 1);
                const std::size_t word_end = rest.find('\0');
                if (word_end == std::string_view::npos) return {};
                return std::string(rest.substr(word_end + 1));
            }
        }
        // Moves past the frame and the data: a chunk at 33 with 24 bytes of data is followed by
        // one at 69.
        pos += 12 + length;
    }
    return {};
}

Result<RgbaImage> shell_thumbnail_thread(const std::filesystem::path& given, std::int32_t size,
                                         const ShellThumbnailSettings& settings) {
    const int edge = size < 1 ? 1 : size;
    // The cache name depends on the exact path, so "/a/../b.png" has to become "/b.png" first.
    // This works on the text alone and does not resolve symbolic links.
    const std::filesystem::path path = platform::absolute_path(given).lexically_normal();
    // Only a regular file goes further: a FIFO or a device is refused before anything reads it.
    auto file = platform::open_regular_file(path);
    if (!file) return std::unexpected(file.error());
    auto info = file->info();
    if (!info) return std::unexpected(info.error());
    // Tried before the extension is looked at, so any file type can have a cached picture, not
    // just videos and documents.
    if (auto cached = from_cache(path, info->mtime_ns, edge, settings)) return std::move(*cached);
    const std::string ext = lower_extension(path);
    if (is_video_extension(ext)) return video_frame(path, edge, settings);
    // Reads through the file opened above, whereas ffmpeg opens the video again by its path.
    if (is_office_document(ext)) return office_picture(*file, ext, edge);
    return std::unexpected(no_picture());
}

// The lambda may capture by reference because the thread has ended before this function goes on.
// `out` stays empty if the body threw, which is reported like a thread that could not run.
Result<RgbaImage> shell_thumbnail_scoped(const std::filesystem::path& path, std::int32_t size,
                                         const ShellThumbnailSettings& settings) {
    std::optional<Result<RgbaImage>> out;
    const bool ran = platform::run_on_joined_thread([&] {
        try {
            out.emplace(shell_thumbnail_thread(path, size, settings));
        } catch (...) {
            out.reset();  // a failed allocation or a throwing decoder gives no picture
        }
    });
    if (!ran || !out)
        return std::unexpected(
            Error{std::string(tr("L'image n'a pas pu etre faite.", "The picture could not be made.")), std::nullopt});
    return std::move(*out);
}

Result<RgbaImage> shell_thumbnail_scoped(const std::filesystem::path& path, std::int32_t size) {
    // Looked up on the first call and kept for the life of the process, so later changes to PATH
    // or the cache folder are not noticed.
    static const ShellThumbnailSettings settings = default_shell_thumbnail_settings();
    return shell_thumbnail_scoped(path, size, settings);
}

}  // namespace tf
