#pragma once
// Our zip reader: the end record (ZIP64 included), the central directory, each member's
// local header, and the member's data decompressed in pieces (stored, Deflate, bzip2,
// LZMA, Zstandard, xz) with its size and CRC-32 checked at its end. Names are UTF-8: a
// name without the UTF-8 flag (or with it, but bytes that are not UTF-8) is read as CP437
// unless a Unicode path field vouches for it, or its bytes are valid UTF-8 and it was made
// on a host other than MS-DOS, NTFS or VFAT.
// Encrypted members are refused; nothing asks for a password.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/dos_time.h"
#include "platform/positional_file.h"
#include "util/error.h"

namespace tf {

struct ZipMember {
    std::string name;  // as stored, in UTF-8; a folder marked by the MS-DOS attribute alone gets its '/'
    std::uint16_t version_made_by = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    DosDateTime dos;
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t local_header_offset = 0;
    std::uint32_t external_attributes = 0;

    bool encrypted() const { return (flags & 1u) != 0; }
};

// The uncompressed data of one member, read in pieces.
class ZipMemberReader {
public:
    ZipMemberReader();
    ZipMemberReader(ZipMemberReader&&) noexcept;
    ZipMemberReader& operator=(ZipMemberReader&&) noexcept;
    ~ZipMemberReader();

    // Up to `n` bytes; 0 once the data has ended and its size and CRC-32 were found right.
    // Damaged data, a wrong size or a wrong CRC-32 is an error naming the member.
    Result<std::size_t> read(void* buf, std::size_t n);

    struct State;

private:
    friend class ZipArchive;
    std::unique_ptr<State> s_;
};

class ZipArchive {
public:
    // Reads the end record and the whole central directory of the open file.
    static Result<ZipArchive> open(platform::PositionalFile file);

    std::size_t count() const { return members_.size(); }
    const ZipMember& member(std::size_t i) const { return members_[i]; }

    // The first member whose stored name is `name`; failing that, the first whose name,
    // once normalised as the index shows it, is `name`.
    std::optional<std::size_t> find(std::string_view name) const;

    // Reads and checks the member's local header and refuses what cannot be read
    // (encrypted, unknown method); gives the offset of the member's data.
    Result<std::uint64_t> check_member(std::size_t i) const;

    // check_member, then a reader of the member's uncompressed data.
    Result<ZipMemberReader> open_member(std::size_t i) const;

private:
    std::shared_ptr<const platform::PositionalFile> file_;
    std::vector<ZipMember> members_;
};

// The methods the reader decompresses: 0 stored, 8 Deflate, 12 bzip2, 14 LZMA,
// 93 Zstandard, 95 xz.
bool zip_method_supported(std::uint16_t method);

// CP437 bytes as UTF-8 (the bytes below 0x80 as they are).
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace tf
