/*
 * Runs a job's worker body on a detached thread, with one channel carrying its messages out and
 * another carrying controls in. launch_job builds the channels and the thread's state, the thread
 * enters run_guarded, and the body calls poll_job_control between its steps. The reporter's
 * messages all pass through JobReporter::send, which keeps the end flag and the error count that
 * run_guarded reads once the body has returned or thrown.
 */
#include "zembops/job_protocol.h"

#include <exception>

#include "platform/file_ops.h"
#include "platform/thread.h"
#include "util/lang.h"
#include "util/repaint.h"

namespace zembops {

using tf::tr;

bool poll_job_control(tf::Receiver<JobControl>& control) { return poll_job_control(control, {}); }

// Reads on until the channel is empty, so one call settles everything queued: with Pause, Resume,
// Cancel waiting, it leaves the pause and still returns true for the Cancel.
bool poll_job_control(tf::Receiver<JobControl>& control, const std::function<void()>& before_wait) {
    for (;;) {
        JobControl c;
        auto st = control.try_recv(c);
        if (st == tf::RecvStatus::Empty) return false;
        if (st == tf::RecvStatus::Closed) return true;
        if (std::holds_alternative<ctl::Cancel>(c)) return true;
        if (std::holds_alternative<ctl::Pause>(c)) {
            if (before_wait) before_wait();
            for (;;) {
                JobControl w;
                // This receive blocks, unlike try_recv above. A second Pause read here is
                // discarded, so a single Resume ends the wait however many pauses came before it.
                if (control.recv(w) == tf::RecvStatus::Closed) return true;
                if (std::holds_alternative<ctl::Cancel>(w)) return true;
                if (std::holds_alternative<ctl::Resume>(w)) break;
                // anything else while paused is discarded
            }
        }
        // Resume after a pause, and every stray control: read the next one.
    }
}

void JobReporter::send(JobMessage m) {
    // Both checks must come before the move below, which empties `m`. They count what was handed
    // over, even if the receiver is gone.
    if (std::holds_alternative<msg::Finished>(m) || std::holds_alternative<msg::Cancelled>(m)) ended_ = true;
    if (std::holds_alternative<msg::ItemError>(m)) ++errors_;
    (void)tx_.send(std::move(m));  // a closed receiver wants no more
    tf::job_message_sent();
}

void JobReporter::started(std::uint64_t files_total, std::uint64_t bytes_total) {
    send(msg::Started{files_total, bytes_total});
}

void JobReporter::progress(Path current, std::uint64_t files_done, std::uint64_t files_total, std::uint64_t bytes_done,
                           std::uint64_t bytes_total) {
    send(msg::Progress{std::move(current), files_done, files_total, bytes_done, bytes_total});
}

void JobReporter::item_error(Path path, std::string error) { send(msg::ItemError{std::move(path), std::move(error)}); }

void JobReporter::finished(std::uint64_t files_done, std::uint64_t error_count) {
    send(msg::Finished{files_done, error_count});
}

void JobReporter::cancelled() { send(msg::Cancelled{}); }

bool ProgressPace::due() {
    const tf::Instant t = tf::now();
    // `last_` moves only when the answer is true; if refused calls moved it too, a fast worker
    // would never become due. With a 100 ms interval and a message at 0, a call at 60 is refused
    // and one at 100 passes.
    if (last_ && t - *last_ < interval_) return false;
    last_ = t;
    return true;
}

void run_guarded(const WorkerBody& body, JobReporter& reporter, tf::Receiver<JobControl>& control,
                 const Path& error_path) {
    std::string failure;
    try {
        body(reporter, control);
    } catch (const std::exception& e) {
        failure = std::string(tr("Erreur interne du traitement : ", "Internal error of the job: ")) + e.what();
    } catch (...) {
        failure = std::string(tr("Erreur interne du traitement.", "Internal error of the job."));
    }
    // A body that throws after reporting its end gets no second end message; its failure text is
    // dropped.
    if (reporter.ended()) return;
    if (failure.empty())
        failure = std::string(tr("Le traitement s'est arrete sans rendre compte de sa fin.",
                                 "The job stopped without reporting its end."));
    reporter.item_error(error_path, failure);
    // The count is read after the error above went out and includes it: a body that had sent 2
    // errors finishes with 3.
    reporter.finished(0, reporter.errors_sent());
}

JobHandle launch_job(std::string title, WorkerBody body) {
    auto [mtx, mrx] = tf::make_channel<JobMessage>();
    auto [ctx, crx] = tf::make_channel<JobControl>();
    // The thread owns the worker's ends; they are moved into the body's state.
    struct State {
        WorkerBody body;
        JobReporter reporter;
        tf::Receiver<JobControl> control;
    };
    // Shared, so that the branch for a failed launch can still reach the reporter after the
    // closure took its own reference.
    auto state = std::make_shared<State>(State{std::move(body), JobReporter(mtx), std::move(crx)});
    // Lets the handle's holder see whether the worker's state still exists without keeping it
    // alive.
    std::weak_ptr<const void> worker = state;
    bool ok = tf::platform::spawn_detached_thread(
        [state]() mutable {
            run_guarded(state->body, state->reporter, state->control);
            state.reset();  // closes the channels once the body is done
        },
        std::size_t{2} << 20);
    // The messages wait in the channel until the returned handle is read, so a failed launch ends
    // by the same path as any other job. The count of 1 matches the single error sent.
    if (!ok) {
        state->reporter.item_error({}, std::string(tr("Impossible de demarrer le traitement (pas de fil d'execution).",
                                                      "Could not start the job (no thread could be created).")));
        state->reporter.finished(0, 1);
        state.reset();
    }
    return JobHandle{std::move(mrx), std::move(ctx), std::move(title), std::move(worker)};
}

}  // namespace zembops
