#pragma once
// The one way user data is written: a whole file replaced at once. The bytes go to a
// temporary file in the target's folder, which is synced and renamed over the target, so
// the target holds the old bytes or the new ones, never a part. The options keep what each
// caller needs (the configuration file, the editor's saves).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.h"

namespace tf::platform {

struct AtomicWriteOptions {
    // Permission bits of the written file, whatever the umask. nullopt: those of the file
    // at the target when there is one, else those of a new user file (0666 less the umask).
    std::optional<std::uint32_t> mode;
    // A symbolic link at the target (a chain of them, a dangling last one included) is kept
    // and the file it leads to is written. Otherwise a link at the target is replaced.
    bool through_links = false;
    // The bytes reach the disk before the rename. Without it the file still appears under
    // its name only when whole, but a crash may lose it (markers, not user data).
    bool sync_file = true;
    // The folder is synced after the rename as well, so the new name survives a crash.
    bool sync_folder = false;
    // Where no temporary file can be made beside the target, the target itself is written
    // in place (not atomic; anything but a regular file is refused and left alone).
    bool in_place_fallback = false;
    // Non-empty: the temporary file is named `<temp_prefix><process id>` and a leftover of
    // that name from an earlier run is removed first. Empty: a fresh name beside the target.
    std::string temp_prefix;
    // With a temp_prefix: the temporary file is named `.<name><temp_prefix><process id>`,
    // where name is the file name of the file written (after links are followed; "file" /
    // "fichier" when the path has none).
    bool temp_named_after_target = false;
    // With temp_prefix: leftovers of the same name under any process id (killed writes of
    // earlier runs) are removed first too; only regular files go.
    bool remove_stale_temporaries = false;
    // Called after each step of the write (the temporary made, written, synced, closed,
    // renamed, the folder synced): a test's kill points. Empty: nothing.
    std::function<void()> after_step;
    // The owner and group of the file at the target are given to the new file where the
    // system allows it (any owner for root, a group the user belongs to otherwise); where
    // it does not, the new file belongs to the user, with the old mode.
    bool keep_owner = false;
    // The file at the target gives the new file what the system keeps of a file besides its
    // data, times and permission bits (on Windows its attributes and data streams, see
    // file_extras.h), so that a replacement keeps them as an edit in place would.
    bool keep_extras = false;
};

struct AtomicWriteError {
    Error error;  // "… (os error N)" when the system refused a step
    // No temporary file could be made beside the target (and nothing was written in place):
    // the target is untouched.
    bool no_temporary = false;
};

// Writes `bytes` as the whole content of `target`. On failure the target keeps its old
// content (the in-place fallback excepted) and no temporary file is left behind.
[[nodiscard]] std::expected<void, AtomicWriteError> atomic_write_file(const std::filesystem::path& target,
                                                                      std::string_view bytes,
                                                                      const AtomicWriteOptions& options = {});

}  // namespace tf::platform
