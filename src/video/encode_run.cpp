#include "video/encode_run.h"

#include <cmath>

#include <fmt/format.h>

#include "platform/file_ops.h"
#include "platform/thread.h"
#include "util/lang.h"
#include "util/lossy_utf8.h"
#include "util/repaint.h"
#include "video/output_name.h"

namespace tf {
namespace {

using namespace std::chrono_literals;

constexpr auto kExitPoll = 100ms;

// The complete file under the output name, or under the next free one when something
// took the name while the encode ran (nothing is ever replaced). Returns the name used.
Result<std::filesystem::path> publish_output(EncodeRun& run) {
    std::filesystem::path name = run.output_path;
    constexpr int kAttempts = 32;
    for (int attempt = 0;; ++attempt) {
        auto moved = run.temp.publish_as(name);
        if (moved) {
            // The file is in place; the flush only hastens it.
            (void)platform::sync_folder(name.parent_path().empty() ? std::filesystem::path(".") : name.parent_path());
            return name;
        }
        if (!platform::is_already_exists(moved.error()) || attempt + 1 >= kAttempts)
            return std::unexpected(moved.error());
        auto next = build_video_output_path(run.media, run.settings);
        if (!next) return std::unexpected(next.error());
        name = *next;
    }
}

double seconds_since(Instant start) {
    const Instant t = now();
    if (t <= start) return 0;
    return std::chrono::duration<double>(t - start).count();
}

}  // namespace

video_event::Progress ProgressParser::current() const {
    video_event::Progress p;
    p.speed = speed_;
    p.fps = fps_;
    p.bitrate = bitrate_;
    return p;
}

std::optional<video_event::Progress> ProgressParser::feed(std::string_view line) {
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    const std::string_view key = line.substr(0, eq);
    const std::string_view value = trim_ascii(line.substr(eq + 1));
    if (key == "fps") {
        if (auto v = parse_decimal(value)) fps_ = *v;
    } else if (key == "speed") {
        std::string_view v = value;
        while (!v.empty() && v.back() == 'x') v.remove_suffix(1);
        if (auto s = parse_decimal(trim_ascii(v))) speed_ = *s;
    } else if (key == "bitrate") {
        bitrate_ = std::string(value);
    } else if (key == "out_time_us") {
        const auto us = parse_unsigned(value);
        if (!us) return std::nullopt;
        const float p =
            duration_ > 0 ? static_cast<float>(static_cast<double>(*us) / 1'000'000.0 / duration_ * 100.0) : 0.0f;
        if (!(p >= 99.9f || std::fabs(p - last_sent_) >= 0.25f)) return std::nullopt;
        last_sent_ = p;
        auto ev = current();
        ev.percent = std::min(p, 100.0f);
        return ev;
    } else if (key == "progress") {
        if (value != "end") return std::nullopt;
        auto ev = current();
        ev.percent = 100.0f;
        return ev;
    }
    return std::nullopt;
}

void read_ffmpeg_progress(Sender<VideoJobEvent> events, platform::InputPipe out, double duration) {
    platform::PipeLineReader reader(std::move(out));
    ProgressParser parser(duration);
    std::string line;
    // Read to the end whatever the bytes: a pipe left unread would stall ffmpeg.
    while (reader.next(line)) {
        if (auto p = parser.feed(lossy_utf8(line))) {
            events.send(std::move(*p));
            request_repaint();
        }
    }
    reader.close();
}

bool output_is_valid(const std::filesystem::path& ffprobe, const std::filesystem::path& file,
                     std::chrono::milliseconds timeout) {
    auto r = run_hidden_command(ffprobe,
                                {"-v", "error", "-show_entries", "format=duration", "-of",
                                 "default=noprint_wrappers=1:nokey=1", tool_path_arg(file)},
                                timeout);
    if (!r) return false;
    const auto d = parse_decimal(trim_ascii(r->out));
    return d && *d > 0;
}

void run_video_job(EncodeRun run) {
    // The end message goes out whatever happens below, and the files are cleared with it.
    struct Finisher {
        EncodeRun& run;
        std::optional<VideoOutcome> outcome;
        ~Finisher() {
            if (!outcome || !std::holds_alternative<video_outcome::Done>(*outcome)) run.temp.discard();
            if (!outcome) outcome = video_outcome::Error{std::string(tr("erreur interne", "internal error"))};
            run.events.send(video_event::Finished{std::move(*outcome)});
            request_repaint();
        }
    } finisher{run, std::nullopt};

    // 1. The progress reader beside this thread; without it the pipe is only drained.
    std::optional<platform::ScopedThread> progress;
    {
        auto t = platform::ScopedThread::start(
            [events = run.events, out = std::make_shared<platform::InputPipe>(std::move(run.out)),
             duration = run.duration]() mutable { read_ffmpeg_progress(events, std::move(*out), duration); });
        if (t) progress = std::move(*t);
    }

    // 2. Standard error, line by line, to its end; blank lines are not sent.
    {
        platform::PipeLineReader reader(std::move(run.err));
        std::string raw;
        while (reader.next(raw)) {
            std::string line = lossy_utf8(raw);
            if (trim_ascii(line).empty()) continue;
            run.events.send(video_event::Log{std::move(line)});
        }
        reader.close();
    }
    // 3. Every Progress is sent before Finished.
    if (progress) progress->join();

    // 4. The end of the process, or a stop.
    bool cancelled = false;
    std::optional<std::string> poll_error;
    std::optional<platform::ExitStatus> status;
    for (;;) {
        if (run.cancel->load()) {
            cancelled = true;
            break;
        }
        auto r = run.child->try_wait();
        if (!r) {
            poll_error = r.error().text;
            break;
        }
        if (*r) {
            status = **r;
            break;
        }
        run.child->wait_exit_for(kExitPoll);
    }
    // 5. Elapsed time.
    const double elapsed = seconds_since(run.start);

    // 6. The outcome; a stop noticed now still counts as one.
    if (cancelled || run.cancel->load()) {
        finisher.outcome = video_outcome::Canceled{};
        return;
    }
    if (poll_error) {
        finisher.outcome = video_outcome::Error{*poll_error};
        return;
    }
    if (status->signal || status->code != 0) {
        video_outcome::Failed failed;
        if (!status->signal) failed.code = status->code;
        failed.elapsed = elapsed;
        failed.partial_removed = run.temp.holds_data();
        finisher.outcome = failed;
        return;
    }
    // The file made for the encode, still under its name: the probe reads that file, and
    // a link swapped in for it is neither read nor published.
    if (auto in_place = run.temp.check_in_place(); !in_place) {
        finisher.outcome = video_outcome::Error{in_place.error().text};
        return;
    }
    if (!output_is_valid(run.ffprobe_path, run.temp.path(), run.probe_timeout)) {
        finisher.outcome = video_outcome::DoneInvalid{elapsed};
        return;
    }
    // The complete file takes the reserved name.
    if (auto s = run.temp.sync_data(); !s) {
        finisher.outcome = video_outcome::Error{s.error().text};
        return;
    }
    if (run.cancel->load()) {
        finisher.outcome = video_outcome::Canceled{};
        return;
    }
    auto put = publish_output(run);
    if (!put) {
        finisher.outcome = video_outcome::Error{put.error().text};
        return;
    }
    finisher.outcome = video_outcome::Done{elapsed, *put};
}

}  // namespace tf
