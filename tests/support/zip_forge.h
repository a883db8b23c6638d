#pragma once
// Zip archives put together byte by byte, for what no writer makes: central records that
// point at one local header, sizes that lie, a UTF-8 flag over bytes that are not UTF-8.
// Header-only; the bytes are written with test::write_file.
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tf::test {

// A local record: its header and its data as stored.
struct ForgedLocal {
    std::string name;
    std::string data;  // the stored bytes (raw deflate for method 8)
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::uint32_t crc = 0;
    std::uint32_t uncompressed_size = 0;  // the compressed size is data's
};

// A central record, pointing at the local record `local`.
struct ForgedEntry {
    std::string name;
    std::size_t local = 0;
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::uint16_t made_by = 0x031e;  // Unix, 3.0
    std::uint32_t crc = 0;
    std::uint32_t compressed_size = 0;
    std::uint32_t uncompressed_size = 0;
    // Stored as 0xffffffff with a ZIP64 field holding this size.
    std::optional<std::uint64_t> zip64_uncompressed_size;
};

inline std::uint32_t forge_crc(std::string_view data) {
    return static_cast<std::uint32_t>(::crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

// Raw deflate (no zlib header), as a zip member holds it.
inline std::string forge_deflate(std::string_view data) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

namespace forge_detail {
inline void put16(std::string& s, std::uint32_t v) {
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>((v >> 8) & 0xff));
}
inline void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xffff);
    put16(s, v >> 16);
}
inline void put64(std::string& s, std::uint64_t v) {
    put32(s, static_cast<std::uint32_t>(v));
    put32(s, static_cast<std::uint32_t>(v >> 32));
}
}  // namespace forge_detail

// The local records in order, then the central directory of `entries`, then the end record.
inline std::string forge_zip(const std::vector<ForgedLocal>& locals, const std::vector<ForgedEntry>& entries) {
    using namespace forge_detail;
    std::string out;
    std::vector<std::uint32_t> offsets;
    for (const ForgedLocal& l : locals) {
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, l.flags);
        put16(out, l.method);
        put16(out, 0);       // time
        put16(out, 0x5821);  // 2024-01-01
        put32(out, l.crc);
        put32(out, static_cast<std::uint32_t>(l.data.size()));
        put32(out, l.uncompressed_size);
        put16(out, static_cast<std::uint32_t>(l.name.size()));
        put16(out, 0);
        out += l.name;
        out += l.data;
    }
    const auto cd_offset = static_cast<std::uint32_t>(out.size());
    for (const ForgedEntry& e : entries) {
        std::string extra;
        if (e.zip64_uncompressed_size) {
            put16(extra, 0x0001);
            put16(extra, 8);
            put64(extra, *e.zip64_uncompressed_size);
        }
        put32(out, 0x02014b50);
        put16(out, e.made_by);
        put16(out, e.zip64_uncompressed_size ? 45 : 20);
        put16(out, e.flags);
        put16(out, e.method);
        put16(out, 0);
        put16(out, 0x5821);
        put32(out, e.crc);
        put32(out, e.compressed_size);
        put32(out, e.zip64_uncompressed_size ? 0xffffffffu : e.uncompressed_size);
        put16(out, static_cast<std::uint32_t>(e.name.size()));
        put16(out, static_cast<std::uint32_t>(extra.size()));
        put16(out, 0);  // comment
        put16(out, 0);  // disk
        put16(out, 0);  // internal attributes
        put32(out, 0100644u << 16);
        put32(out, offsets.at(e.local));
        out += e.name;
        out += extra;
    }
    const auto cd_size = static_cast<std::uint32_t>(out.size() - cd_offset);
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put32(out, cd_size);
    put32(out, cd_offset);
    put16(out, 0);
    return out;
}

// A local record and the central record that points at it, with the same fields.
inline ForgedEntry forge_entry_of(const ForgedLocal& l, std::size_t index) {
    return ForgedEntry{l.name,
                       index,
                       l.method,
                       l.flags,
                       0x031e,
                       l.crc,
                       static_cast<std::uint32_t>(l.data.size()),
                       l.uncompressed_size,
                       std::nullopt};
}

// A stored member whose records tell the truth.
inline ForgedLocal forge_stored(std::string name, std::string data) {
    const auto size = static_cast<std::uint32_t>(data.size());
    const std::uint32_t crc = forge_crc(data);
    return ForgedLocal{std::move(name), std::move(data), 0, 0, crc, size};
}

}  // namespace tf::test
