#pragma once
// Writing one archive member as a file of a destination tree: its data goes through one
// 64 KiB buffer (a large member's through a few larger pieces that a helper thread writes)
// into a file written unnamed, which appears under its name only once all of it was
// written. A read or write error leaves nothing under the name.
#include <cstddef>
#include <cstdint>
#include <filesystem>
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
    // A job that plans its sources first: once the plan is made, before any source is
    // opened (tests change the tree there).
    std::function<void()> after_plan;
    // The free space of the destination's file system, in place of the system's figure
    // (tests give a small one); none: unknown.
    std::function<std::optional<std::uint64_t>(const std::filesystem::path& destination)> free_bytes;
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
// when committed; a failure leaves nothing. Safe on any thread. From a `declared_size` of
// 2 MiB on, the data is read here in pieces of 256 KiB while a helper thread writes the
// pieces read before (without the helper, all of it here); a failure on either side stops
// both.
Result<platform::PendingFile> write_member_data(const platform::DestFolder& folder, const std::string& name,
                                                const PieceReader& read, std::uint64_t declared_size,
                                                const ArchiveJobHooks& hooks);

// The error of a member whose writing ended by a throw, before all of it was written.
Error member_write_interrupted();

// Nanoseconds since 1970 of a file time; none outside what that count holds.
std::optional<std::int64_t> unix_ns_of(std::optional<FileTime> t);

}  // namespace tf
