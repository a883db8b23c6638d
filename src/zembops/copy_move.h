#pragma once
// The copy and move job: plans the whole tree, copies or moves item by item
// under the job protocol, asks on existing files, removes emptied source folders after a
// move, verifies copies by SHA-256 when asked, and ends with Finished or Cancelled.
//
// Linux rules:
// - a copied file is written unnamed in the destination folder (O_TMPFILE) and linked in
//   under its name only once complete, never over an item; one that replaces an existing
//   file (Replace, Replace all) is linked under a hidden name and renamed over it. Where
//   unnamed files cannot be made, a hidden temporary name (".tarnwickfiler-tmp-…") is
//   renamed into place. A failure or a kill never leaves a part under the final name;
// - the source is compared (size, modification and change times) before and after its
//   copy: a change is an item error and the copy is dropped. With verification, for a
//   replace and for a move, the data is on the disk before the name appears;
// - verification flushes each destination and drops its cached pages before hashing it,
//   so the hash reads what the device holds; the source and the destination are hashed
//   at once where their reads do not compete for one disk (checksum/pair_hash.h), and a
//   failure of either hash is reported, the source's first;
// - destinations are tested without following links: a link in the way is replaced as a
//   link, never written through; links met inside a copied folder are recreated as links;
//   devices, FIFOs and sockets give an item error;
// - the source tree is worked on inside its open folders: each folder below a top-level
//   item is opened inside the one above without following a link and checked (device and
//   inode) to be the folder the plan saw; one that became a link, another item or another
//   folder meanwhile is an item error, and nothing in it or outside the tree is read, moved
//   or removed;
// - the destination tree is worked on inside its open folders the same way: from the
//   folder the top-level items go to (opened by its path, the user's choice) down, each
//   folder made or met inside the one above, opened without following a link, and its
//   identity kept; each later open checks it. A folder that became a link or another
//   folder meanwhile is an item error, its content is left out (a moved source stays),
//   and nothing is written, replaced or made outside the destination tree;
// - an item copied or moved onto itself, or a folder into its own subtree, gives an error
//   (compared by device and inode);
// - a move renames; only a rename refused with EXDEV (another file system) falls back to
//   copy (synced, source checked) put into place; the sources of the files put into one
//   folder are removed once that folder (and the entries of the folders the job created
//   above it) is on the disk;
// - a move sends `MovedItems` before `Finished`: the pairs it actually moved (top-level
//   items, and items moved into a folder that already existed).
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file_ops.h"
#include "util/error.h"
#include "util/path_compare.h"
#include "zembops/job.h"
#include "zembops/job_protocol.h"

namespace zembops {

enum class ItemKind : std::uint8_t {
    Folder,   // created at the destination (or merged into an existing folder)
    File,     // a regular file
    Link,     // a symbolic link, carried over as a link
    Special,  // device, FIFO or socket
    Refused,  // planned only to report `refusal` as an item error
};

struct TransferItem {
    Path source;
    Path destination;
    std::uint64_t size = 0;
    bool is_dir = false;
    ItemKind kind = ItemKind::File;
    bool top_level = false;
    bool follow_source = false;  // a selected link is followed by a copy
    std::string refusal;
    // The source's identity as planned, for the onto-itself check.
    std::optional<tf::platform::FileId> source_id;
};

// A top-level unit of a job: one source and the exact place it goes to.
struct TransferRoot {
    Path source;
    Path target;
};

struct TransferRequest {
    bool is_move = false;
    std::vector<TransferRoot> roots;
    bool verify = false;
};

// Sources go into `destination` under their own file names; a source without a file name
// (the root "/") is left out.
TransferRequest transfer_request(bool is_move, const std::vector<Path>& sources, const Path& destination, bool verify);
// The undo of a move: each pair's destination moves back to its source, without
// verification.
TransferRequest move_back_request(const std::vector<MovedPair>& pairs);

// Points where tests inject faults (the tests run as root, so permissions cannot fail).
struct TransferHooks {
    // Called for each item before its work; may throw (a worker that throws).
    std::function<void(const TransferItem&)> before_item;
    // After a file's data was written (and synced when asked), before the source check
    // and before the copy gets its name.
    std::function<tf::Result<void>(const Path& destination)> after_data_copied;
    // Replaces the rename of a moved item.
    std::function<tf::Result<void>(const Path& from, const Path& to, bool replace)> rename;
    // Replaces the removal of a moved file's source after a cross-device copy.
    std::function<tf::Result<void>(const Path& source)> remove_source;
    // Before each verified pair is hashed (the destination was flushed and its pages
    // dropped from the cache).
    std::function<void(const Path& source, const Path& destination)> before_verify;
    // Replaces the choice of hashing a verified pair's two files at once.
    std::function<bool(const Path& source, const Path& destination)> hash_side_by_side;
};

// The plan of a request (exposed for tests): every item, complete before any work.
std::vector<TransferItem> plan_transfer(const TransferRequest& request);

// The worker body; runs on the calling thread.
void transfer_job(const TransferRequest& request, JobReporter& reporter, tf::Receiver<JobControl>& control,
                  const TransferHooks& hooks = {});

// Starts transfer_job on its own thread, title by the library's
// language: "Copy in progress" / "Copie en cours", "Move in progress" / "Deplacement en cours".
JobHandle start_transfer_job(bool is_move, std::vector<Path> sources, Path destination, bool verify);
JobHandle start_move_back_job(std::vector<MovedPair> pairs);
// Any request (tests use it with hooks).
JobHandle start_transfer_request(TransferRequest request, TransferHooks hooks = {});

// Removes, bottom-up, every folder under `path` (itself included) that is empty once its
// sub-folders were handled. Each folder is opened inside the one above: links are never
// followed, nor is a folder that became a link meanwhile.
tf::Result<void> remove_empty_dirs(const Path& path);
// The same, keeping the folders in `keep` (and so their parents).
tf::Result<void> remove_empty_dirs_except(const Path& path, const std::set<Path>& keep);

// True when `name` may be a file name given by the user in a folder of `syntax`: not
// empty, not "." or "..", no "/" (so never absolute), no NUL; in a folder of a system of
// drives none of \ : * ? " < > | either, no dot or space at its end and no device name
// (CON, NUL, COM1, nul.txt ...). A server's folder takes the '/' rules, whatever the system.
bool is_valid_new_name(const std::string& name, tf::PathSyntax syntax = tf::kLocalPathSyntax);
// The refusal of a name is_valid_new_name refuses, with the rule of its folder's syntax.
std::string invalid_new_name_text(const std::string& name, tf::PathSyntax syntax = tf::kLocalPathSyntax);

}  // namespace zembops
