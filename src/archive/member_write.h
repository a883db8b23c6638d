#pragma once
// Writing one archive member as a file of a destination tree: its data goes through one
// 64 KiB buffer into a file written unnamed, which appears under its name only once all
// of it was written. A read or write error leaves nothing under the name.
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "platform/dest_tree.h"
#include "util/error.h"
#include "util/file_time.h"

namespace tf {

// Up to `n` bytes of the member's data; 0 at its end.
using PieceReader = std::function<Result<std::size_t>(void* buf, std::size_t n)>;

// What a test may watch inside a job: called once per member, after its first piece was
// written and before the member is complete, on the thread that writes it.
struct ArchiveJobHooks {
    std::function<void()> after_first_piece;
};

struct MemberTimes {
    std::optional<FileTime> accessed;
    std::optional<FileTime> modified;
};

// Writes the member at `names` (the parents must exist). With `times`, the file's access
// and write times are set from them before it gets its name; a failure there is ignored.
Result<void> write_member_file(platform::DestTree& tree, std::span<const std::string> names, const PieceReader& read,
                               const std::optional<MemberTimes>& times, const ArchiveJobHooks& hooks);

// Writes the member's data into a new file of `folder` that takes the name `name` only
// when committed; a failure leaves nothing. Safe on any thread.
Result<platform::PendingFile> write_member_data(const platform::DestFolder& folder, const std::string& name,
                                                const PieceReader& read, const ArchiveJobHooks& hooks);

// Nanoseconds since 1970 of a file time; none outside what that count holds.
std::optional<std::int64_t> unix_ns_of(std::optional<FileTime> t);

}  // namespace tf
