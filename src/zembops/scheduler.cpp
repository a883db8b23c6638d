/*
 * Keeps the job list: queues jobs, starts those whose disks are free, passes controls to the
 * workers and takes in what they send back. start_job turns a queued job into a started one by
 * trading its start closure for a handle. take_job_messages later marks it finished, and
 * remove_ended_jobs drops it after its lifetime. No table of locked disks exists: schedule_jobs
 * works out the busy ones from the list on every call, so it must run again after a job ends for
 * the waiting ones to move.
 */
#include "zembops/scheduler.h"

#include <algorithm>
#include <set>

#include "platform/mounts.h"
#include "util/lang.h"
#include "zembops/path_text.h"

namespace zembops {

using tf::tr;

namespace {

// The pointer goes into the vector, so it is good only until a job is added, erased or swapped.
Job* find_job(std::vector<Job>& jobs, std::uint64_t id) {
    for (auto& j : jobs)
        if (j.id == id) return &j;
    return nullptr;
}

void start_job(Job& job) {
    StartFn fn = std::move(job.start);
    // A moved-from std::function has no specified content, so it is cleared by hand. An empty
    // `start` is what marks the job as started for schedule_jobs and start_job_now.
    job.start = nullptr;
    job.handle = fn();
    job.started_at = tf::now();
    job.waiting_text.reset();
}

void send_control(Job& job, JobControl c) {
    if (job.handle) (void)job.handle->control.send(std::move(c));  // a worker gone has stopped listening
}

}  // namespace

std::uint64_t enqueue_job(JobQueue& queue, JobKind kind, std::string title, std::vector<std::string> disk_keys,
                          JobJournalInfo journal_info, StartFn start) {
    Job job;
    job.title = std::move(title);
    job.disk_keys = std::move(disk_keys);
    job.journal_info = std::move(journal_info);
    job.start = std::move(start);
    job.kind = kind;
    job.id = queue.next_job_id++;
    // Kept aside because `job` is moved into the list before the return.
    const std::uint64_t id = job.id;
    queue.jobs.push_back(std::move(job));
    schedule_jobs(queue.jobs);
    return id;
}

// Walks the list in order and starts each queued job that shares no key with a busy disk. The
// others get the first busy key found as their waiting text.
void schedule_jobs(std::vector<Job>& jobs) {
    std::set<std::string> busy;
    // A started job holds its disks until it is finished, so a paused one, or one waiting for an
    // answer, still blocks others.
    for (const auto& j : jobs)
        if (!j.start && !j.finished)
            for (const auto& k : j.disk_keys) busy.insert(k);
    // Decide every outcome first, then apply them in the same order.
    std::vector<std::pair<Job*, std::optional<std::string>>> outcomes;
    // The outcomes hold pointers into `jobs`, so a start closure run below must not add or remove
    // jobs.
    for (auto& j : jobs) {
        if (!j.is_queued()) continue;
        std::optional<std::string> blocking;
        if (!j.disk_keys.empty() && !busy.empty()) {
            for (const auto& k : j.disk_keys) {
                if (busy.contains(k)) {
                    blocking = k;
                    break;
                }
            }
        }
        // A job about to start claims its disks at once, so two queued jobs on one disk don't both
        // start in this pass. A blocked job claims nothing: with A running on /a, B waiting for /a
        // and /b doesn't keep a later C on /b from starting.
        if (!blocking)
            for (const auto& k : j.disk_keys) busy.insert(k);
        outcomes.emplace_back(&j, std::move(blocking));
    }
    for (auto& [job, blocking] : outcomes) {
        if (blocking) {
            job->waiting_text = std::move(blocking);
        } else {
            start_job(*job);
        }
    }
}

// A queued job is erased on the spot. One with a handle is only asked to cancel and stays listed,
// since its worker runs on until it next reads its controls.
void remove_job(JobQueue& queue, std::uint64_t id) {
    if (Job* j = find_job(queue.jobs, id)) {
        if (j->handle) {
            send_control(*j, ctl::Cancel{});
        } else {
            std::erase_if(queue.jobs, [id](const Job& x) { return x.id == id; });
        }
    }
    schedule_jobs(queue.jobs);
}

void pause_resume_job(std::vector<Job>& jobs, std::uint64_t id) {
    Job* j = find_job(jobs, id);
    if (j == nullptr || !j->handle) return;
    if (j->paused) {
        send_control(*j, ctl::Resume{});
        // The flag follows the order sent, not the worker, which may still finish its current step
        // before it pauses.
        j->paused = false;
    } else {
        send_control(*j, ctl::Pause{});
        j->paused = true;
    }
}

// Skips the disk check on purpose, so the job may run beside another on the same disk. Its keys
// count as busy from the next schedule_jobs on.
void start_job_now(JobQueue& queue, std::uint64_t id) {
    Job* j = find_job(queue.jobs, id);
    if (j == nullptr || !j->start) return;
    start_job(*j);
}

// Moves by place among the queued jobs only, stepping over the rest. With queued jobs at indices 1
// and 3, moving the second by -1 swaps entries 3 and 1 and leaves entry 2 alone. A step past
// either end does nothing.
void move_queued_job(JobQueue& queue, std::uint64_t id, int step) {
    std::vector<std::size_t> queued;
    for (std::size_t i = 0; i < queue.jobs.size(); ++i)
        if (queue.jobs[i].is_queued()) queued.push_back(i);
    auto it = std::find_if(queued.begin(), queued.end(), [&](std::size_t i) { return queue.jobs[i].id == id; });
    if (it == queued.end()) return;
    // Signed, so that a step before the first place comes out negative and is caught below.
    const auto place = static_cast<long long>(it - queued.begin()) + step;
    if (place < 0 || place >= static_cast<long long>(queued.size())) return;
    std::swap(queue.jobs[*it], queue.jobs[queued[static_cast<std::size_t>(place)]]);
    schedule_jobs(queue.jobs);
}

// The first pass settles one direction for all: if even one running job is unpaused, the others
// are paused too; only when all are paused are they resumed. A mixed list thus never swaps its
// states.
void pause_or_resume_all(JobQueue& queue) {
    bool any_running = false, any_unpaused = false;
    for (const auto& j : queue.jobs) {
        if (!j.is_running()) continue;
        any_running = true;
        if (!j.paused) any_unpaused = true;
    }
    if (!any_running) return;
    for (auto& j : queue.jobs) {
        if (!j.is_running()) continue;
        if (any_unpaused && !j.paused) {
            send_control(j, ctl::Pause{});
            j.paused = true;
        } else if (!any_unpaused && j.paused) {
            send_control(j, ctl::Resume{});
            j.paused = false;
        }
    }
}

void clear_finished_jobs(JobQueue& queue) {
    std::erase_if(queue.jobs, [](const Job& j) { return j.finished; });
}

void dismiss_jobs(JobQueue& queue, const std::vector<std::uint64_t>& ids) {
    std::erase_if(queue.jobs, [&](const Job& j) { return std::find(ids.begin(), ids.end(), j.id) != ids.end(); });
}

void answer_conflict(std::vector<Job>& jobs, std::uint64_t id, JobControl answer) {
    Job* j = find_job(jobs, id);
    if (j == nullptr) return;
    send_control(*j, std::move(answer));
    // Clearing the question makes job_is_working count the job again.
    j->pending_conflict.reset();
}

void answer_trash_question(std::vector<Job>& jobs, std::uint64_t id, TrashChoice choice) {
    Job* j = find_job(jobs, id);
    if (j == nullptr) return;
    send_control(*j, ctl::TrashAnswer{choice});
    j->pending_trash_question.reset();
}

std::optional<std::string> path_prefix_key(const Path& path) { return tf::platform::mount_point_of(path); }

void sort_dedup_paths(std::vector<std::string>& keys) {
    std::sort(keys.begin(), keys.end());
    // std::unique drops only neighbours that are equal, so the sort has to come first.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

std::vector<std::string> disk_keys_of(const std::vector<Path>& paths) {
    std::vector<std::string> keys;
    // Paths without a key are left out. If none has one, the list is empty and schedule_jobs never
    // holds the job back.
    for (const auto& p : paths)
        if (auto k = path_prefix_key(p)) keys.push_back(std::move(*k));
    sort_dedup_paths(keys);
    return keys;
}

JobIntake take_job_messages(std::vector<Job>& jobs) {
    JobIntake out;
    for (auto& job : jobs) {
        if (job.finished) continue;
        // Set before the handle check, so a queued job counts as unfinished too, as does one that
        // ends further down in this call.
        out.any_job_unfinished = true;
        if (!job.handle) continue;
        auto finish = [&](std::uint64_t files_done) {
            job.files_done = files_done;
            job.finished = true;
            job.finished_at = tf::now();
            // Taken out and replaced by None, so the information goes into one record at most.
            JobJournalInfo info = std::move(job.journal_info);
            job.journal_info = journal_info::None{};
            if (has_journal_info(info)) {
                FinishedJobRecord rec;
                rec.journal_info = std::move(info);
                rec.files_done = files_done;
                // Depends on the errors already being in the job, which is why the closed-channel
                // branch adds its error before it calls `finish`.
                rec.no_errors = job.errors.empty();
                rec.trashed_items = std::move(job.trashed_items);
                job.trashed_items.clear();
                out.records.push_back(std::move(rec));
            }
            out.any_job_ended = true;
        };
        bool stop = false;
        while (!stop) {
            JobMessage m;
            auto st = job.handle->messages.try_recv(m);
            if (st == tf::RecvStatus::Empty) break;
            // A closed channel counts as a message too, so job_frames asks for a frame that shows
            // the end.
            ++out.messages_read;
            if (st == tf::RecvStatus::Closed) {
                // The worker is gone without its end message: end the job here.
                job.errors.push_back(
                    ItemError{Path{}, std::string(tr("Le traitement s'est arrete sans rendre compte de sa fin.",
                                                     "The job stopped without reporting its end."))});
                // No final count came, so the one from the last progress message is kept.
                finish(job.files_done);
                break;
            }
            std::visit(
                [&](auto& v) {
                    using T = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<T, msg::Started>) {
                        job.files_total = v.files_total;
                        job.bytes_total = v.bytes_total;
                    } else if constexpr (std::is_same_v<T, msg::Progress>) {
                        job.current_item = path_text(v.current);
                        job.files_done = v.files_done;
                        job.files_total = v.files_total;
                        job.bytes_done = v.bytes_done;
                        job.bytes_total = v.bytes_total;
                    } else if constexpr (std::is_same_v<T, msg::ItemError>) {
                        job.errors.push_back(ItemError{std::move(v.path), std::move(v.error)});
                    } else if constexpr (std::is_same_v<T, msg::TrashedItems>) {
                        job.trashed_items = std::move(v.items);
                    } else if constexpr (std::is_same_v<T, msg::MovedItems>) {
                        // The pairs are kept only for a job whose journal information is a move.
                        // They must arrive before Finished, which takes that information away.
                        if (auto* mv = std::get_if<journal_info::Move>(&job.journal_info))
                            mv->moved = std::move(v.pairs);
                    } else if constexpr (std::is_same_v<T, msg::Conflict>) {
                        job.conflict_name =
                            v.destination.has_filename() ? path_text(v.destination.filename()) : std::string();
                        job.pending_conflict = std::move(v.destination);
                        // Reading stops at a question; whatever the worker sent after it stays in
                        // the channel for the next call.
                        stop = true;
                    } else if constexpr (std::is_same_v<T, msg::TrashFailed>) {
                        job.pending_trash_question = PendingTrashQuestion{std::move(v.path), std::move(v.error)};
                        stop = true;
                    } else if constexpr (std::is_same_v<T, msg::Finished>) {
                        finish(v.files_done);
                        stop = true;
                    } else if constexpr (std::is_same_v<T, msg::Cancelled>) {
                        // Unlike `finish`, this makes no record: the journal information is
                        // dropped, while the file count stays at its last value.
                        job.finished = true;
                        job.cancelled = true;
                        job.finished_at = tf::now();
                        job.journal_info = journal_info::None{};
                        out.any_job_ended = true;
                        stop = true;
                    }
                },
                m);
        }
    }
    return out;
}

bool job_is_working(const Job& job) {
    return job.handle.has_value() && !job.finished && !job.paused && !job.pending_conflict &&
           !job.pending_trash_question;
}

JobFrames job_frames(const std::vector<Job>& jobs, const JobIntake& intake) {
    if (std::any_of(jobs.begin(), jobs.end(), job_is_working)) return JobFrames::EveryFrame;
    return intake.messages_read > 0 ? JobFrames::One : JobFrames::None;
}

std::optional<std::chrono::nanoseconds> remove_ended_jobs(std::vector<Job>& jobs, tf::Instant now) {
    std::optional<std::chrono::nanoseconds> next;
    // The predicate also gathers `next` from the ended jobs it keeps. Jobs that haven't ended stay
    // and don't affect it.
    std::erase_if(jobs, [&](const Job& j) {
        if (!j.finished_at) return false;
        // A `now` earlier than the end counts as zero elapsed, so the time left never exceeds the
        // lifetime. Jobs that ended 12 s and 25 s ago have 18 s and 5 s left, and 5 s is returned.
        auto elapsed = now > *j.finished_at ? now - *j.finished_at : tf::Clock::duration::zero();
        if (elapsed >= kEndedJobLifetime) return true;
        auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(kEndedJobLifetime - elapsed);
        if (!next || left < *next) next = left;
        return false;
    });
    return next;
}

}  // namespace zembops
