#include "archive/member_write.h"

#include <memory>

namespace tf {

std::optional<std::int64_t> unix_ns_of(std::optional<FileTime> t) {
    if (!t) return std::nullopt;
    const std::int64_t seconds = static_cast<std::int64_t>(*t / 10'000'000u) - kFileTimeUnixOffsetSeconds;
    if (seconds < -9'000'000'000 || seconds > 9'000'000'000) return std::nullopt;
    return seconds * 1'000'000'000 + static_cast<std::int64_t>(*t % 10'000'000u) * 100;
}

namespace {

// The member's data into `file`, piece by piece.
Result<void> copy_pieces(platform::PendingFile& file, const PieceReader& read, const ArchiveJobHooks& hooks) {
    constexpr std::size_t kPiece = 64 * 1024;
    thread_local std::unique_ptr<char[]> buf(new char[kPiece]);
    bool first = true;
    for (;;) {
        auto n = read(buf.get(), kPiece);
        if (!n) return std::unexpected(n.error());
        if (*n == 0) return {};
        if (auto w = file.write_all(buf.get(), *n); !w) return w;
        if (first) {
            first = false;
            if (hooks.after_first_piece) hooks.after_first_piece();
        }
    }
}

}  // namespace

Result<void> write_member_file(platform::DestTree& tree, std::span<const std::string> names, const PieceReader& read,
                               const std::optional<MemberTimes>& times, const ArchiveJobHooks& hooks) {
    auto file = tree.create_file(names);
    if (!file) return std::unexpected(file.error());
    if (auto r = copy_pieces(*file, read, hooks); !r) return r;
    // Times are carried over when they can be.
    if (times) (void)file->set_times(unix_ns_of(times->accessed), unix_ns_of(times->modified));
    return file->commit();
}

Result<platform::PendingFile> write_member_data(const platform::DestFolder& folder, const std::string& name,
                                                const PieceReader& read, const ArchiveJobHooks& hooks) {
    auto file = folder.create_file(name);
    if (!file) return std::unexpected(file.error());
    if (auto r = copy_pieces(*file, read, hooks); !r) return std::unexpected(r.error());
    return std::move(*file);
}

}  // namespace tf
