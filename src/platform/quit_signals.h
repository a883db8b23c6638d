#pragma once
// Requests from outside to end the program (on Linux the signals SIGTERM and SIGINT),
// taken by one watching thread so that the program ends through its ordinary path.
#include <functional>
#include <memory>

#include "util/error.h"

namespace tf::platform {

class QuitSignalWatch {
public:
    virtual ~QuitSignalWatch() = default;  // stops the watching thread and waits for it
};

// Starts watching: `on_quit` is called on the watching thread for each request. Call it
// before any other thread is started: the requests are kept from every thread started
// later (they inherit the blocked signals), so only the watcher takes them. Error: the
// watching thread could not be started (the signals keep their default action).
Result<std::unique_ptr<QuitSignalWatch>> watch_quit_signals(std::function<void()> on_quit);

}  // namespace tf::platform
