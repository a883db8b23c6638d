/*
 * Runs video encodes one at a time from a plain vector of jobs. A request either launches its job
 * or marks it as queued, and the first queued job in vector order takes the next free turn. Each
 * encode is an ffmpeg child watched by a detached thread, which gets its own copies of the inputs
 * and talks back only through a channel. Draining that channel writes progress and results into
 * the jobs and tells the caller when an encode has ended, without starting the next one itself.
 * The vector is changed without a lock, so these functions belong on one thread, and an index
 * holds only until a job is erased.
 */
#include "video/video_queue.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/child_output.h"
#include "platform/file_ops.h"
#include "platform/thread.h"
#include "util/clock.h"
#include "util/lang.h"
#include "util/path_utf8.h"
#include "video/encode_run.h"
#include "video/ffmpeg_args.h"
#include "video/output_name.h"
#include "video/tools.h"

namespace tf {
namespace {

std::string launch_failure_text(std::string_view error) {
    return ui_is_english() ? fmt::format("Could not launch ffmpeg: {}", error)
                           : fmt::format("Impossible de lancer ffmpeg : {}", error);
}

std::string cannot_create_text(const std::filesystem::path& p, std::string_view error) {
    const std::string shown = path_display(p);
    return ui_is_english() ? fmt::format("Cannot create {}: {}", shown, error)
                           : fmt::format("Impossible de creer {} : {}", shown, error);
}

// Jobs behind the erased one move down by one, so indices and references into the vector taken
// earlier must not be used afterwards.
void erase_job(std::vector<VideoJob>& jobs, std::size_t index) {
    jobs.erase(jobs.begin() + static_cast<std::ptrdiff_t>(index));
}

}  // namespace

// Launches the encode without checking whether another is running; the callers do that. A job
// whose media is not known yet is left untouched, still queued and without a result, and
// start_next_video_job relies on this to keep the turn for it.
void start_video_job(std::vector<VideoJob>& jobs, std::size_t index) {
    if (index >= jobs.size() || !jobs[index].media) return;
    VideoJob& job = jobs[index];
    const MediaInfo media = *job.media;
    const VideoSettings settings = job.settings;
    const std::vector<std::string> usable = job.usable_encoders;
    const bool hwaccel = job.hwaccel_auto;

    job.log_lines.clear();
    job.bitrate_text.clear();
    job.speed = job.fps = 0;
    job.percent = 0;
    // With the old result gone, the state after the call tells what happened: running set means
    // launched, a result set means the launch failed.
    job.result.reset();
    job.queued = false;
    // A failure is stored as the job's result and running stays unset, so the caller reads the
    // outcome from the job and not from a return value.
    auto fail = [&](std::string text) { job.result = VideoJobResult{false, std::move(text)}; };

    // The final name is held by this job's record while it runs: nothing is made under it
    // until the complete output is put there.
    auto output = build_video_output_path(media, settings, reserved_video_outputs(jobs, index));
    if (!output) return fail(output.error().text);
    job.output_path = *output;
    // ffmpeg writes a hidden file beside the output, reached through what it is handed,
    // never by a name another user could swap for a link.
    auto temp = platform::ChildOutputFile::create_beside(*output);
    if (!temp) return fail(cannot_create_text(*output, temp.error().text));
    auto undo_files = [&] { temp->discard(); };  // a leftover under a temporary name only

    // The program comes first in the argument list, followed by the ffmpeg options, whose output
    // is the temporary file's argument and not the final path.
    std::vector<std::string> argv{tool_program_arg(job.ffmpeg_path)};
    for (auto& a : build_ffmpeg_args(settings, media, usable, hwaccel, path_from_utf8(temp->child_argument())))
        argv.push_back(std::move(a));
    auto child = platform::spawn_piped(argv, temp->inherited_descriptor());
    if (!child) {
        undo_files();
        return fail(launch_failure_text(child.error().text));
    }
    auto [tx, rx] = make_channel<VideoJobEvent>();
    zembops::CancelFlag cancel = zembops::make_cancel_flag();
    // The run is shared with the thread's lambda instead of being moved into it, so that its
    // temporary file can still be reached here if the thread can't be started.
    auto run = std::make_shared<EncodeRun>();
    run->events = std::move(tx);
    run->ffprobe_path = job.ffprobe_path;
    run->output_path = *output;
    // The path is read before the temporary file is moved into the run; the job keeps it so that
    // the leftover can be discarded at exit.
    const std::filesystem::path temp_path = temp->path();
    run->temp = std::move(*temp);
    run->media = media;
    run->settings = settings;
    run->start = now();
    run->cancel = cancel;
    // The process is held by both the run and the job, which lets a cancel from the interface kill
    // the child while the thread is reading its output.
    run->child = child->process;
    run->out = std::move(child->out);
    run->duration = media.duration;
    run->err = std::move(child->err);
    auto thread = platform::spawn_detached([run] { run_video_job(std::move(*run)); });
    if (!thread) {
        // ffmpeg is already running at this point. It is killed and waited for before the file is
        // discarded, otherwise it could go on writing to it. The discard goes through the run
        // because the local object has been moved from.
        child->process->kill_and_wait();
        run->temp.discard();
        return fail(launch_failure_text(thread.error().text));
    }
    // Set last, once the child and its thread both exist, so a job marked as running has a channel
    // that will deliver its end.
    job.running = RunningEncode{std::move(rx), child->process, cancel, temp_path};
}

std::vector<std::filesystem::path> reserved_video_outputs(const std::vector<VideoJob>& jobs,
                                                          std::optional<std::size_t> except) {
    // Only running jobs hold a name. With jobs 0 and 1 running and 1 excepted, just the path of
    // job 0 is returned; an empty exception equals no index, so nothing is left out.
    std::vector<std::filesystem::path> out;
    for (std::size_t i = 0; i < jobs.size(); ++i)
        if (jobs[i].running && i != except) out.push_back(jobs[i].output_path);
    return out;
}

// After a failed or cancelled run the name is free to change again, since no finished file stands
// under it.
bool video_output_name_frozen(const VideoJob& job) { return job.running.has_value() || (job.result && job.result->ok); }

bool any_video_job_running(const std::vector<VideoJob>& jobs) {
    return std::any_of(jobs.begin(), jobs.end(), [](const VideoJob& j) { return j.running.has_value(); });
}

// Unlike any_video_job_running, this also counts jobs whose analysis channel is still open.
bool video_work_under_way(const std::vector<VideoJob>& jobs) {
    return std::any_of(jobs.begin(), jobs.end(),
                       [](const VideoJob& j) { return j.analysis_rx.has_value() || j.running.has_value(); });
}

void start_next_video_job(std::vector<VideoJob>& jobs) {
    if (any_video_job_running(jobs)) return;
    // Each failed launch clears the queued mark and sets a result, so that job is not found again
    // and the loop ends. If the first queued job fails to launch and the second succeeds, it goes
    // round twice.
    for (;;) {
        auto it = std::find_if(jobs.begin(), jobs.end(),
                               [](const VideoJob& j) { return j.queued && !j.running && !j.result; });
        if (it == jobs.end()) return;
        const auto i = static_cast<std::size_t>(it - jobs.begin());
        start_video_job(jobs, i);
        // Running, or waiting for its probe: the turn stays with it. A failed launch
        // passes the turn on.
        if (jobs[i].running || !jobs[i].result) return;
    }
}

void cancel_video_job_process(RunningEncode& running) {
    // The flag is raised before the kill, so that it is already set when the run thread can notice
    // that the child has ended.
    if (running.cancel) running.cancel->store(true);
    // This blocks until the child is gone. The running record is left in place; the drain clears
    // it when the thread's last message arrives.
    if (running.child) running.child->kill_and_wait();
}

void stop_video_jobs_at_exit(std::vector<VideoJob>& jobs) {
    for (VideoJob& job : jobs) {
        if (!job.running) continue;
        // The detached threads are not waited for, so the file is discarded here by its path,
        // after the child that writes it has ended.
        cancel_video_job_process(*job.running);
        platform::discard_child_output(job.running->temp_path);  // a leftover under a temporary name only
    }
}

void remove_video_job(std::vector<VideoJob>& jobs, std::size_t index) {
    if (index >= jobs.size()) return;
    // The child must be stopped before the erase, which drops the job's hold on it.
    if (jobs[index].running) cancel_video_job_process(*jobs[index].running);
    erase_job(jobs, index);
    // The erased job's end will never be drained, so the turn is passed on here.
    start_next_video_job(jobs);
}

// A running job is only stopped and stays in the vector until the drain gives it a result; a job
// in another state is erased at once.
void cancel_or_remove_video_job(std::vector<VideoJob>& jobs, std::size_t index) {
    if (index < jobs.size()) {
        if (jobs[index].running) cancel_video_job_process(*jobs[index].running);
        else erase_job(jobs, index);
    }
    // After cancelling a running job this does nothing yet, because its running record is still
    // set.
    start_next_video_job(jobs);
}

void start_or_queue_video_job(std::vector<VideoJob>& jobs, std::size_t index,
                              std::optional<VideoSettings>& remembered) {
    if (index >= jobs.size()) return;
    VideoJob& job = jobs[index];
    // The settings are remembered whether or not the launch succeeds.
    remembered = job.settings;
    if (any_video_job_running(jobs)) {
        // A result of an earlier run would keep the queue from ever taking it.
        job.result.reset();
        job.in_list = true;
        job.queued = true;
        return;
    }
    start_video_job(jobs, index);
    // Only a failed launch passes the turn on. A job still without media has neither a running
    // record nor a result, and the queue is left alone.
    if (!jobs[index].running && jobs[index].result) start_next_video_job(jobs);
}

// A job still being set up is replaced in place, so a new choice does not pile up beside it;
// otherwise the job goes to the end.
std::size_t place_new_video_job(std::vector<VideoJob>& jobs, VideoJob job) {
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (jobs[i].being_set_up()) {
            jobs[i] = std::move(job);
            return i;
        }
    }
    jobs.push_back(std::move(job));
    return jobs.size() - 1;
}

// Ids stay with their jobs when others are erased, so a caller that has kept an id looks up the
// current index here.
std::optional<std::size_t> video_job_index(const std::vector<VideoJob>& jobs, std::uint64_t id) {
    for (std::size_t i = 0; i < jobs.size(); ++i)
        if (jobs[i].id == id) return i;
    return std::nullopt;
}

void push_video_log_line(VideoJob& job, std::string line) {
    // The oldest line is dropped once the limit is reached, which bounds the memory a long encode
    // can take.
    if (job.log_lines.size() >= kVideoLogLines) job.log_lines.pop_front();
    job.log_lines.push_back(std::move(line));
}

// The outcome is matched by type at compile time, and the last branch takes whatever the others do
// not name. A new kind of outcome needs its own branch, or it will read as cancelled.
VideoJobResult video_result_of(const VideoOutcome& outcome, const DurationText& duration_text) {
    const bool en = ui_is_english();
    return std::visit(
        [&](const auto& o) -> VideoJobResult {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, video_outcome::Done>) {
                return {true,
                        fmt::format(fmt::runtime(en ? "Done in {}." : "Termine en {}."), duration_text(o.elapsed))};
            } else if constexpr (std::is_same_v<T, video_outcome::DoneInvalid>) {
                return {false,
                        fmt::format(fmt::runtime(en ? "Done in {} but the resulting file is invalid (removed)."
                                                    : "Termine en {} mais le fichier produit est invalide (supprime)."),
                                    duration_text(o.elapsed))};
            } else if constexpr (std::is_same_v<T, video_outcome::Failed>) {
                // An absent exit code is shown as a question mark, as in "Failed (code ?) after".
                const std::string code = o.code ? std::to_string(*o.code) : std::string("?");
                const char* form = o.partial_removed
                                       ? (en ? "Failed (code {}) after {} - partial file removed."
                                             : "Echec (code {}) apres {} - fichier partiel supprime.")
                                       : (en ? "Failed (code {}) after {}." : "Echec (code {}) apres {}.");
                return {false, fmt::format(fmt::runtime(form), code, duration_text(o.elapsed))};
            } else if constexpr (std::is_same_v<T, video_outcome::Error>) {
                return {false, launch_failure_text(o.text)};
            } else {
                return {false, std::string(tr("Annule.", "Canceled."))};
            }
        },
        outcome);
}

// Takes what has already arrived without waiting: an empty channel ends the loop for that job.
VideoDrain drain_video_job_events(std::vector<VideoJob>& jobs, const DurationText& duration_text) {
    VideoDrain drain;
    for (VideoJob& job : jobs) {
        while (job.analysis_rx) {
            VideoJobEvent ev;
            const RecvStatus st = job.analysis_rx->try_recv(ev);
            if (st == RecvStatus::Empty) break;
            if (st == RecvStatus::Closed) {
                // For the analysis a closed channel is the normal end, since its workers just
                // finish and drop their senders. For an encode, below, it counts as an error
                // unless a Finished message came first.
                job.analysis_rx.reset();
                break;
            }
            if (auto* d = std::get_if<video_event::EncodersDetected>(&ev)) {
                job.usable_encoders = std::move(d->detection.usable_encoders);
                job.hwaccel_auto = d->detection.hwaccel_auto;
                // A running or successful encode keeps the name of the file it writes.
                if (job.media && !video_output_name_frozen(job))
                    if (auto out = build_video_output_path(*job.media, job.settings, reserved_video_outputs(jobs)))
                        job.output_path = *out;
            } else if (auto* p = std::get_if<video_event::Probed>(&ev)) {
                // The name is built before the media is moved into the job. If no name can be
                // built, the earlier path stays.
                if (auto out = build_video_output_path(p->media, job.settings, reserved_video_outputs(jobs)))
                    job.output_path = *out;
                job.media = std::move(p->media);
            } else if (auto* f = std::get_if<video_event::ProbeFailed>(&ev)) {
                job.probe_error = std::move(f->text);
            }
        }
        while (job.running) {
            VideoJobEvent ev;
            const RecvStatus st = job.running->events.try_recv(ev);
            if (st == RecvStatus::Empty) break;
            if (st == RecvStatus::Closed) {
                // The run thread ended without its last message.
                job.result = VideoJobResult{
                    false, std::string(tr("Erreur interne de connexion.", "Internal connection error."))};
                job.running.reset();
                drain.encode_ended = true;
                break;
            }
            if (auto* p = std::get_if<video_event::Progress>(&ev)) {
                // Several progress messages may be waiting; each overwrites the one before, so the
                // newest is what gets shown.
                job.speed = p->speed;
                job.fps = p->fps;
                job.percent = p->percent;
                job.bitrate_text = std::move(p->bitrate);
            } else if (auto* l = std::get_if<video_event::Log>(&ev)) {
                push_video_log_line(job, std::move(l->line));
            } else if (auto* f = std::get_if<video_event::Finished>(&ev)) {
                // The complete file may have had to take a numbered name at the end.
                if (const auto* done = std::get_if<video_outcome::Done>(&f->outcome); done && !done->output.empty())
                    job.output_path = done->output;
                // The event is a local copy, so the outcome stays valid when the running record
                // and its channel are dropped on the next line.
                job.result = video_result_of(f->outcome, duration_text);
                job.running.reset();
                drain.encode_ended = true;
                break;
            }
        }
        // Evaluated after both loops, so a job whose analysis or encode ended in this very call no
        // longer counts as busy.
        drain.busy = drain.busy || job.analysis_rx || job.running;
    }
    return drain;
}

}  // namespace tf
