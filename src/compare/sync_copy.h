#pragma once
// The sync copy: the copies chosen in the compare window, one after the other on a worker,
// outside the job queue. Each file is written beside its destination and put in place only
// when complete (replacing an existing file by rename), keeps the source's mode and times,
// and is dropped when the source changed meanwhile. A destination that is a link, a folder
// or a special file is never written through, nor is a link among the destination's
// folders. Nothing is ever deleted.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/file_ops.h"
#include "util/channel.h"
#include "util/error.h"
#include "zembops/cancel_flag.h"

namespace tf {

struct SyncCopyItem {
    std::filesystem::path source;
    std::filesystem::path destination;
    // The compared folder the source lies in: the source is opened from there down, one
    // folder at a time, never through a link. Empty: the source's path is taken as it is.
    std::filesystem::path source_root;
    // The identities the compare saw of the compared folder and of each folder below it down
    // to the source's own, in that order (none for one it did not see). A folder opened for
    // the copy that is another one now refuses the copy. Empty: nothing is checked.
    std::vector<std::optional<platform::FileId>> folder_ids;
    // The compared folder the destination lies in: the folders below it are made and opened
    // one at a time inside the one above, never through a link. Empty: the destination's
    // folder is taken by its path (its missing folders made).
    std::filesystem::path destination_root;
    bool operator==(const SyncCopyItem& o) const { return source == o.source && destination == o.destination; }
};

namespace sync_msg {
struct Progress {
    std::uint64_t copied = 0;
    std::uint64_t total = 0;
};
struct ItemError {
    std::filesystem::path path;  // the item's source
    std::string error;
};
struct Done {};
}  // namespace sync_msg
using SyncCopyMessage = std::variant<sync_msg::Progress, sync_msg::ItemError, sync_msg::Done>;

// The refusal of a copy whose source lies in a folder that is no longer the one compared.
Error sync_folder_replaced_error();

// Copies one file as described above; the destination's missing folders are made first.
Result<void> sync_copy_file(const std::filesystem::path& source, const std::filesystem::path& destination);
// The same for an item, its source opened from its compared folder down.
Result<void> sync_copy_file(const SyncCopyItem& item);

// The worker's body: every item in order, Progress after each success, ItemError after
// each failure, then Done. A set flag stops it before the next item (still with Done).
void copy_batch_thread(Sender<SyncCopyMessage> sender, std::vector<SyncCopyItem> items, zembops::CancelFlag cancel);

struct SyncCopyRun {
    Receiver<SyncCopyMessage> receiver;
    zembops::CancelFlag cancel;
};
// Starts the worker; when no thread can be made, the receiver holds one ItemError per item
// and Done.
SyncCopyRun start_sync_copy(std::vector<SyncCopyItem> items);

}  // namespace tf
