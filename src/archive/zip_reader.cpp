/*
 * Reads zip archives through positional file reads. Opening finds the end record at the tail of
 * the file, loads the whole central directory into memory, turns each record into a member and
 * refuses archives whose members overlap. Member data is untouched until a member is opened: its
 * local header is then checked against the directory, a decoder is chosen by method, and a reader
 * is handed out that shares ownership of the file. Reads pull compressed pieces through that
 * decoder and count and checksum the output. Size and CRC-32 are judged when the end is reached,
 * so a caller has to read until it gets 0.
 */
#include "archive/zip_reader.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "archive/archive_names.h"
#include "archive/compression_loaders.h"
#include "archive/entry_paths.h"
#include "archive/write_room.h"
#include "archive/zip_format.h"
#include "util/lang.h"
#include "util/utf8.h"

namespace tf {
namespace {

using namespace zip_format;
// Sizes of the fixed part of each record; the names, extra fields and comments that follow have
// lengths stored inside that part, so every record is checked twice: once for its fixed part, once
// for the rest.
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
// Size of the buffer of compressed input each decoding reader keeps.
constexpr std::size_t kInputPiece = 64 * 1024;

// The integers are put together byte by byte, lowest first, so neither the machine's byte order
// nor the alignment of p matters: the bytes 50 4b 05 06 give 0x06054b50. The caller checks that
// enough bytes are there.
std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t u64(const unsigned char* p) { return u32(p) | (static_cast<std::uint64_t>(u32(p + 4)) << 32); }

Error fail(std::string_view fr, std::string_view en) { return Error{std::string(tr(fr, en)), std::nullopt}; }

// For a file where no end record is found at all; once one is found, inconsistencies are reported
// as a damaged directory instead.
Error not_zip() {
    return fail("ce n'est pas une archive zip (fin du repertoire central introuvable)",
                "not a zip archive (no end of central directory record)");
}
Error damaged_directory() {
    return fail("archive zip endommagee (repertoire central illisible)",
                "damaged zip archive (unreadable central directory)");
}

Error member_error(std::string_view fr, std::string_view en, const std::string& name) {
    return Error{fmt::format("{} \"{}\"", tr(fr, en), name), std::nullopt};
}

// Covers more than bad compressed data: a failed read of the file, a wrong final size and any read
// after a failure give this error too.
Error damaged_data(const std::string& name) {
    return member_error("donnees endommagees dans le membre", "damaged data in member", name);
}

// Indexed by the byte minus 0x80, since the lower half of the code page is taken as ASCII: the
// byte 0x82 is entry 2, U+00E9.
constexpr std::uint16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Hosts of "version made by" whose tools store names in the OEM code page: MS-DOS/FAT,
// NTFS, VFAT.
bool oem_host(std::uint16_t version_made_by) {
    // The host is the high byte, the low one being a version number: 0x0314 is host 3, whose names
    // may be unflagged UTF-8, while 0x0014 is host 0 and goes to CP437.
    const unsigned host = version_made_by >> 8;
    return host == 0 || host == 11 || host == 14;
}

// The member's name: UTF-8 when the flag says so and the bytes are UTF-8, the Unicode
// path field when its CRC-32 matches the stored bytes; else the bytes as UTF-8 when they
// are valid UTF-8 and the archive was made on a host that does not use the OEM code page
// (tools on such hosts store UTF-8 names without the flag); else CP437. A flagged name
// that is not UTF-8 is read as if the flag were off.
std::string member_name(std::string_view raw, std::uint16_t flags, std::uint16_t version_made_by,
                        std::string_view extra) {
    if ((flags & 0x0800u) != 0 && is_valid_utf8(raw)) return std::string(raw);
    const auto* p = reinterpret_cast<const unsigned char*>(extra.data());
    std::size_t left = extra.size();
    // Walks the extra fields, each an id and a size of 2 bytes followed by the data. A size
    // running past the end only stops the search here, and the name is then decided by the
    // fallbacks below.
    while (left >= 4) {
        const std::uint16_t id = u16(p);
        const std::uint16_t size = u16(p + 2);
        if (size > left - 4) break;
        // The data of this field is a version byte, the CRC-32 of the stored name, then the UTF-8
        // name. With the 4 bytes of id and size in front, the CRC is at p + 5 and the name at p +
        // 9; a size of 15 means a name of 10 bytes.
        if (id == 0x7075 && size >= 5 && p[4] == 1) {
            const std::uint32_t want = u32(p + 5);
            const auto got = static_cast<std::uint32_t>(
                ::crc32(0, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uInt>(raw.size())));
            std::string_view utf8(reinterpret_cast<const char*>(p + 9), size - 5u);
            // A CRC that differs means the field was made for another stored name, so it must not
            // replace this one.
            if (want == got && is_valid_utf8(utf8)) return std::string(utf8);
        }
        p += 4 + size;
        left -= 4 + size;
    }
    if (!oem_host(version_made_by) && is_valid_utf8(raw)) return std::string(raw);
    return cp437_to_utf8(raw);
}

// A folder member as tools on MS-DOS store it: made on MS-DOS (host 0), the directory
// attribute (0x10) in the low byte of the external attributes, no data, and a name
// without the trailing '/' that marks folders everywhere else. It is read as a folder,
// as other readers do; a member holding data stays a file.
bool dos_folder_without_slash(const ZipMember& m) {
    return (m.version_made_by >> 8) == 0 && (m.external_attributes & 0x10u) != 0 && m.uncompressed_size == 0 &&
           !m.name.empty() && !stored_name_is_dir(m.name);
}

// Applies the ZIP64 extended-information field to the fields stored as all ones.
bool apply_zip64_extra(ZipMember& m, bool usize64, bool csize64, bool offset64, std::string_view extra) {
    // Returns false when the extra data is malformed or lacks a value the record needs, and open
    // then refuses the whole archive. The flags tell which 32-bit fields were all ones; the caller
    // works them out before this changes the member.
    const auto* p = reinterpret_cast<const unsigned char*>(extra.data());
    std::size_t left = extra.size();
    while (left >= 4) {
        const std::uint16_t id = u16(p);
        const std::uint16_t size = u16(p + 2);
        if (size > left - 4) return false;
        if (id == 0x0001) {
            const unsigned char* q = p + 4;
            std::size_t have = size;
            // Takes the next 8-byte value, or fails when the field is too short. Only values whose
            // 32-bit field is all ones are present, so nothing may be skipped or taken for the
            // others: when just the offset is all ones, the first 8 bytes are the offset. The
            // calls below must keep the order size, compressed size, offset.
            auto take = [&](std::uint64_t& out) {
                if (have < 8) return false;
                out = u64(q);
                q += 8;
                have -= 8;
                return true;
            };
            if (usize64 && !take(m.uncompressed_size)) return false;
            if (csize64 && !take(m.compressed_size)) return false;
            if (offset64 && !take(m.local_header_offset)) return false;
            return true;
        }
        p += 4 + size;
        left -= 4 + size;
    }
    // Without the field, the member is sound only if none of its values was waiting for it.
    return !(usize64 || csize64 || offset64);
}

// What the end record says of the central directory, widened to 64 bits so that plain and ZIP64
// archives are handled alike afterwards.
struct EndRecord {
    std::uint64_t entries = 0;
    std::uint64_t cd_size = 0;
    std::uint64_t cd_offset = 0;
    std::uint64_t end_offset = 0;  // where the end record (or the ZIP64 end record) starts
};

Result<EndRecord> read_end_record(const platform::PositionalFile& f) {
    const std::uint64_t size = f.size();
    if (size < kEndSize) return std::unexpected(not_zip());
    // The end record is followed by a comment of at most 65535 bytes, so it can start no earlier
    // than 65557 bytes before the end of the file; smaller files are read whole.
    const std::uint64_t window = std::min<std::uint64_t>(size, kEndSize + 0xffff);
    std::vector<unsigned char> tail(static_cast<std::size_t>(window));
    if (auto r = f.read_exact_at(size - window, tail.data(), tail.size()); !r) return std::unexpected(r.error());
    std::optional<std::size_t> at;
    // Searches backwards, so the record nearest the end wins. The decrement in the condition makes
    // the first index tried tail.size() - 22, the last place a full record fits; a file of exactly
    // 22 bytes tries only index 0.
    for (std::size_t i = tail.size() - kEndSize + 1; i-- > 0;) {
        if (u32(&tail[i]) != kEndSig) continue;
        // The signature may also occur by chance, for instance inside the comment; a candidate
        // whose own comment would run past the end of the file is passed over. Bytes left after
        // the comment are accepted.
        if (i + kEndSize + u16(&tail[i + 20]) <= tail.size()) {
            at = i;
            break;
        }
    }
    if (!at) return std::unexpected(not_zip());
    const unsigned char* e = &tail[*at];
    EndRecord out;
    const std::uint16_t disk = u16(e + 4);
    const std::uint16_t cd_disk = u16(e + 6);
    out.entries = u16(e + 10);
    out.cd_size = u32(e + 12);
    out.cd_offset = u32(e + 16);
    out.end_offset = size - window + *at;
    // All ones means that the real value is in the ZIP64 record. If no locator turns up below, the
    // value is unknown and the directory cannot be read.
    const bool wants64 = out.entries == 0xffff || out.cd_size == 0xffffffffu || out.cd_offset == 0xffffffffu;
    // The ZIP64 locator, when there is one, stands right before the end record.
    if (out.end_offset >= 20) {
        unsigned char loc[20];
        if (auto r = f.read_exact_at(out.end_offset - 20, loc, sizeof loc); !r) return std::unexpected(r.error());
        if (u32(loc) == kEnd64LocatorSig) {
            const std::uint64_t at64 = u64(loc + 8);
            unsigned char rec[56];
            // The position comes from the file, so it is compared with the size before the
            // subtraction, which would otherwise wrap around.
            if (at64 > size || size - at64 < sizeof rec) return std::unexpected(damaged_directory());
            if (auto r = f.read_exact_at(at64, rec, sizeof rec); !r) return std::unexpected(r.error());
            if (u32(rec) != kEnd64Sig) return std::unexpected(damaged_directory());
            if (u32(rec + 16) != 0 || u32(rec + 20) != 0)
                return std::unexpected(fail("les archives zip en plusieurs parties ne sont pas prises en charge",
                                            "split zip archives are not supported"));
            // The ZIP64 values replace all three, even those that fitted in the plain record. The
            // end offset moves too, because the directory is expected to stop where the ZIP64
            // record starts, not at the plain one.
            out.entries = u64(rec + 32);
            out.cd_size = u64(rec + 40);
            out.cd_offset = u64(rec + 48);
            out.end_offset = at64;
            return out;
        }
    }
    if (wants64) return std::unexpected(damaged_directory());
    if (disk != 0 || cd_disk != 0)
        return std::unexpected(fail("les archives zip en plusieurs parties ne sont pas prises en charge",
                                    "split zip archives are not supported"));
    return out;
}

// Every member takes its own bytes of the file: at least its local header and its
// compressed data, before the next member's header. Members whose data overlap (several
// entries of one stream, or one member's data holding the next one's header) would expand
// to far more than the archive holds: such an archive is refused, naming two of them.
Result<void> check_members_apart(const std::vector<ZipMember>& members) {
    // Sorts indexes rather than the members, which must stay in directory order: callers address
    // them by index. The sort is stable, so two members at the same offset are named in directory
    // order.
    std::vector<std::size_t> order(members.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return members[a].local_header_offset < members[b].local_header_offset;
    });
    // Checking neighbours is enough: when each member ends before the next one starts, no two can
    // overlap. The sort keeps the differences from going below zero. With a header at 0 and 100
    // compressed bytes, the next header must be at 130 or later; two entries at one offset differ
    // by 0 and are refused.
    for (std::size_t k = 1; k < order.size(); ++k) {
        const ZipMember& before = members[order[k - 1]];
        const ZipMember& next = members[order[k]];
        const std::uint64_t start = before.local_header_offset;
        const bool overlap = next.local_header_offset - start < kLocalSize ||
                             next.local_header_offset - start - kLocalSize < before.compressed_size;
        if (overlap)
            return std::unexpected(
                Error{ui_is_english()
                          ? fmt::format("zip archive refused: the data of members \"{}\" and \"{}\" overlap",
                                        before.name, next.name)
                          : fmt::format("archive zip refusee : les donnees des membres \"{}\" et \"{}\" se chevauchent",
                                        before.name, next.name),
                      std::nullopt});
    }
    return {};
}

}  // namespace

std::string cp437_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) out.push_back(c);
        else append_utf8(out, kCp437High[b - 0x80]);
    }
    return out;
}

// Must agree with the switch in ZipArchive::open_member: stored, deflate, bzip2, LZMA, xz (95) and
// zstd (93). A method added only here would pass check_member and then be reported there as
// damaged data.
bool zip_method_supported(std::uint16_t method) {
    return method == 0 || method == 8 || method == 12 || method == 14 || method == 93 || method == 95;
}

// Takes over the file and reads the directory, but no member's data or local header; those are
// checked when a member is opened.
Result<ZipArchive> ZipArchive::open(platform::PositionalFile file) {
    auto end = read_end_record(file);
    if (!end) return std::unexpected(end.error());
    // The directory must lie before the end record; data prepended to the archive shifts
    // every offset by the same amount, seen as a gap between the directory and the end.
    if (end->cd_size > end->end_offset) return std::unexpected(damaged_directory());
    // For example, with a directory of 278 bytes recorded at 700 and an end record found at 1178
    // instead of 978, the shift is 1178 - 278 - 700 = 200, and it is added to every member's
    // offset too.
    std::uint64_t shift = 0;
    if (end->cd_offset + end->cd_size != end->end_offset) {
        if (end->cd_offset > end->end_offset - end->cd_size) return std::unexpected(damaged_directory());
        shift = end->end_offset - end->cd_size - end->cd_offset;
        // A gap can also come from bytes between the directory and the end record. If a central
        // record already stands at the recorded offset, that offset is right as it is and nothing
        // is shifted.
        unsigned char sig[4];
        if (end->entries > 0 && end->cd_size >= 4 && file.read_exact_at(end->cd_offset, sig, 4).has_value() &&
            u32(sig) == kCentralSig)
            shift = 0;
    }
    // A member needs at least one record of 46 bytes.
    if (end->entries > end->cd_size / kCentralSize) return std::unexpected(damaged_directory());
    // The size was checked to fit before the end record, so this allocation cannot exceed the size
    // of the file, whatever the record claims.
    std::vector<unsigned char> cd(static_cast<std::size_t>(end->cd_size));
    if (!cd.empty()) {
        if (auto r = file.read_exact_at(end->cd_offset + shift, cd.data(), cd.size()); !r)
            return std::unexpected(damaged_directory());
    }
    ZipArchive z;
    // The entry count was checked against the size of the directory, which bounds this reservation
    // as well.
    z.members_.reserve(static_cast<std::size_t>(end->entries));
    std::size_t pos = 0;
    for (std::uint64_t i = 0; i < end->entries; ++i) {
        // pos never passes cd.size(), because each record is checked with its variable part before
        // pos moves on; the subtraction therefore cannot wrap.
        if (cd.size() - pos < kCentralSize) return std::unexpected(damaged_directory());
        const unsigned char* r = &cd[pos];
        if (u32(r) != kCentralSig) return std::unexpected(damaged_directory());
        ZipMember m;
        m.version_made_by = u16(r + 4);
        m.flags = u16(r + 8);
        m.method = u16(r + 10);
        m.dos.time = u16(r + 12);
        m.dos.date = u16(r + 14);
        m.crc32 = u32(r + 16);
        m.compressed_size = u32(r + 20);
        m.uncompressed_size = u32(r + 24);
        const std::size_t name_len = u16(r + 28);
        const std::size_t extra_len = u16(r + 30);
        const std::size_t comment_len = u16(r + 32);
        m.external_attributes = u32(r + 38);
        m.local_header_offset = u32(r + 42);
        if (cd.size() - pos - kCentralSize < name_len + extra_len + comment_len)
            return std::unexpected(damaged_directory());
        const std::string_view raw(reinterpret_cast<const char*>(r + kCentralSize), name_len);
        const std::string_view extra(reinterpret_cast<const char*>(r + kCentralSize + name_len), extra_len);
        // The all-ones tests are made on the raw 32-bit values, so this has to come before the
        // shift is added to the offset.
        if (!apply_zip64_extra(m, m.uncompressed_size == 0xffffffffu, m.compressed_size == 0xffffffffu,
                               m.local_header_offset == 0xffffffffu, extra))
            return std::unexpected(damaged_directory());
        m.local_header_offset += shift;
        m.name = member_name(raw, m.flags, m.version_made_by, extra);
        // Comes after the ZIP64 sizes and the name are settled, since the test looks at both. The
        // slash becomes part of the member's name, so find sees it as well.
        if (dos_folder_without_slash(m)) m.name.push_back('/');
        z.members_.push_back(std::move(m));
        pos += kCentralSize + name_len + extra_len + comment_len;
    }
    // Needs the final offsets and sizes, hence after the whole directory has been read.
    if (auto apart = check_members_apart(z.members_); !apart) return std::unexpected(apart.error());
    // The file is moved only now, after its last use through the local variable. It is shared so
    // that a member reader can keep it open after the archive object is gone.
    z.file_ = std::make_shared<const platform::PositionalFile>(std::move(file));
    return z;
}

// Exact stored names are tried over all members before any index name, so an exact match later in
// the directory beats an index match earlier in it. Among equal names the first in the directory
// wins.
std::optional<std::size_t> ZipArchive::find(std::string_view name) const {
    for (std::size_t i = 0; i < members_.size(); ++i)
        if (members_[i].name == name) return i;
    for (std::size_t i = 0; i < members_.size(); ++i)
        if (zip_index_name(members_[i].name) == name) return i;
    return std::nullopt;
}

// Returns the offset of the member's first compressed byte, after checking that the member can be
// read. An index out of range throws from at().
Result<std::uint64_t> ZipArchive::check_member(std::size_t i) const {
    const ZipMember& m = members_.at(i);
    if (m.encrypted()) return std::unexpected(member_error("membre chiffre", "encrypted member", m.name));
    if (!zip_method_supported(m.method))
        return std::unexpected(
            Error{fmt::format("{} {} : \"{}\"",
                              tr("methode de compression non prise en charge", "unsupported compression method"),
                              m.method, m.name),
                  std::nullopt});
    const std::uint64_t size = file_->size();
    unsigned char h[kLocalSize];
    if (m.local_header_offset > size || size - m.local_header_offset < kLocalSize ||
        !file_->read_exact_at(m.local_header_offset, h, sizeof h) || u32(h) != kLocalSig)
        return std::unexpected(
            member_error("en-tete local endommage pour le membre", "damaged local header of member", m.name));
    // Encryption and method are checked again in the local header, which is a separate copy of
    // these fields: data is not decoded by a method the two disagree on.
    if ((u16(h + 6) & 1u) != 0) return std::unexpected(member_error("membre chiffre", "encrypted member", m.name));
    if (u16(h + 8) != m.method)
        return std::unexpected(
            member_error("en-tete local endommage pour le membre", "damaged local header of member", m.name));
    // The lengths of the name and extra field are taken from the local header, as they may differ
    // from those in the directory. A header at 100 with a name of 5 bytes and an extra field of 28
    // puts the data at 163.
    const std::uint64_t data = m.local_header_offset + kLocalSize + u16(h + 26) + u16(h + 28);
    if (data > size || size - data < m.compressed_size)
        return std::unexpected(member_error("membre tronque", "truncated member", m.name));
    return data;
}

// ---------------------------------------------------------------------------------------
// Decompression.

namespace {

// The outcome of one decoder call. Output can come along with the end of the stream, so the caller
// has to use the produced bytes before acting on end.
struct Step {
    std::size_t consumed = 0;
    std::size_t produced = 0;
    bool end = false;
    bool error = false;
};

// Common face of the decompressors. Each run makes one library call on the buffers given and may
// use only part of the input or output; the object keeps the stream's state between calls. A call
// that makes no progress is not an error in itself: ZipMemberReader::State::read decides when to
// give up.
class Decoder {
public:
    virtual ~Decoder() = default;
    virtual Step run(const unsigned char* in, std::size_t in_len, unsigned char* out, std::size_t out_len) = 0;
};

class InflateDecoder final : public Decoder {
public:
    // Negative window bits select raw deflate, without the zlib header and checksum, which is how
    // zip stores it.
    InflateDecoder() { ok_ = ::inflateInit2(&z_, -MAX_WBITS) == Z_OK; }
    ~InflateDecoder() override {
        if (ok_) ::inflateEnd(&z_);
    }
    bool ok() const { return ok_; }
    Step run(const unsigned char* in, std::size_t in_len, unsigned char* out, std::size_t out_len) override {
        z_.next_in = const_cast<Bytef*>(in);
        // zlib counts in uInt, narrower than size_t on 64-bit systems. Larger buffers are cut to
        // what fits, and the amounts used are computed from the cut values.
        z_.avail_in = static_cast<uInt>(std::min<std::size_t>(in_len, std::numeric_limits<uInt>::max()));
        z_.next_out = out;
        z_.avail_out = static_cast<uInt>(std::min<std::size_t>(out_len, std::numeric_limits<uInt>::max()));
        const uInt before_in = z_.avail_in, before_out = z_.avail_out;
        const int r = ::inflate(&z_, Z_NO_FLUSH);
        Step s{before_in - z_.avail_in, before_out - z_.avail_out, r == Z_STREAM_END, false};
        // Z_BUF_ERROR only says that no progress was possible with these buffers; the stream can
        // go on with more input or room.
        s.error = !(r == Z_OK || r == Z_STREAM_END || r == Z_BUF_ERROR);
        return s;
    }

private:
    z_stream z_{};
    bool ok_ = false;
};

class Bzip2Decoder final : public Decoder {
public:
    Bzip2Decoder() { ok_ = ::BZ2_bzDecompressInit(&b_, 0, 0) == BZ_OK; }
    ~Bzip2Decoder() override {
        if (ok_) ::BZ2_bzDecompressEnd(&b_);
    }
    bool ok() const { return ok_; }
    Step run(const unsigned char* in, std::size_t in_len, unsigned char* out, std::size_t out_len) override {
        b_.next_in = const_cast<char*>(reinterpret_cast<const char*>(in));
        b_.avail_in = static_cast<unsigned>(std::min<std::size_t>(in_len, std::numeric_limits<unsigned>::max()));
        b_.next_out = reinterpret_cast<char*>(out);
        b_.avail_out = static_cast<unsigned>(std::min<std::size_t>(out_len, std::numeric_limits<unsigned>::max()));
        const unsigned before_in = b_.avail_in, before_out = b_.avail_out;
        const int r = ::BZ2_bzDecompress(&b_);
        Step s{before_in - b_.avail_in, before_out - b_.avail_out, r == BZ_STREAM_END, false};
        // Unlike zlib, bzip2 answers BZ_OK when it lacks input, so a truncated stream shows up
        // only as a step without progress.
        s.error = !(r == BZ_OK || r == BZ_STREAM_END);
        return s;
    }

private:
    bz_stream b_{};
    bool ok_ = false;
};

// xz streams (method 95) and LZMA data behind a made-up .lzma header (method 14).
class XzDecoder final : public Decoder {
public:
    explicit XzDecoder(bool alone) {
        // Caps the decoder's memory at 512 MiB; a stream that asks for more makes lzma_code fail,
        // and run reports an error.
        constexpr std::uint64_t kMemLimit = 512ull << 20;
        ok_ = (alone ? ::lzma_alone_decoder(&s_, kMemLimit) : ::lzma_stream_decoder(&s_, kMemLimit, 0)) == LZMA_OK;
    }
    ~XzDecoder() override { ::lzma_end(&s_); }
    bool ok() const { return ok_; }
    Step run(const unsigned char* in, std::size_t in_len, unsigned char* out, std::size_t out_len) override {
        s_.next_in = in;
        s_.avail_in = in_len;
        s_.next_out = out;
        s_.avail_out = out_len;
        // The input is empty only once the member's compressed bytes are used up, as refill runs
        // before each call. LZMA_FINISH then tells the library that no more will come.
        const lzma_ret r = ::lzma_code(&s_, in_len == 0 ? LZMA_FINISH : LZMA_RUN);
        Step s{in_len - s_.avail_in, out_len - s_.avail_out, r == LZMA_STREAM_END, false};
        s.error = !(r == LZMA_OK || r == LZMA_STREAM_END || r == LZMA_BUF_ERROR);
        return s;
    }

private:
    lzma_stream s_ = LZMA_STREAM_INIT;
    bool ok_ = false;
};

class ZstdDecoder final : public Decoder {
public:
    ZstdDecoder() : d_(::ZSTD_createDStream()) {}
    ~ZstdDecoder() override { ::ZSTD_freeDStream(d_); }
    bool ok() const { return d_ != nullptr; }
    Step run(const unsigned char* in, std::size_t in_len, unsigned char* out, std::size_t out_len) override {
        ZSTD_inBuffer i{in, in_len, 0};
        ZSTD_outBuffer o{out, out_len, 0};
        const std::size_t r = ::ZSTD_decompressStream(d_, &o, &i);
        Step s{i.pos, o.pos, false, ::ZSTD_isError(r) != 0};
        // Zero means that a frame is fully decoded and flushed; another value that is not an error
        // is a hint that more calls are needed.
        s.end = !s.error && r == 0;
        return s;
    }

private:
    ZSTD_DStream* d_;
};

}  // namespace

// Everything a reader needs after open_member, independent of the archive object. Compressed bytes
// go from the file to the input buffer to the decoder; a stored member skips both and is read
// straight into the caller's buffer.
struct ZipMemberReader::State {
    std::shared_ptr<const platform::PositionalFile> file;
    std::string name;
    std::uint16_t method = 0;
    std::uint64_t offset = 0;  // next compressed byte to read from the file
    // Bytes not yet read from the file; those waiting in the input buffer are no longer counted.
    std::uint64_t compressed_left = 0;
    std::uint64_t expected_size = 0;
    std::uint32_t expected_crc = 0;
    std::uint64_t produced = 0;
    // Running value over the bytes handed out, starting from 0 as crc32 expects.
    std::uint32_t crc = 0;
    std::unique_ptr<Decoder> decoder;  // none for a stored member
    std::vector<unsigned char> in;
    // The bytes from in_pos up to in_len are read but not yet decoded; the buffer is refilled only
    // when the two meet.
    std::size_t in_pos = 0;
    std::size_t in_len = 0;
    // The decoder has reached its end, but size and CRC are not checked yet; done is set only
    // after both match.
    bool stream_end = false;
    bool done = false;
    // Once set, it stays: the decoder's state can no longer be relied on, so later reads fail as
    // well.
    bool failed = false;

    // Does nothing while input is waiting or when the file part is used up; in the latter case the
    // decoder runs on empty input, so it can still give out what it holds. A member of 150000
    // compressed bytes arrives in pieces of 65536, 65536 and 18928.
    Result<void> refill() {
        if (in_pos < in_len || compressed_left == 0) return {};
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(compressed_left, in.size()));
        auto r = file->read_exact_at(offset, in.data(), want);
        if (!r) return std::unexpected(damaged_data(name));
        offset += want;
        compressed_left -= want;
        in_pos = 0;
        in_len = want;
        return {};
    }

    // Final check, reached when the data has ended. Success returns 0, the mark of the end for the
    // caller. A wrong checksum gets its own message only if the size is right.
    Result<std::size_t> finish() {
        if (produced != expected_size || crc != expected_crc) {
            failed = true;
            if (produced == expected_size)
                return std::unexpected(
                    member_error("CRC-32 incorrect pour le membre", "CRC-32 mismatch in member", name));
            return std::unexpected(damaged_data(name));
        }
        done = true;
        return 0;
    }

    // Gives up to n bytes, and 0 only for n of 0 or after the final check has passed. It may
    // return fewer than asked before the end.
    Result<std::size_t> read(unsigned char* out, std::size_t n) {
        if (failed) return std::unexpected(damaged_data(name));
        if (done || n == 0) return 0;
        // Never more than the member declares: a member that decodes to more is damaged.
        const std::uint64_t room = expected_size - produced;
        if (room == 0 && (stream_end || !decoder)) return finish();
        // With all declared bytes produced but the stream not ended, one more byte is asked for.
        // The decoder then either ends without output, which leads to the final check, or yields a
        // byte too many, which is caught below. A cap of 0 could not tell the two apart.
        const std::size_t cap = static_cast<std::size_t>(std::min<std::uint64_t>(n, room == 0 ? 1 : room));
        std::size_t got = 0;
        if (!decoder) {
            if (compressed_left == 0) return finish();
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(cap, compressed_left));
            if (!file->read_exact_at(offset, out, want)) {
                failed = true;
                return std::unexpected(damaged_data(name));
            }
            offset += want;
            compressed_left -= want;
            got = want;
        } else {
            // Repeats until there is output, because a decoder may take in headers or a whole
            // piece of input before producing anything; returning 0 then would look like the end.
            for (int idle = 0; got == 0;) {
                // Also catches a stream that ended short of the declared size: finish sees the
                // difference and reports damage.
                if (stream_end) return finish();
                if (auto r = refill(); !r) {
                    failed = true;
                    return std::unexpected(r.error());
                }
                const Step s = decoder->run(in.data() + in_pos, in_len - in_pos, out, cap);
                if (s.error) {
                    failed = true;
                    return std::unexpected(damaged_data(name));
                }
                in_pos += s.consumed;
                got = s.produced;
                stream_end = s.end;
                // Without input left, a call that does nothing means a truncated stream and fails
                // at once. With input left, two such calls are tolerated and the third fails, so
                // the loop cannot run forever.
                if (got == 0 && s.consumed == 0 && !s.end) {
                    // No progress: the input ran out before the stream ended.
                    if ((in_pos == in_len && compressed_left == 0) || ++idle > 2) {
                        failed = true;
                        return std::unexpected(damaged_data(name));
                    }
                }
            }
        }
        // Possible only when room is 0, since otherwise the cap never exceeds it.
        if (got > room) {
            failed = true;
            return std::unexpected(member_larger_than_declared(name));
        }
        produced += got;
        crc = static_cast<std::uint32_t>(::crc32(crc, out, static_cast<uInt>(got)));
        return got;
    }
};

// Defaulted here, after State is defined, because destroying the state needs its complete type.
ZipMemberReader::ZipMemberReader() = default;
ZipMemberReader::ZipMemberReader(ZipMemberReader&&) noexcept = default;
ZipMemberReader& ZipMemberReader::operator=(ZipMemberReader&&) noexcept = default;
ZipMemberReader::~ZipMemberReader() = default;

Result<std::size_t> ZipMemberReader::read(void* buf, std::size_t n) {
    // A reader that holds no state behaves like an empty member.
    if (!s_) return 0;
    return s_->read(static_cast<unsigned char*>(buf), n);
}

// Builds the reader for member i. Some data may be read here already, but decoding and the checks
// on its result happen in the reader's read calls.
Result<ZipMemberReader> ZipArchive::open_member(std::size_t i) const {
    auto data = check_member(i);
    if (!data) return std::unexpected(data.error());
    const ZipMember& m = members_[i];
    auto s = std::make_unique<ZipMemberReader::State>();
    s->file = file_;
    s->name = m.name;
    s->method = m.method;
    s->offset = *data;
    s->compressed_left = m.compressed_size;
    s->expected_size = m.uncompressed_size;
    s->expected_crc = m.crc32;
    auto no_memory = [&] {
        return member_error("memoire insuffisante pour le membre", "out of memory for member", m.name);
    };
    switch (m.method) {
        case 0:
            // Stored bytes are handed out unchanged, so the two sizes have to be equal.
            if (m.compressed_size != m.uncompressed_size) return std::unexpected(damaged_data(m.name));
            break;
        case 8: {
            auto d = std::make_unique<InflateDecoder>();
            if (!d->ok()) return std::unexpected(no_memory());
            s->decoder = std::move(d);
            break;
        }
        case 12: {
            // The library's load status is asked for before the decoder is made, since its
            // constructor already calls into the library. The xz, zstd and LZMA cases keep the
            // same order.
            if (auto loaded = bzip2_library().status(); !loaded) return std::unexpected(std::move(loaded.error()));
            auto d = std::make_unique<Bzip2Decoder>();
            if (!d->ok()) return std::unexpected(no_memory());
            s->decoder = std::move(d);
            break;
        }
        case 95: {
            if (auto loaded = lzma_library().status(); !loaded) return std::unexpected(std::move(loaded.error()));
            auto d = std::make_unique<XzDecoder>(false);
            if (!d->ok()) return std::unexpected(no_memory());
            s->decoder = std::move(d);
            break;
        }
        case 93: {
            if (auto loaded = zstd_library().status(); !loaded) return std::unexpected(std::move(loaded.error()));
            auto d = std::make_unique<ZstdDecoder>();
            if (!d->ok()) return std::unexpected(no_memory());
            s->decoder = std::move(d);
            break;
        }
        case 14: {
            // Version (2 bytes), size of the properties (2), the properties (5): turned into the
            // 13-byte header of a .lzma stream, with the size unknown when an end marker follows.
            unsigned char head[9];
            if (m.compressed_size < sizeof head || !file_->read_exact_at(*data, head, sizeof head) ||
                u16(head + 2) != 5)
                return std::unexpected(damaged_data(m.name));
            if (auto loaded = lzma_library().status(); !loaded) return std::unexpected(std::move(loaded.error()));
            auto d = std::make_unique<XzDecoder>(true);
            if (!d->ok()) return std::unexpected(no_memory());
            s->decoder = std::move(d);
            s->in.resize(kInputPiece);
            std::memcpy(s->in.data(), head + 4, 5);
            // The header wants the size as 8 bytes, lowest first, with all ones for unknown: a
            // size of 300 is written as 2c 01 and six zero bytes.
            const std::uint64_t size = (m.flags & 0x0002u) != 0 ? ~0ull : m.uncompressed_size;
            for (int b = 0; b < 8; ++b) s->in[5 + b] = static_cast<unsigned char>(size >> (8 * b));
            // The made-up header is the first input the decoder gets. The 9 bytes it replaces are
            // skipped in the file and taken off the count, so the first refill continues with the
            // LZMA data itself.
            s->in_len = 13;
            s->offset += sizeof head;
            s->compressed_left -= sizeof head;
            break;
        }
        default: return std::unexpected(damaged_data(m.name));
    }
    // Method 14 has already sized and filled its buffer, and a stored member needs none.
    if (s->decoder && s->in.empty()) s->in.resize(kInputPiece);
    ZipMemberReader r;
    r.s_ = std::move(s);
    return r;
}

}  // namespace tf
