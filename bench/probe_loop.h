#pragma once
// The common part of the bench's probe commands (tf_copy_probe, tf_disk_usage_probe,
// tf_compare_probe): a worker of the program runs on a thread of its own while the main
// thread reads its channel as the window does, everything that came since the last look,
// a couple of milliseconds apart (a frame would be longer), until the worker closes it.
#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include "platform/thread.h"
#include "util/channel.h"

namespace tf::bench {

// Runs `worker(sender)` on a new thread and gives every message it sends to `each` on this
// one. False when no thread could be made.
template <class Message, class Worker, class Each>
bool run_worker_polled(Worker&& worker, Each&& each) {
    auto [tx, rx] = make_channel<Message>();
    auto job = platform::ScopedThread::start(
        [tx = std::move(tx), worker = std::forward<Worker>(worker)]() mutable { worker(std::move(tx)); });
    if (!job) return false;
    Message m;
    for (;;) {
        const RecvStatus got = rx.try_recv(m);
        if (got == RecvStatus::Closed) break;
        if (got == RecvStatus::Empty) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        each(m);
    }
    job->join();
    return true;
}

}  // namespace tf::bench
