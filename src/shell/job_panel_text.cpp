/*
 * Derives the figures of a job from its record and turns them into text in the current language.
 * Nothing is kept between calls: the caller passes the job and the present instant, so the same
 * input gives the same figures. job_rate is the common base of the lines that show speed or time
 * left, and its nullopt decides which parts of those lines appear. The counters are not assumed to
 * be consistent, so totals of zero, and more done than announced, have their own outcomes.
 */
#include "shell/job_panel_text.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "util/format.h"
#include "util/lang.h"
#include "util/path_utf8.h"

namespace tf {
namespace {

using zembops::Job;

std::string path_text(const std::filesystem::path& p) { return path_display(p); }

// Seconds from `from` to `to` on the monotonic clock; 0 when the clock went backwards.
double seconds_between(Instant from, Instant to) {
    if (to <= from) return 0.0;
    return std::chrono::duration<double>(to - from).count();
}

// Converting a double outside the target's range to an integer is undefined behaviour, so both
// ends are cut off before the cast.
std::uint64_t saturated(double v) {
    if (!(v > 0.0)) return 0;  // negative and NaN
    // The bound is 2^64, the first value that no longer fits; UINT64_MAX itself has no exact
    // double.
    if (v >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<std::uint64_t>(v);
}

std::string bytes_pair(const Job& job) {
    return fmt::format("{} / {}", format_byte_size(job.bytes_done), format_byte_size(job.bytes_total));
}

// Bytes still to move by a running job (0 when more was done than announced).
std::uint64_t bytes_left(const Job& job) {
    // Compared before subtracting because the counters are unsigned: 120 done of 100 would
    // otherwise wrap to a huge number instead of giving 0.
    return job.bytes_done >= job.bytes_total ? 0 : job.bytes_total - job.bytes_done;
}

}  // namespace

lucide::IconName job_kind_icon(zembops::JobKind kind) {
    using K = zembops::JobKind;
    switch (kind) {
        case K::Copy: return "copy";
        case K::Move: return "scissors";
        case K::Delete: return "trash-2";
        case K::Restore: return "undo-2";
        case K::Extract: return "file-archive";
        case K::Compress: return "archive";
        case K::Upload:
        case K::Download: return "globe";
    }
    // Reached only by a value outside the cases above. With no default label, the compiler can
    // warn when a new kind is left out of the switch.
    return "copy";
}

float job_progress_fraction(const Job& job) {
    // Bytes take precedence over files. With bytes_total 0 and 3 of 4 files done the result is
    // 0.75; with both totals 0 it stays 0, and neither division is reached. The clamp covers
    // counters that run past their total.
    float f = 0.0f;
    if (job.bytes_total != 0) f = static_cast<float>(job.bytes_done) / static_cast<float>(job.bytes_total);
    else if (job.files_total != 0) f = static_cast<float>(job.files_done) / static_cast<float>(job.files_total);
    return std::clamp(f, 0.0f, 1.0f);
}

std::optional<JobRate> job_rate(const Job& job, Instant now) {
    // Must come first: the next line dereferences started_at. Returning nullopt for a paused job
    // is also what lets the callers show "paused" where the rate would stand.
    if (!job.started_at || job.paused) return std::nullopt;
    const double elapsed = seconds_between(*job.started_at, now);
    if (!(elapsed > 0.5) || job.bytes_done == 0 || job.bytes_total == 0) return std::nullopt;
    // An average since the start, not a momentary speed: 1000 of 4000 bytes after 2 seconds give
    // 500 bytes per second and 6 seconds left.
    const double rate = static_cast<double>(job.bytes_done) / elapsed;
    if (!(rate > 0.0)) return std::nullopt;
    JobRate r;
    r.rate = rate;
    r.bytes_per_second = saturated(rate);
    r.remaining_seconds = static_cast<double>(bytes_left(job)) / rate;
    return r;
}

std::string job_waiting_text(const Job& job) {
    if (!job.waiting_text) return std::string(tr("en attente", "waiting"));
    return fmt::format("{} {}", tr("en attente de", "waiting for"), *job.waiting_text);
}

std::string job_conflict_text(const Job& job) {
    // Without a pending conflict the path is empty and only the label is shown.
    const std::string dest = job.pending_conflict ? path_text(*job.pending_conflict) : std::string();
    return fmt::format("{} {}", tr("Existe deja :", "Already exists:"), dest);
}

std::string job_trash_question_text(const Job& job) {
    std::string path, error;
    if (job.pending_trash_question) {
        path = path_text(job.pending_trash_question->path);
        error = job.pending_trash_question->error;
    }
    return fmt::format("{} {} ({})", tr("Impossible de mettre a la corbeille :", "Cannot move to Recycle Bin:"), path,
                       error);
}

std::string progress_files_text(const Job& job) {
    return fmt::format("{} / {} {}", job.files_done, job.files_total, tr("fichier(s)", "file(s)"));
}

std::string progress_info_line(const Job& job, Instant now) {
    std::vector<std::string> parts;
    if (job.bytes_total != 0) parts.push_back(bytes_pair(job));
    // fmt::runtime is needed because the format string is picked while running, which rules out
    // the compile-time check. Both languages must therefore take the same arguments in the same
    // order.
    if (auto r = job_rate(job, now))
        parts.push_back(fmt::format(fmt::runtime(ui_is_english() ? "{}/s - {} left" : "{}/s - reste {}"),
                                    format_byte_size(r->bytes_per_second), format_duration(r->remaining_seconds)));
    if (job.paused) parts.emplace_back(tr("en pause", "paused"));
    if (!job.current_item.empty()) parts.push_back(job.current_item);
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += "  -  ";
        out += p;
    }
    return out;
}

std::string progress_summary_text(const Job& job) {
    // Cancellation is tested first, so a cancelled job that also had errors reports only the
    // cancellation.
    if (job.cancelled) return std::string(tr("Operation annulee.", "Operation canceled."));
    const std::uint64_t errors = job.errors.size();
    // The item count is errors plus files_done, not files_total: 2 errors and 8 files done read as
    // 2 out of 10.
    if (errors != 0)
        return fmt::format(fmt::runtime(ui_is_english() ? "Done with {} error(s) out of {} item(s)."
                                                        : "Termine avec {} erreur(s) sur {} element(s)."),
                           errors, errors + job.files_done);
    return fmt::format(
        fmt::runtime(ui_is_english() ? "Done: {} item(s) processed." : "Termine : {} element(s) traite(s)."),
        job.files_done);
}

std::string job_error_line(const zembops::ItemError& error) {
    return fmt::format("{} : {}", path_text(error.path), error.error);
}

QueueFigures queue_figures(const std::vector<Job>& jobs) {
    QueueFigures f;
    bool any_unpaused = false;
    for (const Job& j : jobs) {
        if (j.is_running()) {
            ++f.running;
            if (!j.paused) any_unpaused = true;
        }
        if (j.is_queued()) ++f.queued;
    }
    // False when nothing runs, so an empty or purely waiting list does not count as paused. Two
    // running jobs with one paused also give false.
    f.all_paused = f.running != 0 && !any_unpaused;
    return f;
}

std::string queue_counts_text(const QueueFigures& figures) {
    return fmt::format(
        fmt::runtime(ui_is_english() ? "{} running \u00b7 {} waiting" : "{} en cours \u00b7 {} en attente"),
        figures.running, figures.queued);
}

std::string queue_rate_text(const Job& job, Instant now) {
    if (auto r = job_rate(job, now))
        return fmt::format(fmt::runtime(ui_is_english() ? "{}/s \u00b7 {} left" : "{}/s \u00b7 reste {}"),
                           format_byte_size(r->bytes_per_second), format_duration(r->remaining_seconds));
    // Reached when there is no rate. A job that is merely too young for one, or has no byte total,
    // falls through to the empty text.
    if (job.paused) return std::string(tr("en pause", "paused"));
    return {};
}

std::string queue_info_line(const Job& job) {
    std::string out = fmt::format("{} / {} {}", job.files_done, job.files_total, tr("fichier(s)", "file(s)"));
    if (job.bytes_total != 0) out += " \u00b7 " + bytes_pair(job);
    if (!job.current_item.empty()) out += "  \u00b7  " + job.current_item;
    return out;
}

std::string queue_finished_text(const Job& job) {
    if (job.cancelled) return std::string(tr("Annulee.", "Canceled."));
    const std::uint64_t errors = job.errors.size();
    if (errors != 0)
        return fmt::format(
            fmt::runtime(ui_is_english() ? "{} error(s) out of {} item(s)." : "{} erreur(s) sur {} element(s)."),
            errors, errors + job.files_done);
    // Plain difference of the two instants, pauses included; 0 when either one is missing.
    const double duration =
        job.started_at && job.finished_at ? seconds_between(*job.started_at, *job.finished_at) : 0.0;
    return fmt::format(
        fmt::runtime(ui_is_english() ? "{} item(s) \u00b7 {} \u00b7 {}" : "{} element(s) \u00b7 {} \u00b7 {}"),
        job.files_done, format_byte_size(job.bytes_done), format_duration(duration));
}

std::string queue_footer_text(const std::vector<Job>& jobs, Instant now) {
    std::uint64_t remaining = 0;
    double total_rate = 0.0;
    for (const Job& j : jobs) {
        // Waiting and finished jobs are left out, so the footer covers running work only.
        if (!j.is_running()) continue;
        if (j.bytes_total != 0) remaining += bytes_left(j);
        // A paused job has added its bytes above but adds no rate here. With 6000 bytes left at
        // 500 per second beside a paused job with 4000 left, the estimate is 10000 / 500 = 20
        // seconds.
        if (auto r = job_rate(j, now)) total_rate += r->rate;
    }
    std::string out = fmt::format("{} {}", tr("total restant", "total remaining"), format_byte_size(remaining));
    // Avoids dividing by zero; without a rate only the remaining size is shown.
    if (total_rate > 0.0)
        out += fmt::format(" \u00b7 {} {}", tr("environ", "about"),
                           format_duration(static_cast<double>(remaining) / total_rate));
    return out;
}

}  // namespace tf
