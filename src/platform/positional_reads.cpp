/*
 * Opens regular files for reading at offsets and builds exact reads on read_at. Both ways of
 * opening ask the opened file for its details and record its size once.
 */
#include "platform/positional_file.h"

#include <cerrno>

// Opening and exact reads: the same on every system; read_at is each system's own.
#include "platform/file_read.h"
#include "util/lang.h"

namespace tf::platform {

Result<PositionalFile> PositionalFile::open(const std::filesystem::path& path) {
    auto file = open_regular_file(path);
    if (!file) return std::unexpected(file.error());
    auto info = file->info();
    if (!info) return std::unexpected(info.error());
    PositionalFile out;
    out.file_ = std::move(*file);
    out.size_ = info->size;
    return out;
}

Result<PositionalFile> PositionalFile::open_in(const DirHandle& folder, const std::string& name) {
    auto file = folder.open_read(name, /*follow_link=*/true);
    if (!file) return std::unexpected(file.error());
    auto info = file->info();
    if (!info) return std::unexpected(info.error());
    // A folder gets the system's own error, ahead of the general refusal of what is not a regular
    // file.
    if (info->type == FileType::Directory) return std::unexpected(os_error(EISDIR));
    if (info->type != FileType::Regular) return std::unexpected(not_a_regular_file_error());
    PositionalFile out;
    out.file_ = std::move(*file);
    out.size_ = info->size;
    return out;
}

Result<void> PositionalFile::read_exact_at(std::uint64_t offset, void* buf, std::size_t n) const {
    auto* p = static_cast<char*>(buf);
    // A read may return less than asked: if 10 bytes at offset 100 yield 4, the next turn asks for
    // 6 at 104. With n at 0 nothing is read.
    while (n > 0) {
        auto r = read_at(offset, p, n);
        if (!r) return std::unexpected(r.error());
        // Without this stop, the end of the file would loop forever.
        if (*r == 0)
            return std::unexpected(
                Error{std::string(tr("le fichier se termine trop tot", "the file ends too early")), std::nullopt});
        p += *r;
        offset += *r;
        n -= *r;
    }
    return {};
}

}  // namespace tf::platform
