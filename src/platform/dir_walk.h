#pragma once
// One recursive walk of a local folder tree, shared by search, compare, folder sizes and
// disk usage. Depth first, in the order the file system lists each folder, the root first.
// Names and paths keep their raw bytes. Kinds come from the folder's own record; sizes and
// times are read only when asked. Each walk is its own object: nothing is shared between
// threads but the cancel flag.
//
// The leaf rule: a folder is entered unless it is a mount point (with `one_device`) or a
// folder already on the current path (a bind mount inside itself). Links are never
// followed below the root; a root that is a link is followed. Every entry that is not
// entered is a leaf; a link, a folder and a mount point count size 0.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "platform/file_read.h"
#include "util/error.h"

namespace tf::platform {

class WalkFolders;

enum class WalkKind : std::uint8_t { File, Folder, Link, Other };

struct WalkEntry {
    std::string_view path;  // root + "/" + relative path, raw bytes; valid during the call
    std::string_view rel;   // path below the root, "" for the root itself
    std::string_view name;  // last component ("" for the root)
    std::size_t depth = 0;  // 0 for the root
    WalkKind kind = WalkKind::File;
    // A folder the walk goes into next (its entries follow, then `leave`). False for a
    // mount point left out by `one_device`, for a folder already on the current path,
    // and for every entry that is not a folder.
    bool enters = false;
    bool mount_point = false;  // a folder on another device than the root, with `one_device`
    bool on_path = false;      // a folder whose (device, inode) is already on the current path
    // Filled when `with_status` is set, when the folder's record gave no kind, and for
    // every folder (device and inode guard the path).
    bool status_known = false;
    std::uint64_t size = 0;          // a file's or other entry's size; 0 for folders, links and mount points
    std::int64_t mtime_seconds = 0;  // since 1970-01-01 UTC
    std::uint32_t mtime_nanoseconds = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // The walk's open folders while an entry below the root is reported (open_walked_file);
    // null for the root and in `leave`.
    WalkFolders* folders = nullptr;
};

struct WalkOptions {
    bool with_status = false;  // read size, time, device and inode of every entry
    bool one_device = false;   // do not go into folders on another device than the root's
    // Read before every entry; when set the walk unwinds (each entered folder gets its
    // `leave`) and ends.
    const std::atomic<bool>* cancel = nullptr;
};

struct WalkVisitor {
    // Every entry, the root first. Required.
    std::function<void(const WalkEntry&)> entry;
    // After the last entry of a folder that was entered (`enters`), also when it could not
    // be listed or the walk was cancelled inside it. Optional.
    std::function<void(const WalkEntry& folder)> leave;
    // A path the walk could not read: a root that does not exist, a folder that cannot
    // be opened or listed to its end, an entry whose status cannot be read (that entry is
    // left out). The walk goes on with the rest. Optional.
    std::function<void(std::string_view path, const Error& error)> error;
};

enum class WalkEnd : std::uint8_t { Finished, Cancelled };

// Walks `root` on the calling thread. Entries that vanish while the walk runs are left out
// without a word. FIFOs, devices and sockets are reported as `Other` and never opened.
WalkEnd walk_dir(const std::filesystem::path& root, const WalkOptions& options, const WalkVisitor& visitor);

// Opens the file of `entry` during the visitor's call that reports it, as
// open_listed_regular_file opens its path (a link is refused, the open never blocks, the
// open file must be a regular file): by its name in the folder the walk holds open where
// the system can, so that the whole path is not looked up again for each file.
Result<ListedFile> open_walked_file(const WalkEntry& entry);

// The path of a walked entry (WalkEntry::path, UTF-8 with '/' between the names below the
// root) in the system's own form: each '/' becomes the system's separator, so the path
// shows as the system writes paths.
std::filesystem::path walked_path(std::string_view path);

}  // namespace tf::platform
