#pragma once
// The queue of video jobs: starting, stopping and removing jobs, one encode at a time,
// and applying the events of their channels to them. Every function runs on the GUI
// thread, which owns the list.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "video/video_job.h"

namespace tf {

// Starts the job at `index` when it has a probe result: the output name is computed
// again (a name another running job holds counts as taken) and kept in the job while it
// runs, ffmpeg is launched into a hidden file beside it and the run thread started;
// nothing is made under the output name until the encode is complete. A launch that
// fails leaves the job with its result and `running` absent; nothing stays on disk.
void start_video_job(std::vector<VideoJob>& jobs, std::size_t index);
// When no job runs: starts the first job that is queued, not running and without a
// result; a launch that fails moves on to the next such job.
void start_next_video_job(std::vector<VideoJob>& jobs);
// Stops a running encode: the flag, then the process group killed and waited for. The
// job later receives Finished carrying Canceled.
void cancel_video_job_process(RunningEncode& running);
// At exit: every running encode is stopped and its unfinished files removed, since no
// run thread is left to do it.
void stop_video_jobs_at_exit(std::vector<VideoJob>& jobs);
// Stops the job if it runs, deletes it, then starts the next queued job.
void remove_video_job(std::vector<VideoJob>& jobs, std::size_t index);
// A running job is stopped and stays; any other job is deleted. Then the next queued job.
void cancel_or_remove_video_job(std::vector<VideoJob>& jobs, std::size_t index);
// The Start of the compression window: the job's settings become the remembered ones;
// the job waits in the list when another encode runs, else it starts now (and a launch
// failure passes the turn to the next queued job).
void start_or_queue_video_job(std::vector<VideoJob>& jobs, std::size_t index, std::optional<VideoSettings>& remembered);
// A new job takes the place of the first job still being set up, else goes last.
// Returns its index.
std::size_t place_new_video_job(std::vector<VideoJob>& jobs, VideoJob job);
// The index of the job with this id.
std::optional<std::size_t> video_job_index(const std::vector<VideoJob>& jobs, std::uint64_t id);
// The output names held by running jobs (all but the job at `except`): their files are
// not on disk before the end, so a name is free only when it is not one of these either.
std::vector<std::filesystem::path> reserved_video_outputs(const std::vector<VideoJob>& jobs,
                                                          std::optional<std::size_t> except = std::nullopt);
// The output name follows the settings until an encode takes it; it then stays while the
// job runs and after it succeeded, so that it names the file written.
bool video_output_name_frozen(const VideoJob& job);
bool any_video_job_running(const std::vector<VideoJob>& jobs);
// True while a job has its analysis channel or an encode.
bool video_work_under_way(const std::vector<VideoJob>& jobs);

// Appends one ffmpeg line; the oldest goes when a 501st would be kept.
void push_video_log_line(VideoJob& job, std::string line);

// The result line of an outcome, in the language of the moment; `duration_text`
// writes the elapsed seconds.
using DurationText = std::function<std::string(double)>;
VideoJobResult video_result_of(const VideoOutcome& outcome, const DurationText& duration_text);

struct VideoDrain {
    bool encode_ended = false;  // a Finished was applied (or an encode channel closed)
    bool busy = false;          // a job still has its analysis channel or an encode
};
// Drains both channels of every job without waiting and applies their events.
VideoDrain drain_video_job_events(std::vector<VideoJob>& jobs, const DurationText& duration_text);

}  // namespace tf
