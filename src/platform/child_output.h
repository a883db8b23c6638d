#pragma once
// A new file that a child process (the video encoder) writes whole, then put under its
// final name by this program. The child is given an argument that reaches this very file
// whatever happens meanwhile to the name it was made under: on Linux the descriptor the
// child inherits as its descriptor 3 ("/proc/self/fd/3"), the file itself made hidden
// beside the destination; on Windows, where a child reopens files by name only, the file
// inside a private folder of the user's own (only the user may enter it) made hidden
// beside the destination. Before the file takes its final name, its temporary name must
// still be this very file (device and inode, or the volume's file id).
#include <filesystem>
#include <string>

#include "platform/file_ops.h"
#include "util/error.h"

namespace tf::platform {

class ChildOutputFile {
public:
    ChildOutputFile() = default;
    // A new empty file of the user's beside `destination` (never over an existing item).
    static Result<ChildOutputFile> create_beside(const std::filesystem::path& destination);
    ChildOutputFile(ChildOutputFile&& o) noexcept;
    ChildOutputFile& operator=(ChildOutputFile&& o) noexcept;
    // Closes the file; its name stays (see discard).
    ~ChildOutputFile();

    // The temporary name of the file while the child writes it.
    const std::filesystem::path& path() const { return path_; }
    // The file as the child's command line names it.
    const std::string& child_argument() const { return argument_; }
    // The descriptor the child must inherit as its descriptor 3 for child_argument to
    // reach the file; -1 when it needs none.
    int inherited_descriptor() const;
    // True when the file holds data.
    bool holds_data() const;
    // Its data on the disk, through the file itself.
    Result<void> sync_data();
    // Succeeds when the temporary name, not followed, still names this very file.
    Result<void> check_in_place() const;

    // Puts the file under `name`, never over an existing item (an error that
    // is_already_exists tells), once check_in_place passed: an item swapped in for the
    // file fails with an error naming the temporary, and is neither moved nor followed.
    Result<void> publish_as(const std::filesystem::path& name);
    // Removes what the temporary name leaves (see discard_child_output).
    void discard();

private:
    std::filesystem::path path_;
    std::string argument_;
    FileId id_;
    long long handle_ = -1;  // the system's descriptor or handle of the file
};

// Removes the temporary name of a child's output (whatever is there now: a file of ours,
// or a link swapped in, which is removed without being followed) and the private folder
// it was made in, if any.
void discard_child_output(const std::filesystem::path& temp_path);

// The error of a temporary name that no longer names the file made under it.
Error child_output_replaced_error(const std::filesystem::path& temp_path);

}  // namespace tf::platform
