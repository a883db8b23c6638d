/*
 * Reports under one mutex whether the child has ended; an empty optional from try_wait means not
 * yet, as opposed to an error.
 */
#include "platform/process.h"

namespace tf::platform {

Result<std::optional<ExitStatus>> ChildProcess::try_wait() {
    std::lock_guard lock(mutex_);
    auto r = reap_locked();
    if (!r) return std::unexpected(r.error());
    if (!*r) return std::optional<ExitStatus>{};
    return std::optional<ExitStatus>{status_};
}

// Only reads the flag and does not poll.
bool ChildProcess::reaped() {
    std::lock_guard lock(mutex_);
    return reaped_;
}

}  // namespace tf::platform
