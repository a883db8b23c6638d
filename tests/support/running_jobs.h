#pragma once
// The end of a fixture whose App queued real jobs: each job whose worker thread still runs
// (its handle's `worker`, set by launch_job; a handle a test made itself has none, so its
// channels, which the test holds open, are never waited on) is cancelled and its messages
// read until its worker has ended. A case may end while a job it queued still moves or
// writes files; the fixture's temporary tree must not be removed beside it (under Wine the
// C++ library's removal of a tree then looked for a moved file for ever).
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/poll_until.h"
#include "zembops/job.h"
#include "zembops/scheduler.h"

namespace tf::test {

// True once every such worker has ended; false, with the test failed and the jobs named,
// when one still ran after `limit` (the caller then leaves its tree in place).
inline bool end_running_jobs(zembops::JobQueue& queue, std::chrono::milliseconds limit = kPollLimit) {
    std::vector<zembops::JobHandle*> running;
    for (auto& job : queue.jobs) {
        if (!job.handle || job.handle->worker.expired()) continue;
        (void)job.handle->control.send(zembops::ctl::Cancel{});  // a worker ending now takes none
        running.push_back(&*job.handle);
    }
    const auto end = std::chrono::steady_clock::now() + limit;
    std::string still_running;
    for (zembops::JobHandle* handle : running) {
        zembops::JobMessage m;
        RecvStatus status = RecvStatus::Value;
        while (status == RecvStatus::Value) {
            // Past the bound, what is there is still read: a worker that has ended is no failure.
            const auto left =
                std::max(std::chrono::steady_clock::duration::zero(), end - std::chrono::steady_clock::now());
            status = handle->messages.recv_for(m, left);
        }
        if (status != RecvStatus::Closed) still_running += " \"" + handle->title + "\"";
    }
    if (still_running.empty()) return true;
    ADD_FAILURE() << "jobs still running " << std::chrono::duration_cast<std::chrono::seconds>(limit).count()
                  << " s after their cancel:" << still_running << "; their temporary tree is left in place";
    return false;
}

}  // namespace tf::test
