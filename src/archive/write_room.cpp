/*
 * Adds up declared sizes, compares the sum with the free space, and then counts the bytes really
 * delivered. The counting is done by wrapping a PieceReader in another one that turns a piece
 * beyond the limit into an error. capped_at_declared() limits a single member, while WriteRoom
 * keeps a total across members, so both wrappers can be stacked on one reader.
 */
#include "archive/write_room.h"

#include <limits>
#include <memory>

#include <fmt/format.h>

#include "platform/drives.h"
#include "util/format.h"
#include "util/lang.h"
#include "util/path_utf8.h"

namespace tf {

std::uint64_t add_declared(std::uint64_t sum, std::uint64_t size) {
    std::uint64_t out = 0;
    if (__builtin_add_overflow(sum, size, &out)) return std::numeric_limits<std::uint64_t>::max();
    return out;
}

std::optional<std::uint64_t> destination_free_bytes(const std::filesystem::path& destination,
                                                    const ArchiveJobHooks& hooks) {
    if (hooks.free_bytes) return hooks.free_bytes(destination);
    std::filesystem::path at = destination;
    for (;;) {
        // Climbs while the query fails: for /data/new/sub with only /data present, the third query
        // answers.
        if (auto space = platform::query_fs_space(path_utf8(at))) return space->available;
        std::filesystem::path parent = at.parent_path();
        // A root is its own parent and a relative path runs out to empty; either ends the climb.
        if (parent.empty() || parent == at) return std::nullopt;
        at = std::move(parent);
    }
}

std::string no_room_text(std::uint64_t needed, std::uint64_t free) {
    return fmt::format(fmt::runtime(tr("espace libre insuffisant a la destination : {} necessaires, {} libres",
                                       "not enough free space at the destination: {} needed, {} free")),
                       format_byte_size(needed), format_byte_size(free));
}

std::optional<std::string> room_refusal(std::uint64_t needed, std::optional<std::uint64_t> free) {
    // An exact fit is accepted.
    if (!free || needed <= *free) return std::nullopt;
    return no_room_text(needed, *free);
}

Error member_larger_than_declared(const std::string& name) {
    return Error{fmt::format("{} \"{}\"",
                             tr("le membre depasse sa taille declaree", "member larger than its declared size"), name),
                 std::nullopt};
}

PieceReader capped_at_declared(PieceReader read, std::optional<std::uint64_t> declared, std::string name) {
    if (!declared) return read;
    // Shared by the copies of the reader that the writers make of it.
    auto given = std::make_shared<std::uint64_t>(0);
    return [read = std::move(read), limit = *declared, name = std::move(name), given](
               void* buf, std::size_t n) -> Result<std::size_t> {
        auto got = read(buf, n);
        if (!got) return got;
        // *given never exceeds limit, so the subtraction cannot wrap. With limit 100 and 90 given,
        // a piece of 10 passes and one of 11 fails.
        if (*got > limit - *given) return std::unexpected(member_larger_than_declared(name));
        *given += *got;
        return got;
    };
}

std::uint64_t declared_7z_bytes(const std::vector<SevenZipEntry>& entries,
                                const std::function<bool(const SevenZipEntry&)>& taken) {
    // An entry without a declared size keeps size 0 and adds nothing to the sum.
    std::uint64_t sum = 0;
    for (const SevenZipEntry& e : entries)
        if (!e.is_dir && (!taken || taken(e))) sum = add_declared(sum, e.size);
    return sum;
}

PieceReader capped_7z_data(const SevenZipEntry& entry, SevenZipDataReader& data) {
    // Holds a reference, so `data` must outlive the returned reader.
    PieceReader read = [&data](void* buf, std::size_t n) { return data.read(buf, n); };
    return capped_at_declared(std::move(read), entry.size_declared ? std::optional(entry.size) : std::nullopt,
                              entry.name);
}

PieceReader WriteRoom::drawing(PieceReader read) {
    // Starting a member settles the previous one, so give_back_last() has to come before the next
    // drawing() to have an effect on it.
    used_ = add_declared(used_, last_);  // the member before stays
    last_ = 0;
    if (!free_) return read;
    return [this, read = std::move(read)](void* buf, std::size_t n) -> Result<std::size_t> {
        auto got = read(buf, n);
        if (!got) return got;
        // With 1000 free, 600 used and 300 taken by this member, a piece of 100 passes and one of
        // 101 fails. A refused piece is not added to last_.
        const std::uint64_t after = add_declared(add_declared(used_, last_), *got);
        if (after > *free_) return std::unexpected(Error{no_room_text(after, *free_), std::nullopt});
        last_ += *got;
        return got;
    };
}

void WriteRoom::give_back_last() { last_ = 0; }

}  // namespace tf
