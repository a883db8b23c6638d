#pragma once
// A few worker threads for the archive jobs: tasks run in the order they were given, each
// on whichever worker is free, and the job's own thread waits for them one by one (by the
// ticket submit() gave) to use their results in its own order. Without a worker (none
// could be started, or one processor), submit() runs the task at once on the caller.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/thread.h"

namespace tf {

class WorkPool {
public:
    // `threads` workers (0: none, every task runs in submit()).
    explicit WorkPool(unsigned threads);
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;
    // Drops the tasks not started yet and waits for the running ones.
    ~WorkPool();

    // Queues `task`; the ticket counts the tasks given, from 0.
    std::size_t submit(std::function<void()> task);
    // Waits until the task of `ticket` has run (or was dropped by cancel()). What the task
    // wrote before it ended is then seen by the caller.
    void wait(std::size_t ticket);
    // True once the task of `ticket` has run (or was dropped); never waits.
    bool done(std::size_t ticket);
    // Drops the tasks not started yet and waits for the running ones; the pool takes no
    // task afterwards (submit() then drops it too).
    void cancel();

    unsigned threads() const { return static_cast<unsigned>(workers_.size()); }

private:
    void run();
    void mark_done(std::size_t ticket);

    std::mutex mutex_;
    std::condition_variable work_;  // a task was queued, or the pool stops
    std::condition_variable done_;  // a task ended
    std::deque<std::pair<std::size_t, std::function<void()>>> queue_;
    std::vector<char> finished_;  // by ticket
    std::size_t next_ticket_ = 0;
    std::size_t running_ = 0;
    bool stopping_ = false;
    std::vector<platform::ScopedThread> workers_;
};

// The number of workers an archive job runs beside its own thread: the processors of the
// machine, at most 16; 0 on a single processor.
unsigned archive_pool_threads();

}  // namespace tf
