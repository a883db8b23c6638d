#pragma once
// The desktop's trash (the freedesktop.org Trash layout, so that every file manager of
// the desktop shows, and restores, what is deleted here):
// - the home trash `$XDG_DATA_HOME/Trash` (else `~/.local/share/Trash`) takes items on
//   its own device; an item elsewhere goes to the trash of its mount, `$topdir` being the
//   mount point of the item's folder from the mount table: `$topdir/.Trash/$uid` when
//   `$topdir/.Trash` is a real folder (not a link) with the sticky bit, else
//   `$topdir/.Trash-$uid` (mode 0700). Nothing is ever copied across devices;
// - a move reserves `info/N.trashinfo` with O_EXCL (N is the item's name, then N.2,
//   N.3 … on a clash) holding the percent-encoded `Path` (absolute in the home trash,
//   relative to `$topdir` elsewhere) and the local `DeletionDate`, then renames the item
//   to `files/N` without replacing, and removes the info file again when that fails;
// - a restore checks that `files/N` is still the item the move made (device, inode and
//   birth time)
//   and that the info file still describes it, then renames it back without replacing
//   and removes the info file.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_ops.h"
#include "util/error.h"
#include "util/percent_encode.h"

namespace tf::platform {

// One item a move put into the trash, exactly as the move made it.
struct TrashedItem {
    std::filesystem::path deleted_path;   // the path as it was given to the move
    std::string parsing_name;             // the path of `files/N`
    std::string display_name;             // the item's original name
    std::filesystem::path origin_folder;  // the folder it came from (absolute, links resolved)
    std::int64_t deleted_at = 0;          // seconds since 1970-01-01 UTC
    std::filesystem::path info_file;      // the path of `info/N.trashinfo`
    FileId id;                            // the device and inode of `files/N`
    // Its birth time in nanoseconds since 1970 (0 when the file system keeps none): an
    // inode number freed by an emptied trash is soon given to a new item, the birth time
    // tells the two apart.
    std::int64_t born_ns = 0;
    bool operator==(const TrashedItem&) const = default;
};

// Moves one item (a file, a link itself, or a folder with everything in it: one rename)
// into the trash that holds it. The error text is one fixed English sentence, "Trash
// operation failed: " followed by the kind of failure and its details; it is returned
// when no trash is usable (read-only file system, no permission, an unusable trash
// folder), for a mount root, for an item already in a trash (or holding the home trash),
// for a path without a name of its own, and when the item cannot be read or moved.
Result<TrashedItem> move_to_trash(const std::filesystem::path& path);

// Moves many items into the trash, one after the other, each exactly as move_to_trash
// would, doing the work they share once:
// - the mount table is read and the home trash found once;
// - each trash's `info` and `files` folders are created, opened and checked once (opened
//   again when they were removed meanwhile);
// - an item's folder is resolved and opened once for all the items that follow from it;
//   before each item a stat of the folder's path must still find the folder that was
//   opened, else it is resolved again (a folder renamed or replaced meanwhile is never
//   used under its old name);
// - a name that clashed in a trash goes on from the last number this mover gave it.
// Every item still gets its info file created before it is renamed into `files`.
//
// A mover is made, used and dropped on one thread (on Windows it keeps that thread in COM's
// single-threaded apartment while it lives, as the shell's objects need).
class TrashMover {
public:
    TrashMover();
    ~TrashMover();
    TrashMover(TrashMover&&) noexcept;
    TrashMover& operator=(TrashMover&&) noexcept;
    // Moves one item as move_to_trash does. Where the system tells what became of an item
    // only in a listing of the whole trash, the record comes back without its
    // `parsing_name` until complete().
    Result<TrashedItem> move(const std::filesystem::path& path);
    // Completes the records of items this mover moved (as move returned them), with one
    // listing of the trash for all of them. A record whose item the trash no longer lists
    // stays as it was (a restore then finds nothing to put back). Records that are whole
    // already are left alone, so this costs nothing where move makes them whole.
    void complete(std::vector<TrashedItem>& items);

private:
    struct State;
    std::unique_ptr<State> state_;
};

enum class RestoreFailure : std::uint8_t {
    InvalidRecord,  // the record names no restorable place (a name with "/", a relative folder)
    DotDot,         // the recorded place, or the info file's `Path`, holds ".."
    NotInTrash,     // `files/N` is gone (the trash was emptied, or the item restored)
    NotTheItem,     // `files/N`, or its info file, is no longer the one the move made
    OriginTaken,    // something already has the item's name in its origin folder
    Failed,         // the rename failed otherwise (origin folder gone, another device ...)
};

struct RestoreError {
    RestoreFailure kind = RestoreFailure::Failed;
    std::filesystem::path location;  // the place the item was to go back to
    std::optional<int> os_code;      // the system error, when there is one
    std::string os_text;             // its text, "… (os error N)"
};

// Puts a trashed item back at `origin_folder / display_name` (renameat2 with
// RENAME_NOREPLACE: an occupied name is never replaced), then removes its info file.
[[nodiscard]] std::expected<void, RestoreError> restore_from_trash(const TrashedItem& item);

// --- the `.trashinfo` format, exposed for tests and for readers of the trash ---

// Percent-encodes every byte of a path except the unreserved characters and "/" (the
// encoder of src/util).
using ::tf::percent_encode_path;
// Decodes "%xx" escapes; nullopt for a malformed escape.
std::optional<std::string> percent_decode(std::string_view text);

struct TrashInfo {
    std::string path;           // decoded `Path` value
    std::string deletion_date;  // `DeletionDate` value, as written
};
// Reads the `[Trash Info]` group of an info file; nullopt without the group or a `Path`.
std::optional<TrashInfo> parse_trash_info(std::string_view text);
// The text of an info file for `encoded_path` deleted at `unix_seconds` (local time).
std::string trash_info_text(std::string_view encoded_path, std::int64_t unix_seconds);

}  // namespace tf::platform
