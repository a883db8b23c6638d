#include "archive/zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "archive/zip_format.h"
#include "platform/dir_walk.h"
#include "util/lang.h"
#include "util/path_utf8.h"

namespace tf {
namespace {

using namespace zip_format;
constexpr std::uint16_t kUtf8Flag = 0x0800;
constexpr std::uint16_t kMadeByUnix = (3u << 8) | 30u;
constexpr std::uint32_t kAllOnes = 0xffffffffu;  // "the value is in the ZIP64 fields"
constexpr std::size_t kOutBuffer = 64 * 1024;

void put16(std::string& b, std::uint16_t v) {
    b.push_back(static_cast<char>(v & 0xff));
    b.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put64(std::string& b, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

struct Entry {
    std::string name;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0;
    std::uint64_t uncompressed = 0;
    std::uint64_t offset = 0;
    std::uint32_t external = 0;
    bool deflated_by_caller = false;  // its data came through write_deflated
    bool stream_ended = false;        // ... and its final block too
};

Error zlib_error() { return Error{std::string(tr("erreur de compression", "compression error")), std::nullopt}; }

}  // namespace

std::string zip_large_file_text() {
    return std::string(
        tr("fichier trop grand pour l'archive (4 Gio ou plus)", "file too large for the archive (4 GiB or more)"));
}

std::string zip_duplicate_name_text(std::string_view name) {
    // The entry's names with the system's separators, as the system shows paths.
    return fmt::format("{} {}", tr("nom deja present dans l'archive :", "name already in the archive:"),
                       path_utf8(platform::walked_path(name)));
}

struct ZipWriter::State {
    platform::PendingFile file;
    DosDateTime time;
    int level = 6;
    std::uint64_t max = 0xffffffffull;  // ZipLimits::field_max
    std::uint64_t offset = 0;           // bytes of the archive so far (the buffer included)
    std::string out;                    // written to the file when full
    std::vector<Entry> entries;
    std::unordered_set<std::string> names;
    bool open_entry = false;  // the last entry is not complete yet
    bool deflating = false;
    z_stream z{};
    bool finished = false;
    std::optional<Error> broken;  // an error of the file: the archive cannot be completed

    ~State() {
        if (deflating) deflateEnd(&z);
    }

    // A 32-bit field: the value, or all ones when it is at the limit or past it.
    std::uint32_t field32(std::uint64_t v) const { return v >= max ? kAllOnes : static_cast<std::uint32_t>(v); }

    Result<void> flush() {
        if (out.empty()) return {};
        if (auto r = file.write_all(out.data(), out.size()); !r) {
            broken = r.error();
            return r;
        }
        out.clear();
        return {};
    }
    Result<void> emit(const void* data, std::size_t n) {
        if (n >= kOutBuffer) {
            // A large piece goes to the file as it is, after what the buffer holds.
            if (auto r = flush(); !r) return r;
            if (auto r = file.write_all(data, n); !r) {
                broken = r.error();
                return r;
            }
            offset += n;
            return {};
        }
        out.append(static_cast<const char*>(data), n);
        offset += n;
        if (out.size() >= kOutBuffer) return flush();
        return {};
    }
    Result<void> usable() const {
        if (broken) return std::unexpected(*broken);
        if (finished)
            return std::unexpected(
                Error{std::string(tr("l'archive est deja terminee", "the archive is already complete")), std::nullopt});
        return {};
    }

    Result<void> begin(std::string name, bool folder, bool deflated_by_caller = false) {
        if (auto r = usable(); !r) return r;
        // An entry that cannot be completed is dropped; only a broken file stops here.
        if (auto r = complete(); !r && broken) return r;
        if (names.contains(name)) return std::unexpected(Error{zip_duplicate_name_text(name), std::nullopt});
        Entry e;
        e.name = std::move(name);
        e.method = folder ? 0 : 8;
        e.offset = offset;
        e.external = folder ? ((kZipFolderMode << 16) | 0x10u) : (kZipFileMode << 16);
        e.deflated_by_caller = deflated_by_caller;
        std::string h;
        put32(h, kLocalSig);
        put16(h, 20);
        put16(h, kUtf8Flag);
        put16(h, e.method);
        put16(h, time.time);
        put16(h, time.date);
        put32(h, 0);  // CRC-32 and sizes: patched when the entry is complete
        put32(h, 0);
        put32(h, 0);
        put16(h, static_cast<std::uint16_t>(e.name.size()));
        put16(h, 0);
        h += e.name;
        if (e.name.size() > 0xffff)
            return std::unexpected(
                Error{std::string(tr("nom d'entree trop long", "entry name too long")), std::nullopt});
        if (!folder && !deflated_by_caller) {
            z = z_stream{};
            if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
                return std::unexpected(zlib_error());
            deflating = true;
        }
        if (auto r = emit(h.data(), h.size()); !r) return r;
        names.insert(e.name);
        entries.push_back(std::move(e));
        open_entry = true;
        return {};
    }

    // Runs deflate over `in` (or to its end with `finish_stream`) and emits the output.
    Result<void> deflate_some(const unsigned char* in, std::size_t n, bool finish_stream) {
        Entry& e = entries.back();
        unsigned char buf[32 * 1024];
        z.next_in = const_cast<unsigned char*>(in);
        z.avail_in = static_cast<uInt>(n);
        for (;;) {
            z.next_out = buf;
            z.avail_out = sizeof buf;
            const int r = deflate(&z, finish_stream ? Z_FINISH : Z_NO_FLUSH);
            if (r == Z_STREAM_ERROR) return std::unexpected(zlib_error());
            const std::size_t got = sizeof buf - z.avail_out;
            e.compressed += got;
            if (e.compressed > max) return std::unexpected(Error{zip_large_file_text(), std::nullopt});
            if (got > 0)
                if (auto w = emit(buf, got); !w) return w;
            if (finish_stream ? r == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) return {};
        }
    }

    // The file is cut back to the entry's local header and the entry forgotten.
    void drop_last() {
        if (deflating) {
            deflateEnd(&z);
            deflating = false;
        }
        const Entry e = entries.back();
        entries.pop_back();
        names.erase(e.name);
        open_entry = false;
        if (e.offset >= offset - out.size()) {
            out.resize(static_cast<std::size_t>(e.offset - (offset - out.size())));
        } else {
            out.clear();
            if (auto r = file.truncate(e.offset); !r) broken = r.error();
        }
        offset = e.offset;
    }

    Result<void> write(const void* data, std::size_t n) {
        if (auto r = usable(); !r) return r;
        if (!open_entry || !deflating)
            return std::unexpected(Error{
                std::string(tr("aucune entree de fichier n'est ouverte", "no file entry is open")), std::nullopt});
        Entry& e = entries.back();
        if (n > max - e.uncompressed) {
            drop_last();
            return std::unexpected(Error{zip_large_file_text(), std::nullopt});
        }
        e.uncompressed += n;
        e.crc = static_cast<std::uint32_t>(crc32_z(e.crc, static_cast<const Bytef*>(data), n));
        if (auto r = deflate_some(static_cast<const unsigned char*>(data), n, false); !r) {
            if (!broken) drop_last();
            return r;
        }
        return {};
    }

    Result<void> write_deflated(const void* data, std::size_t n, std::uint64_t plain, std::uint32_t piece_crc,
                                bool ends_stream) {
        if (auto r = usable(); !r) return r;
        if (!open_entry || !entries.back().deflated_by_caller || entries.back().stream_ended)
            return std::unexpected(Error{
                std::string(tr("aucune entree de fichier n'est ouverte", "no file entry is open")), std::nullopt});
        Entry& e = entries.back();
        if (plain > max - e.uncompressed || n > max - e.compressed) {
            drop_last();
            return std::unexpected(Error{zip_large_file_text(), std::nullopt});
        }
        e.uncompressed += plain;
        e.compressed += n;
        e.crc = static_cast<std::uint32_t>(crc32_combine(e.crc, piece_crc, static_cast<z_off_t>(plain)));
        e.stream_ended = ends_stream;
        return emit(data, n);
    }

    Result<void> complete() {
        if (!open_entry) return {};
        if (entries.back().deflated_by_caller && !entries.back().stream_ended) {
            // An empty final block (fixed codes, end of block only) after a byte boundary.
            static constexpr unsigned char kFinal[2] = {0x03, 0x00};
            Entry& e = entries.back();
            if (e.compressed + sizeof kFinal > max) {
                drop_last();
                return std::unexpected(Error{zip_large_file_text(), std::nullopt});
            }
            e.compressed += sizeof kFinal;
            e.stream_ended = true;
            if (auto r = emit(kFinal, sizeof kFinal); !r) return r;
        }
        if (deflating) {
            if (auto r = deflate_some(nullptr, 0, true); !r) {
                if (!broken) drop_last();
                return r;
            }
            deflateEnd(&z);
            deflating = false;
        }
        open_entry = false;
        const Entry& e = entries.back();
        std::string fields;
        put32(fields, e.crc);
        // The local header has no ZIP64 field: it holds the sizes themselves (at the
        // 2^32 - 1 limit the largest kept size is all ones anyway).
        put32(fields, static_cast<std::uint32_t>(e.compressed));
        put32(fields, static_cast<std::uint32_t>(e.uncompressed));
        const std::uint64_t at = e.offset + 14;
        const std::uint64_t in_file = offset - out.size();
        if (at >= in_file) {
            std::memcpy(out.data() + (at - in_file), fields.data(), fields.size());
            return {};
        }
        if (auto r = flush(); !r) return r;
        if (auto r = file.write_at(at, fields.data(), fields.size()); !r) {
            broken = r.error();
            return r;
        }
        return {};
    }

    Result<void> finish() {
        if (finished) return {};
        if (broken) return std::unexpected(*broken);
        if (auto r = complete(); !r) {
            if (broken) return r;
        }
        const std::uint64_t cd_start = offset;
        for (const Entry& e : entries) {
            // A field of all ones says "in the ZIP64 extra field": sizes of exactly
            // the limit go there too.
            const bool big_u = e.uncompressed >= max;
            const bool big_c = e.compressed >= max;
            const bool big_offset = e.offset >= max;
            std::string extra;
            if (big_u) put64(extra, e.uncompressed);
            if (big_c) put64(extra, e.compressed);
            if (big_offset) put64(extra, e.offset);
            std::string c;
            put32(c, kCentralSig);
            put16(c, kMadeByUnix);
            put16(c, extra.empty() ? 20 : 45);
            put16(c, kUtf8Flag);
            put16(c, e.method);
            put16(c, time.time);
            put16(c, time.date);
            put32(c, e.crc);
            put32(c, field32(e.compressed));
            put32(c, field32(e.uncompressed));
            put16(c, static_cast<std::uint16_t>(e.name.size()));
            put16(c, static_cast<std::uint16_t>(extra.empty() ? 0 : 4 + extra.size()));
            put16(c, 0);  // comment
            put16(c, 0);  // disk
            put16(c, 0);  // internal attributes
            put32(c, e.external);
            put32(c, field32(e.offset));
            c += e.name;
            if (!extra.empty()) {
                put16(c, 0x0001);
                put16(c, static_cast<std::uint16_t>(extra.size()));
                c += extra;
            }
            if (auto r = emit(c.data(), c.size()); !r) return r;
        }
        const std::uint64_t cd_size = offset - cd_start;
        const std::uint64_t count = entries.size();
        const bool zip64 = count >= 0xffff || cd_start >= max || cd_size >= max;
        std::string t;
        if (zip64) {
            const std::uint64_t end64_at = offset;
            put32(t, kEnd64Sig);
            put64(t, 44);
            put16(t, kMadeByUnix);
            put16(t, 45);
            put32(t, 0);
            put32(t, 0);
            put64(t, count);
            put64(t, count);
            put64(t, cd_size);
            put64(t, cd_start);
            put32(t, kEnd64LocatorSig);
            put32(t, 0);
            put64(t, end64_at);
            put32(t, 1);
        }
        put32(t, kEndSig);
        put16(t, 0);
        put16(t, 0);
        put16(t, count >= 0xffff ? 0xffff : static_cast<std::uint16_t>(count));
        put16(t, count >= 0xffff ? 0xffff : static_cast<std::uint16_t>(count));
        put32(t, field32(cd_size));
        put32(t, field32(cd_start));
        put16(t, 0);
        if (auto r = emit(t.data(), t.size()); !r) return r;
        if (auto r = flush(); !r) return r;
        finished = true;
        return {};
    }
};

ZipWriter::ZipWriter(platform::PendingFile file, DosDateTime time, int level, ZipLimits limits)
    : s_(std::make_unique<State>()) {
    s_->file = std::move(file);
    s_->time = time;
    s_->level = level;
    s_->max = std::min<std::uint64_t>(limits.field_max, 0xffffffffull);
    s_->out.reserve(kOutBuffer + 64 * 1024);
}
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter& ZipWriter::operator=(ZipWriter&&) noexcept = default;
ZipWriter::~ZipWriter() {
    if (s_ && !s_->finished) (void)s_->finish();  // a writer dropped unfinished has no one to tell
}

Result<void> ZipWriter::start_folder(std::string_view name) {
    std::string n(name);
    if (n.empty() || (n.back() != '/' && n.back() != '\\')) n.push_back('/');
    return s_->begin(std::move(n), true);
}

Result<void> ZipWriter::start_file(std::string_view name) { return s_->begin(std::string(name), false); }

Result<void> ZipWriter::write(const void* data, std::size_t size) { return s_->write(data, size); }

Result<void> ZipWriter::start_deflated_file(std::string_view name) { return s_->begin(std::string(name), false, true); }

Result<void> ZipWriter::write_deflated(const void* data, std::size_t size, std::uint64_t plain_size, std::uint32_t crc,
                                       bool ends_stream) {
    return s_->write_deflated(data, size, plain_size, crc, ends_stream);
}

Result<void> ZipWriter::end_entry() {
    if (auto r = s_->usable(); !r) return r;
    return s_->complete();
}

Result<void> ZipWriter::finish() { return s_->finish(); }

platform::PendingFile& ZipWriter::file() { return s_->file; }

std::size_t ZipWriter::entry_count() const { return s_->entries.size(); }

}  // namespace tf
