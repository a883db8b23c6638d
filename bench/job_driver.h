#pragma once
// The common part of the commands that run one job of the program as a whole process
// (tf_remote_job, tf_archive_job): the job runs on the calling thread with channels of its
// own, and its messages are read once it has ended.
#include <cstdio>
#include <utility>
#include <variant>

#include "util/channel.h"
#include "zembops/job.h"
#include "zembops/job_protocol.h"

namespace tf::bench {

// Runs `job(reporter, control)`, then reads every message the job sent: each item error
// goes to stderr. The exit code: 0 when the job ended without an error, 1 otherwise (an
// item error, or a Finished that counts errors).
template <class Job>
int run_job_command(Job&& job) {
    auto [mtx, mrx] = make_channel<zembops::JobMessage>();
    auto [ctx, crx] = make_channel<zembops::JobControl>();
    {
        zembops::JobReporter reporter(std::move(mtx));
        std::forward<Job>(job)(reporter, crx);
    }
    bool clean = true;
    zembops::JobMessage m;
    while (mrx.try_recv(m) == RecvStatus::Value) {
        if (auto* e = std::get_if<zembops::msg::ItemError>(&m)) {
            std::fprintf(stderr, "%s: %s\n", e->path.c_str(), e->error.c_str());
            clean = false;
        } else if (auto* f = std::get_if<zembops::msg::Finished>(&m); f && f->error_count > 0) {
            clean = false;
        }
    }
    return clean ? 0 : 1;
}

}  // namespace tf::bench
