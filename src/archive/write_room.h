#pragma once
// What a job that writes members out of an archive may write at its destination: the
// members' declared sizes, added up, against the free space of the file system that will
// hold the files, compared before anything is written; then, while members are written,
// no member past its declared size and no job past the free space it found.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/member_write.h"
#include "archive/sevenz_reader.h"
#include "util/error.h"

namespace tf {

// `sum` + `size`, held at the largest count instead of wrapping.
std::uint64_t add_declared(std::uint64_t sum, std::uint64_t size);

// The bytes an unprivileged user may still write on the file system that will hold
// `destination` (measured at its nearest folder that exists), or the hooks' figure; none
// when unknown.
std::optional<std::uint64_t> destination_free_bytes(const std::filesystem::path& destination,
                                                    const ArchiveJobHooks& hooks);

// "not enough free space at the destination: {} needed, {} free" in the interface language.
std::string no_room_text(std::uint64_t needed, std::uint64_t free);

// The refusal of a job whose members declare `needed` bytes when the destination has less
// free (its text); none when they fit or the free space is unknown.
std::optional<std::string> room_refusal(std::uint64_t needed, std::optional<std::uint64_t> free);

// "member larger than its declared size "name"" in the interface language.
Error member_larger_than_declared(const std::string& name);

// `read`, failing with member_larger_than_declared as soon as the member gives more than
// `declared` bytes; none: no declared size, nothing is capped.
PieceReader capped_at_declared(PieceReader read, std::optional<std::uint64_t> declared, std::string name);

// What the 7z entries that are files declare, added up (at most the largest count); with
// `taken`, only the entries it takes.
std::uint64_t declared_7z_bytes(const std::vector<SevenZipEntry>& entries,
                                const std::function<bool(const SevenZipEntry&)>& taken = {});

// The data of a 7z entry during a walk, capped at its declared size when it has one.
PieceReader capped_7z_data(const SevenZipEntry& entry, SevenZipDataReader& data);

// The free space a job found at its start, drawn on by each byte its members give: a member
// that would take the job past it fails with no_room_text. For members whose sizes are not
// declared (or an archive that changed since its sizes were added up). Used by one thread.
class WriteRoom {
public:
    explicit WriteRoom(std::optional<std::uint64_t> free) : free_(free) {}
    // `read`, drawing on this room; the room must outlive it.
    PieceReader drawing(PieceReader read);
    // The member read last was dropped: what it took is free again.
    void give_back_last();

private:
    std::optional<std::uint64_t> free_;
    std::uint64_t used_ = 0;
    std::uint64_t last_ = 0;  // taken by the member read last
};

}  // namespace tf
