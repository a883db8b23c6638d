#pragma once
// Our streaming zip writer, on zlib (raw Deflate). Entries are written one after the
// other: a local header, the data, then the header's sizes and CRC-32 patched in place
// once the entry is complete. Names are UTF-8 (flag bit 11); made by Unix, with the Unix
// mode in the upper 16 bits of the external attributes. An entry whose data passes
// the field limit (2^32 - 1 bytes, uncompressed or compressed) is dropped: the file is
// cut back to its local header and the write fails. Past 65,535 entries or offsets at the
// field limit the ZIP64 end records and offset fields are written. A writer dropped
// before finish() finishes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "archive/dos_time.h"
#include "platform/dest_tree.h"
#include "util/error.h"

namespace tf {

inline constexpr std::uint32_t kZipFileMode = 0x81a4;    // regular file, rw-r--r--
inline constexpr std::uint32_t kZipFolderMode = 0x41ed;  // directory, rwxr-xr-x

struct ZipLimits {
    // The largest size or offset a 32-bit field of the format holds. Larger entries are
    // refused; a value of this size or more goes in the ZIP64 fields, with all ones in
    // the 32-bit field. Only tests lower it, to reach the boundary with small files.
    std::uint64_t field_max = 0xffffffffull;
};

class ZipWriter {
public:
    // Writes into `file` (empty) from its start; Deflate at `level` for file entries.
    ZipWriter(platform::PendingFile file, DosDateTime time, int level = 6, ZipLimits limits = {});
    ZipWriter(ZipWriter&&) noexcept;
    ZipWriter& operator=(ZipWriter&&) noexcept;
    ~ZipWriter();

    // Completes the entry before, then starts a folder entry (Stored, no data); a final
    // '/' is added unless the name ends in '/' or '\'. A name already in the archive is
    // refused and nothing is added.
    Result<void> start_folder(std::string_view name);
    // Completes the entry before, then starts a file entry (Deflate). A name already in
    // the archive is refused and nothing is added.
    Result<void> start_file(std::string_view name);
    // Data of the current file entry.
    Result<void> write(const void* data, std::size_t size);
    // Completes the entry before, then starts a file entry (Deflate) whose data comes
    // already compressed, through write_deflated. Refused as start_file refuses.
    Result<void> start_deflated_file(std::string_view name);
    // The next piece of the current deflated entry: raw Deflate data that stands for
    // `plain_size` bytes of CRC-32 `crc`. Pieces compressed apart join when each but the
    // last ends on a byte boundary without a final block (a sync flush); `ends_stream` says
    // the piece holds the final block. An entry whose stream was not ended gets an empty
    // final block when it is completed. An entry that passes the field limit (either size)
    // is dropped and the large-file error returned.
    Result<void> write_deflated(const void* data, std::size_t size, std::uint64_t plain_size, std::uint32_t crc,
                                bool ends_stream);
    // Completes the current entry (the end of its compressed data and its sizes). An
    // entry that cannot be completed (its compressed data passes the field limit) is
    // dropped and the error returned. Starting the next entry or finishing does the same
    // without telling which entry was lost, so a caller that reports per entry calls this.
    Result<void> end_entry();
    // Completes the last entry and writes the central directory and the end records.
    Result<void> finish();
    // The file, once finished.
    platform::PendingFile& file();

    std::size_t entry_count() const;

    struct State;

private:
    std::unique_ptr<State> s_;
};

// The writer's texts, in the interface language.
std::string zip_large_file_text();
std::string zip_duplicate_name_text(std::string_view name);

}  // namespace tf
