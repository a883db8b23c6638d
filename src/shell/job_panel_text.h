#pragma once
// The figures and texts the two job panels show, computed from the job records alone (no
// drawing): progress fraction, transfer rate and time left, information lines, summaries
// and the queue's footer. Texts follow the application's language flag.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/icon_names.h"
#include "util/clock.h"
#include "zembops/job.h"

namespace tf {

// The icon of a job's kind in both panels.
lucide::IconName job_kind_icon(zembops::JobKind kind);

// bytes_done / bytes_total, else files_done / files_total, else 0; clamped to 0..1.
float job_progress_fraction(const zembops::Job& job);

// The transfer rate of a started, unpaused job running for more than half a second with
// both byte counters non-zero (paused time included in the elapsed time); nullopt when
// one of these does not hold or the rate is not above 0.
struct JobRate {
    std::uint64_t bytes_per_second = 0;  // truncated, saturated to the 64-bit range
    double rate = 0;                     // bytes per second, exact
    double remaining_seconds = 0;        // max(total - done, 0) / rate
};
std::optional<JobRate> job_rate(const zembops::Job& job, Instant now);

// "waiting" / "en attente", or "waiting for {key}" / "en attente de {key}".
std::string job_waiting_text(const zembops::Job& job);
// "Already exists: {}" / "Existe deja : {}" of the pending conflict's destination.
std::string job_conflict_text(const zembops::Job& job);
// "Cannot move to Recycle Bin: {} ({})" / "Impossible de mettre a la corbeille : {} ({})".
std::string job_trash_question_text(const zembops::Job& job);

// --- the progress panel ---
// "{} / {} file(s)" / "{} / {} fichier(s)".
std::string progress_files_text(const zembops::Job& job);
// Byte figures, rate and time left, "paused", the current item, joined by "  -  ".
std::string progress_info_line(const zembops::Job& job, Instant now);
// The summary of a finished job: "Operation canceled.", "Done with {} error(s) out of {}
// item(s).", or "Done: {} item(s) processed." (and their French texts).
std::string progress_summary_text(const zembops::Job& job);
// "{path} : {error}" of one item error.
std::string job_error_line(const zembops::ItemError& error);

// --- the queue panel ---
// The figures the queue panel's header and footer need, over the whole job list.
struct QueueFigures {
    std::size_t running = 0;  // a handle, not finished
    std::size_t queued = 0;   // a start closure, not finished
    bool all_paused = false;  // at least one running job, and all of them paused
};
QueueFigures queue_figures(const std::vector<zembops::Job>& jobs);
// "{} running · {} waiting" / "{} en cours · {} en attente".
std::string queue_counts_text(const QueueFigures& figures);
// "{}/s · {} left" / "{}/s · reste {}" under the rate's conditions, else "paused" /
// "en pause" when paused, else empty.
std::string queue_rate_text(const zembops::Job& job, Instant now);
// "{} / {} file(s) · {} / {}" (bytes only when bytes_total is not 0), then "  ·  " and the
// current item when there is one.
std::string queue_info_line(const zembops::Job& job);
// A finished row: "Canceled.", "{} error(s) out of {} item(s).", or
// "{} item(s) · {size} · {duration}" (and their French texts).
std::string queue_finished_text(const zembops::Job& job);
// "total remaining {}" / "total restant {}", then " · about {}" / " · environ {}" when the
// running jobs have a total rate above 0.
std::string queue_footer_text(const std::vector<zembops::Job>& jobs, Instant now);

}  // namespace tf
