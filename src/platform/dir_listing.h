#pragma once
// One pass over a local folder: every entry's name, kind, size and last-write time
// (readdir + fstatat without following links on Linux). Callable from any thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "util/error.h"

namespace tf::platform {

enum class DirEntryKind : std::uint8_t { File, Directory, Symlink, Other };

struct DirEntryInfo {
    std::string_view name;  // raw bytes, valid only during the visit
    DirEntryKind kind = DirEntryKind::File;
    std::uint64_t size = 0;          // of the entry itself (a link's own size), 0 for a folder's
    std::int64_t mtime_seconds = 0;  // since 1970-01-01 UTC
    std::uint32_t mtime_nanoseconds = 0;
    // False when the entry's status could not be read for another reason than its
    // disappearance (for example no search permission on the folder): kind then comes
    // from the folder's own record, size and time are 0.
    bool status_known = true;
    // The system marks the entry as one to keep out of sight (on Windows the Hidden or the
    // System attribute); a system without such marks hides by the leading dot alone.
    bool hidden_mark = false;
};

// Calls visit for every entry of the folder but "." and "..", in the order the file
// system gives them. Fails only when the folder cannot be opened (missing, not a folder,
// no access: the system's error). An entry that vanished between reading its name and
// its status is skipped; an error while reading further names ends the pass quietly with
// the entries visited so far.
Result<void> read_dir_entries(const std::filesystem::path& folder,
                              const std::function<void(const DirEntryInfo&)>& visit);

// Failure injection for tests (the test suites run as root, which no permission stops).
// Each hook answers an errno value to make that step fail, or nullopt to let it run.
struct DirListingFaults {
    // Opening the folder.
    std::function<std::optional<int>(const std::filesystem::path& folder)> open;
    // Reading the status of one entry (ENOENT makes it a vanished entry).
    std::function<std::optional<int>(const std::filesystem::path& folder, std::string_view name)> status;
    // Reading the next name, after `names_read` names came.
    std::function<std::optional<int>(const std::filesystem::path& folder, std::size_t names_read)> read;
};
// Installs the hooks for every later pass and walk (dir_walk.h) on any thread; nullopt
// removes them.
void set_dir_listing_faults(std::optional<DirListingFaults> faults);

}  // namespace tf::platform
