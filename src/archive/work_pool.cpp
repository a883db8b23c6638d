/*
 * Runs queued tasks on worker threads and records each task's end under its ticket. submit()
 * appends to a queue that run() empties from the front, and wait() and done() read the finished
 * flags. One mutex guards the queue, flags and counters, and is released while a task runs.
 */
#include "archive/work_pool.h"

#include <algorithm>

namespace tf {

WorkPool::WorkPool(unsigned threads) {
    for (unsigned i = 0; i < threads; ++i) {
        auto t = platform::ScopedThread::start([this] { run(); });
        if (!t) break;  // fewer workers; with none, tasks run in submit()
        workers_.push_back(std::move(*t));
    }
}

WorkPool::~WorkPool() {
    // Must precede the joins: a worker leaves run() only once stopping_ is set and the queue is
    // empty.
    cancel();
    for (auto& w : workers_) w.join();
}

std::size_t WorkPool::submit(std::function<void()> task) {
    std::unique_lock lock(mutex_);
    const std::size_t ticket = next_ticket_++;
    // Grows in step with next_ticket_ under the same lock, so a ticket is its own index here.
    finished_.push_back(0);
    if (stopping_) {
        finished_[ticket] = 1;
        return ticket;
    }
    if (workers_.empty()) {
        // mark_done() locks the same non-recursive mutex, so it must be free by then.
        lock.unlock();
        try {
            task();
        } catch (...) {}
        mark_done(ticket);
        return ticket;
    }
    queue_.emplace_back(ticket, std::move(task));
    lock.unlock();
    work_.notify_one();
    return ticket;
}

void WorkPool::wait(std::size_t ticket) {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return ticket < finished_.size() && finished_[ticket] != 0; });
}

bool WorkPool::done(std::size_t ticket) {
    std::lock_guard lock(mutex_);
    return ticket < finished_.size() && finished_[ticket] != 0;
}

void WorkPool::cancel() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    // Dropped tasks count as finished, otherwise a wait() on their tickets would never return.
    for (auto& [ticket, task] : queue_) finished_[ticket] = 1;
    queue_.clear();
    work_.notify_all();
    done_.notify_all();
    done_.wait(lock, [&] { return running_ == 0; });
}

void WorkPool::mark_done(std::size_t ticket) {
    {
        std::lock_guard lock(mutex_);
        finished_[ticket] = 1;
    }
    done_.notify_all();
}

void WorkPool::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping
        auto [ticket, task] = std::move(queue_.front());
        queue_.pop_front();
        ++running_;
        lock.unlock();
        try {
            task();
        } catch (...) {
            // A task records its own failures; one that throws still ends.
        }
        // Destroys what the task captured outside the lock and before its ticket counts as
        // finished.
        task = nullptr;
        lock.lock();
        --running_;
        finished_[ticket] = 1;
        done_.notify_all();
    }
}

unsigned archive_pool_threads() {
    const std::size_t n = platform::processor_count();
    return n <= 1 ? 0 : static_cast<unsigned>(std::min<std::size_t>(n, 16));
}

}  // namespace tf
