#include "archive/member_write.h"

namespace tf {

std::optional<std::int64_t> unix_ns_of(std::optional<FileTime> t) {
    if (!t) return std::nullopt;
    const std::int64_t seconds = static_cast<std::int64_t>(*t / 10'000'000u) - kFileTimeUnixOffsetSeconds;
    if (seconds < -9'000'000'000 || seconds > 9'000'000'000) return std::nullopt;
    return seconds * 1'000'000'000 + static_cast<std::int64_t>(*t % 10'000'000u) * 100;
}

Result<void> write_member_file(platform::DestTree& tree, std::span<const std::string> names, const PieceReader& read,
                               const std::optional<MemberTimes>& times, const ArchiveJobHooks& hooks) {
    auto file = tree.create_file(names);
    if (!file) return std::unexpected(file.error());
    char buf[8192];
    bool first = true;
    for (;;) {
        auto n = read(buf, sizeof buf);
        if (!n) return std::unexpected(n.error());
        if (*n == 0) break;
        if (auto w = file->write_all(buf, *n); !w) return w;
        if (first) {
            first = false;
            if (hooks.after_first_piece) hooks.after_first_piece();
        }
    }
    if (times) (void)file->set_times(unix_ns_of(times->accessed), unix_ns_of(times->modified));
    return file->commit();
}

}  // namespace tf
