#pragma once
// The worker side of the job protocol: the control check between two steps,
// the reporter that remembers whether the end message went out, and the launch shared by
// every start closure: two channels, one detached thread with a 2 MiB stack,
// a body that catches everything and always ends with `Finished` or `Cancelled`.
#include <functional>
#include <optional>
#include <string>

#include "util/clock.h"
#include "zembops/job.h"

namespace zembops {

// True when the worker must stop now (Cancel, or the GUI dropped its sending end); false
// when it may go on. Blocks only while paused. Other controls are discarded.
bool poll_job_control(tf::Receiver<JobControl>& control);
// The same; `before_wait` runs each time a Pause is read, before the wait for what follows
// it (a worker brings what it holds open to rest there).
bool poll_job_control(tf::Receiver<JobControl>& control, const std::function<void()>& before_wait);

// The worker's sending end. Failed sends are ignored (the GUI may be gone); it remembers
// whether `Finished` or `Cancelled` was sent, so the guard can send one when the body
// ended without it.
class JobReporter {
public:
    JobReporter() = default;
    explicit JobReporter(tf::Sender<JobMessage> tx) : tx_(std::move(tx)) {}
    void send(JobMessage m);
    void started(std::uint64_t files_total, std::uint64_t bytes_total);
    void progress(Path current, std::uint64_t files_done, std::uint64_t files_total, std::uint64_t bytes_done,
                  std::uint64_t bytes_total);
    void item_error(Path path, std::string error);
    void finished(std::uint64_t files_done, std::uint64_t error_count);
    void cancelled();
    bool ended() const { return ended_; }
    std::uint64_t errors_sent() const { return errors_; }

private:
    tf::Sender<JobMessage> tx_;
    bool ended_ = false;
    std::uint64_t errors_ = 0;
};

// Paces the progress messages of a worker that ends many small items in a row: the first
// goes at once, each next one no sooner than `interval` after the last one sent (read on
// tf::now(), so a test's clock rules it). Between two, the worker holds the latest counts
// and sends them before any other message it sends (an error, a question, the end) and
// before it waits on a pause, so the window's counts are exact wherever it looks.
class ProgressPace {
public:
    explicit ProgressPace(tf::Clock::duration interval) : interval_(interval) {}
    // True when a progress message may go now; it is then taken as sent.
    bool due();
    // A progress message went out unpaced: the next one waits from now.
    void sent() { last_ = tf::now(); }

private:
    tf::Clock::duration interval_;
    std::optional<tf::Instant> last_;
};

using WorkerBody = std::function<void(JobReporter&, tf::Receiver<JobControl>&)>;

// Runs a worker body on the calling thread. An exception, or a return without an end
// message, gives an `ItemError` (path `error_path`) and `Finished`, so the job always
// ends and releases its disks.
void run_guarded(const WorkerBody& body, JobReporter& reporter, tf::Receiver<JobControl>& control,
                 const Path& error_path = {});

// The launch: creates both channels and starts `body` on a detached thread
// (2 MiB stack) under run_guarded. When no thread can be made, the returned handle holds
// an `ItemError` and `Finished` already, so the job ends at the next intake.
JobHandle launch_job(std::string title, WorkerBody body);

}  // namespace zembops
