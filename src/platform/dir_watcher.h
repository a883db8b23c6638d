#pragma once
// Watching folders for changes, each folder without its subfolders. Events are delivered
// on the watcher's own thread.
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "util/error.h"

namespace tf::platform {

enum class WatchEventKind {
    Access,  // something was opened, read or closed without being changed
    Change,  // anything else: created, written, removed, renamed, attributes...
};

struct WatchEvent {
    WatchEventKind kind = WatchEventKind::Change;
    std::vector<std::filesystem::path> paths;  // the entries concerned (or the folder itself)
};

class DirWatcher {
public:
    using Handler = std::function<void(const WatchEvent&)>;
    virtual ~DirWatcher() = default;
    // Answers at once: success, or why the folder cannot be watched.
    virtual Result<void> watch(const std::filesystem::path& folder) = 0;
    virtual void unwatch(const std::filesystem::path& folder) = 0;
};

// Starts a watcher whose thread calls `handler` for every event. The thread stops when
// the watcher is destroyed.
Result<std::unique_ptr<DirWatcher>> make_dir_watcher(DirWatcher::Handler handler);

}  // namespace tf::platform
