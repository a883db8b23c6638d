#pragma once
// Worker threads of the program. A body that throws is caught at the thread's edge
// (the text goes to standard error), so an exception never ends the process.
#include <cstddef>
#include <functional>
#include <memory>

#include "util/error.h"

namespace tf::platform {

// Starts `body` on a new thread that nobody joins. Error: no thread could be made.
Result<void> spawn_detached(std::function<void()> body);

// As spawn_detached, with a stack of `stack_bytes` (0: the system's default size). False
// when the system cannot create the thread (the body is then dropped without running).
bool spawn_detached_thread(std::function<void()> body, std::size_t stack_bytes = 0);

// Runs `body` on a new thread with a stack of `stack_bytes` (0: the system's default size)
// and waits for it to end. False when the system cannot create the thread (the body is
// then dropped without running). A body that throws ends its thread as usual (caught).
bool run_on_joined_thread(std::function<void()> body, std::size_t stack_bytes = 0);

// The processors this process may run on (its affinity, so a process started on fewer
// cores sees fewer); at least 1.
std::size_t processor_count();

// A thread joined by join() or when dropped.
class ScopedThread {
public:
    ScopedThread();
    static Result<ScopedThread> start(std::function<void()> body);
    ScopedThread(ScopedThread&&) noexcept;
    ScopedThread& operator=(ScopedThread&&) noexcept;
    ~ScopedThread();
    void join();
    bool joinable() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tf::platform
