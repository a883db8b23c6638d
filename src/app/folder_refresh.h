#pragma once
// Keeping the shown folders current: the folder watcher and what it was asked to watch,
// the changes it reported and when they settle, and the background listings of the two
// panes. Folders the watcher cannot cover (refused, or on a network file system) are
// listed again by time. The watcher is asked on a worker (app/dir_watch_requests.h): a
// folder whose watch is asked for counts as watched until the answer says otherwise.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/dir_watch_requests.h"
#include "pane/local_listing.h"
#include "util/channel.h"
#include "util/clock.h"
#include "util/path_compare.h"

namespace tf {

struct App;

struct ChangeTimes {
    Instant first;
    Instant last;
};

// Shared between the watcher's thread and the GUI thread, behind its own lock: per folder,
// when its changes began and when the latest came.
struct DirWatchState {
    std::mutex mutex;
    std::map<std::string, ChangeTimes> changed;
};

// A background listing under way for one pane: its receiving end, the folder asked for
// and the shown tab's listing generation when it began.
struct PendingListing {
    Receiver<SortedListing> receiver;
    std::filesystem::path folder;
    std::uint64_t tab_generation = 0;
};

// The folder a pane was last listed for in the background, and when.
struct BackgroundListing {
    std::filesystem::path folder;
    Instant at;
};

struct FolderRefresh {
    std::unique_ptr<DirWatchRequests> dir_watcher;  // absent when it could not be made
    PathSet watched_folders;                        // granted
    // Asked for, the answer still to come: the number of the latest request of each.
    std::map<std::filesystem::path, std::uint64_t, PathLess> watch_requested;
    PathSet unwatchable_folders;
    std::shared_ptr<DirWatchState> watch_state;
    // Per pane side: the listing under way, the last one done, and whether the shown
    // folder is to be listed again.
    std::array<std::optional<PendingListing>, 2> listing_receivers;
    std::array<std::optional<BackgroundListing>, 2> background_listings;
    std::array<bool, 2> reload_pending{false, false};
};

// Makes the change record and the watcher feeding it (no watcher when none can be made).
void folder_refresh_start(FolderRefresh& refresh);

// Once per logic step, once the window's visibility is known: asks for watches of exactly
// the folders the panes show (a folder whose watch is refused is listed again at once),
// marks those whose changes settled, takes in finished listings (those of remote tabs too)
// and starts the listings due. Nothing is listed while the window is hidden; a folder the
// watcher does not cover is listed again when the window comes back and every 30 s.
void folder_refresh_step(App& app, bool window_hidden, bool just_revealed);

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

}  // namespace tf
