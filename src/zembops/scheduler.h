#pragma once
// The job queue and its per-disk scheduler, and the job part of the logic
// step that does not need the application record. All of it runs on the GUI thread.
//
// The application record holds one `JobQueue` (the job list and the job counter); its
// logic step calls `take_job_messages`, journals the records, calls `schedule_jobs` when
// a job ended, then `remove_ended_jobs`, and asks for frames as the results say.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "zembops/job.h"

namespace zembops {

struct JobQueue {
    std::vector<Job> jobs;
    std::uint64_t next_job_id = 1;
};

// --- queue operations ---
// Appends a new job (id from the counter) and schedules. Returns the new job's id.
std::uint64_t enqueue_job(JobQueue& queue, JobKind kind, std::string title, std::vector<std::string> disk_keys,
                          JobJournalInfo journal_info, StartFn start);
void schedule_jobs(std::vector<Job>& jobs);
void remove_job(JobQueue& queue, std::uint64_t id);
void pause_resume_job(std::vector<Job>& jobs, std::uint64_t id);
void start_job_now(JobQueue& queue, std::uint64_t id);
void move_queued_job(JobQueue& queue, std::uint64_t id, int step);
void pause_or_resume_all(JobQueue& queue);
void clear_finished_jobs(JobQueue& queue);
void dismiss_jobs(JobQueue& queue, const std::vector<std::uint64_t>& ids);

// Answering a question: sends the answer when the job has a handle, and always clears
// the job's pending question. Unknown ids do nothing.
void answer_conflict(std::vector<Job>& jobs, std::uint64_t id, JobControl answer);
void answer_trash_question(std::vector<Job>& jobs, std::uint64_t id, TrashChoice choice);

// --- disk keys ---
// The disk key of a local path: the mount point of the file system holding it (or its
// nearest existing ancestor). nullopt for a path without one (relative, virtual).
// Remote and archive locations get their keys from their tab's kind, never from here.
std::optional<std::string> path_prefix_key(const Path& path);
// Sorts ascending by bytes and removes adjacent duplicates, in place.
void sort_dedup_paths(std::vector<std::string>& keys);
// The keys of every path that has one, sorted and without duplicates.
std::vector<std::string> disk_keys_of(const std::vector<Path>& paths);

// --- the job intake of the logic step ---
struct JobIntake {
    std::vector<FinishedJobRecord> records;  // in the order their Finished was read
    bool any_job_ended = false;              // a Finished or Cancelled was read
    bool any_job_unfinished = false;         // some job had finished false when reached
    std::size_t messages_read = 0;           // job messages taken in, end messages included
};
// Drains every started, unfinished job's messages without waiting.
// A job whose channel is found closed without an end message (its worker is gone) is
// ended as Finished with one ItemError, so its disks are released.
JobIntake take_job_messages(std::vector<Job>& jobs);
// Drops every job that ended 30 s or more before `now`; returns the smallest time left
// among the ended jobs that stay (when the next frame must run), or nullopt.
std::optional<std::chrono::nanoseconds> remove_ended_jobs(std::vector<Job>& jobs, tf::Instant now);

inline constexpr std::chrono::seconds kEndedJobLifetime{30};

// Whether a job's worker is at work now: started, not ended, not paused and not stopped
// at a question waiting for its answer.
bool job_is_working(const Job& job);

// The frames the job part of the logic step asks for: one every frame while some job is
// at work (its progress moves on); otherwise one when this step took in a job message
// (a question, an end, the last progress of a pausing job), else none, since nothing the
// jobs show changes.
enum class JobFrames { None, One, EveryFrame };
JobFrames job_frames(const std::vector<Job>& jobs, const JobIntake& intake);

}  // namespace zembops
