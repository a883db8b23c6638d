#pragma once
// The folder watcher's watch and unwatch calls, carried out in order on a worker of their
// own so that the GUI thread never waits for one: the system's watch of a folder walks
// every entry of it that it holds in memory (about 90 ms for a folder of a million
// entries), and the first frame and each change of folder would wait for that walk.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/dir_watcher.h"
#include "platform/thread.h"
#include "util/channel.h"

namespace tf {

// What became of one watch request.
struct WatchAnswer {
    std::filesystem::path folder;
    std::uint64_t request = 0;  // the number watch() gave it
    bool granted = false;
};

class DirWatchRequests {
public:
    // The calls go to `watcher` on a worker; with no thread for it, they are made at once
    // on the calling thread.
    explicit DirWatchRequests(std::unique_ptr<platform::DirWatcher> watcher);
    // The requests still queued are carried out, then the watcher is destroyed.
    ~DirWatchRequests();
    DirWatchRequests(const DirWatchRequests&) = delete;
    DirWatchRequests& operator=(const DirWatchRequests&) = delete;

    // Asks for the folder to be watched; the answer carries the number returned.
    std::uint64_t watch(const std::filesystem::path& folder);
    // Asks for the folder's watch to end (after every request made before).
    void unwatch(const std::filesystem::path& folder);
    // The answers of the watch requests carried out since the last call, in order, without
    // waiting.
    std::vector<WatchAnswer> take_answers();
    // True once every request made so far has been carried out.
    bool idle() const;

private:
    struct Request {
        std::filesystem::path folder;
        std::uint64_t number = 0;
        bool watch = false;
    };
    void carry_out(const Request& r);

    std::unique_ptr<platform::DirWatcher> watcher_;
    std::atomic<std::uint64_t> carried_out_{0};
    std::uint64_t made_ = 0;
    std::optional<Sender<Request>> requests_;
    Sender<WatchAnswer> answers_tx_;
    Receiver<WatchAnswer> answers_;
    std::optional<platform::ScopedThread> worker_;
};

}  // namespace tf
