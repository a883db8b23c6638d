#pragma once
// Turning file-system change events into "list this folder again": the watcher's thread
// records per folder when changes began and when the latest came; the GUI thread polls
// the shown folders once per frame and re-lists a folder once its changes settled.
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "pane/file_entry.h"
#include "platform/dir_watcher.h"
#include "util/channel.h"
#include "util/clock.h"
#include "util/error.h"

namespace tf {

struct ChangeTimes {
    Instant first;
    Instant last;
};

// Shared between the watcher's thread and the GUI thread, behind its own lock.
struct DirWatchState {
    std::mutex mutex;
    std::map<std::string, ChangeTimes> changed;
};

// The folder's key: lossy text, trailing separators removed, full Unicode lower case.
std::string watch_key(const std::filesystem::path& path);

// On the watcher's thread, for every event: access events are dropped; any other event
// marks the parent folder and the path itself, then asks for a frame within 0.45 s.
void dir_watch_event_handler(DirWatchState& state, const platform::WatchEvent& event);

// True when the folder's recorded changes have settled (0.4 s quiet, or 2 s since the
// first) and it should be listed again now; the record is then consumed. While not yet
// settled, a frame is asked for within 0.4 s.
bool dir_watch_poll(DirWatchState& state, const std::filesystem::path& folder);

// Drops the folder's record (a pane has just come to it, so earlier changes don't count).
void dir_watch_forget(DirWatchState& state, const std::filesystem::path& folder);

// Drops records whose last change is 2 s old or more. Run after the frame's polls: a
// shown folder's record is consumed by its poll long before, so only records of paths
// no pane shows go, and the map cannot grow for ever.
void dir_watch_prune(DirWatchState& state);

// The one message of a background listing.
using ListingResult = Result<std::vector<FileEntry>>;

// Body of a background listing thread: lists the folder and sends the result once (a
// receiver that is gone drops it).
void listing_thread(Sender<ListingResult> sender, std::filesystem::path folder, bool show_hidden);

}  // namespace tf
