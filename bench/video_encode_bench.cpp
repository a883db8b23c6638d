// A 1080p lavfi clip compressed through the video engine (probe result, output name,
// launch, log and progress readers, ffprobe check, rename into place), beside the same
// ffmpeg command line run directly. The clip lasts 2 s by default; set
// TF_BENCH_VIDEO_SECONDS=10 for the 10-s clip.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/process.h"
#include "video/ffmpeg_args.h"
#include "video/media_probe.h"
#include "video/tools.h"
#include "video/video_queue.h"

namespace {

namespace fs = std::filesystem;
using namespace tf;

// The tools, the input clip's probe data and the folder the outputs share. `ok` turns true only
// after every step of clip() has worked; until then `media` is default and the paths may be empty,
// so a benchmark checks it first.
struct Clip {
    fs::path folder;
    fs::path ffmpeg, ffprobe;
    MediaInfo media;
    bool ok = false;
};

// Built once, on the first call, and shared by both benchmarks, which call it before their timed
// loops. Each early return hands back a Clip with `ok` still false.
const Clip& clip() {
    static const Clip c = [] {
        Clip c;
        const char* env = std::getenv("TF_BENCH_VIDEO_SECONDS");
        // Text that is no number, 0 and negatives all end up as 1 s: "abc" gives atoi 0, then
        // max(1, 0) = 1.
        const int seconds = env ? std::max(1, std::atoi(env)) : 2;
        // The length is part of the folder name (10 gives tf-bench-video-10), so a clip kept from
        // a run with another length is not taken for this one.
        c.folder = fs::temp_directory_path() / ("tf-bench-video-" + std::to_string(seconds));
        fs::create_directories(c.folder);
        c.ffmpeg = locate_tool_exe("ffmpeg").value_or("");
        c.ffprobe = locate_tool_exe("ffprobe").value_or("");
        if (c.ffmpeg.empty() || c.ffprobe.empty()) return c;
        const fs::path input = c.folder / "clip.mp4";
        if (!fs::exists(input)) {
            auto r = platform::run_process({c.ffmpeg.string(),
                                            "-hide_banner",
                                            "-loglevel",
                                            "error",
                                            "-y",
                                            "-nostdin",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "testsrc2=s=1920x1080:r=30:d=" + std::to_string(seconds),
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "sine=d=" + std::to_string(seconds),
                                            "-c:v",
                                            "libx264",
                                            "-preset",
                                            "ultrafast",
                                            "-c:a",
                                            "aac",
                                            "-shortest",
                                            input.string()});
            if (!r || r->exit_code != 0) return c;
        }
        auto [tx, rx] = make_channel<VideoJobEvent>();
        // Runs on this thread. The single try_recv below relies on the event being in the channel
        // by the time this returns.
        probe_media_info(tx, c.ffprobe, input);
        VideoJobEvent ev;
        if (rx.try_recv(ev) != RecvStatus::Value) return c;
        if (auto* p = std::get_if<video_event::Probed>(&ev)) {
            c.media = p->media;
            c.ok = true;
        }
        return c;
    }();
    return c;
}

// Keeps clip.mp4, which both benchmarks read and later runs reuse, and removes the rest, so that
// no iteration meets an earlier output.
void clear_outputs(const fs::path& folder) {
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename() != "clip.mp4") fs::remove(e.path());
}

// Both benchmarks take their settings from here; different ones would make the two times
// incomparable.
VideoSettings bench_settings() {
    VideoSettings s;
    s.encoder = VideoEncoderChoice::Software;
    return s;
}

void BM_VideoEncode_Engine(benchmark::State& state) {
    const Clip& c = clip();
    if (!c.ok) return state.SkipWithError("ffmpeg, ffprobe or the clip is missing");
    for (auto _ : state) {
        state.PauseTiming();
        clear_outputs(c.folder);
        // A new job each time: the wait below ends on `result`, which has to start empty.
        std::vector<VideoJob> jobs(1);
        jobs[0].id = 1;
        jobs[0].input_path = c.media.path;
        jobs[0].ffmpeg_path = c.ffmpeg;
        jobs[0].ffprobe_path = c.ffprobe;
        jobs[0].media = c.media;
        jobs[0].settings = bench_settings();
        state.ResumeTiming();
        start_video_job(jobs, 0);
        // Draining on this thread brings the job's events into `jobs`. The sleep also follows the
        // drain that delivers the result, so the measured time includes at least one 2 ms pause.
        while (!jobs[0].result) {
            drain_video_job_events(jobs, [](double s) { return std::to_string(s); });
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (!jobs[0].result->ok) state.SkipWithError(jobs[0].result->message.c_str());
    }
    clear_outputs(c.folder);
}

void BM_VideoEncode_FfmpegDirect(benchmark::State& state) {
    const Clip& c = clip();
    if (!c.ok) return state.SkipWithError("ffmpeg, ffprobe or the clip is missing");
    std::vector<std::string> argv{c.ffmpeg.string()};
    // The engine's settings and media, with an output beside the clip, where clear_outputs finds
    // it.
    for (auto& a : build_ffmpeg_args(bench_settings(), c.media, {}, false, c.folder / "direct.mp4"))
        argv.push_back(std::move(a));
    for (auto _ : state) {
        state.PauseTiming();
        clear_outputs(c.folder);
        state.ResumeTiming();
        auto r = platform::run_process(argv, 1 << 20);
        if (!r || r->exit_code != 0) state.SkipWithError("ffmpeg failed");
    }
    clear_outputs(c.folder);
}

}  // namespace

// Wall time, because the encoding happens in a child process and hardly shows in this thread's CPU
// time.
BENCHMARK(BM_VideoEncode_FfmpegDirect)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_VideoEncode_Engine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
