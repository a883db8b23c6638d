// The job queue and the encode run against a fake ffmpeg that waits until it is told
// to finish, and a fake ffprobe that reports a chosen duration.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <thread>

#include "support/files.h"
#include "support/temp_dir.h"
#include "tool_script.h"
#include "util/format.h"
#include "util/lang.h"
#include "video/media_probe.h"
#include "video/video_queue.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string trim_line(std::string s) {
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

// The probe's worker sends its one ProbeFailed whatever the report's reader throws: a
// number beyond a double's range is the JSON library's out_of_range, not a parse error.
TEST(ProbeWorker, AReportWhoseReadingThrowsEndsWithProbeFailed) {
    test::TempDir tmp;
    write_tool_script(tmp / "ffprobe", "echo 1e882\n");
    test::write_file(tmp / "in.mkv", "x");
    auto [tx, rx] = make_channel<VideoJobEvent>();
    ui_language_flag = 1;
    probe_media_info(tx, tmp / "ffprobe", tmp / "in.mkv");
    VideoJobEvent ev;
    ASSERT_EQ(rx.try_recv(ev), RecvStatus::Value);
    const auto* failed = std::get_if<video_event::ProbeFailed>(&ev);
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->text.starts_with("[json.exception.out_of_range")) << failed->text;
    EXPECT_NE(rx.try_recv(ev), RecvStatus::Value);
}

class VideoQueue : public ::testing::Test {
protected:
    void SetUp() override {
        ui_language_flag = 1;
        fs::create_directories(ctl_);
        fs::create_directories(out_);
        // Run n: records its output argument, logs, reports progress, waits for go.n
        // (holding the exit code), writes its output and exits.
        write_tool_script(dir_ / "ffmpeg",
                          "c='" + ctl_.string() +
                              "'\n"
                              "for a in \"$@\"; do out=\"$a\"; done\n"
                              "n=$(cat \"$c/count\" 2>/dev/null || echo 0); n=$((n+1)); echo $n > \"$c/count\"\n"
                              "echo \"$out\" > \"$c/out.$n\"\n"
                              "echo \"started $n\" >&2\n"
                              "printf 'bad \\377 byte\\n   \\n  indented\\n' >&2\n"
                              "echo fps=25; echo speed=2x; echo out_time_us=1000000; echo progress=continue\n"
                              "while [ ! -e \"$c/go.$n\" ]; do sleep 0.02; done\n"
                              "[ -e \"$c/log\" ] && seq \"$(cat \"$c/log\")\" >&2\n"
                              "printf 'data' > \"$out\"\n"
                              "echo progress=end\n"
                              "exit \"$(cat \"$c/go.$n\")\"\n");
        write_tool_script(dir_ / "ffprobe", "cat '" + (ctl_ / "duration").string() + "'\n");
        test::write_file(ctl_ / "duration", "2.000000\n");
    }

    VideoJob job(std::uint64_t id, const std::string& name) {
        VideoJob j;
        j.id = id;
        j.input_path = out_ / name;
        j.ffmpeg_path = dir_ / "ffmpeg";
        j.ffprobe_path = dir_ / "ffprobe";
        MediaInfo m;
        m.path = j.input_path;
        m.width = 320;
        m.height = 240;
        m.duration = 2;
        j.media = m;
        j.settings.encoder = VideoEncoderChoice::Software;
        return j;
    }
    // The go file appears under its name only with its exit code in it: the fake ffmpeg
    // reads it as soon as it exists.
    void release(int run, int code = 0) {
        const fs::path go = ctl_ / ("go." + std::to_string(run));
        const fs::path part = ctl_ / ("go." + std::to_string(run) + ".part");
        test::write_file(part, std::to_string(code));
        fs::rename(part, go);
    }

    // One frame of the logic step: drain, then the start-next rule after an ended encode.
    void frame() {
        const VideoDrain d = drain_video_job_events(jobs_, [](double s) { return format_duration(s); });
        if (d.encode_ended) start_next_video_job(jobs_);
    }
    bool frames_until(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < limit) {
            frame();
            if (done()) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    VideoJob& at(std::uint64_t id) { return jobs_[*video_job_index(jobs_, id)]; }
    std::vector<std::string> names_in_out() {
        std::vector<std::string> v;
        for (const auto& e : fs::directory_iterator(out_)) v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }

    test::TempDir dir_;
    fs::path ctl_ = dir_ / "ctl";
    fs::path out_ = dir_ / "out";
    std::vector<VideoJob> jobs_;
    std::optional<VideoSettings> remembered_;
};

TEST_F(VideoQueue, OneEncodeAtATimeInListOrderAndTheOutputAppearsOnlyWhenDone) {
    jobs_.push_back(job(1, "a.mov"));
    jobs_.push_back(job(2, "b.mov"));
    jobs_.push_back(job(3, "c.mov"));
    jobs_[1].settings.quality = 10;
    start_or_queue_video_job(jobs_, 0, remembered_);
    ASSERT_TRUE(jobs_[0].running);
    EXPECT_EQ(jobs_[0].output_path, out_ / "a_h264_240p.mp4");
    // Queued in the order C then B; B still starts first.
    start_or_queue_video_job(jobs_, 2, remembered_);
    start_or_queue_video_job(jobs_, 1, remembered_);
    ASSERT_TRUE(remembered_);
    EXPECT_EQ(remembered_->quality, 10u);
    EXPECT_TRUE(jobs_[1].queued && jobs_[1].in_list && !jobs_[1].running);
    EXPECT_TRUE(jobs_[2].queued && jobs_[2].in_list);

    ASSERT_TRUE(frames_until([&] { return at(1).percent > 0 && at(1).log_lines.size() >= 3; }));
    EXPECT_FLOAT_EQ(at(1).percent, 50.0f);
    EXPECT_DOUBLE_EQ(at(1).speed, 2.0);
    EXPECT_DOUBLE_EQ(at(1).fps, 25.0);
    // Nothing is under the output name while the encode runs: the job's record holds the
    // name, and ffmpeg writes a hidden file beside it, through the descriptor it inherited.
    EXPECT_EQ(trim_line(test::read_file(ctl_ / "out.1")), "/proc/self/fd/3");
    const std::vector<std::string> hidden = names_in_out();
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_TRUE(hidden[0].starts_with(".tarnwickfiler-tmp-")) << hidden[0];
    EXPECT_EQ(reserved_video_outputs(jobs_), std::vector<fs::path>{out_ / "a_h264_240p.mp4"});
    EXPECT_TRUE(reserved_video_outputs(jobs_, 0).empty());

    release(1);
    ASSERT_TRUE(frames_until([&] { return at(1).result.has_value(); }));
    // Started in the same frame in which the first one's end was taken.
    EXPECT_TRUE(at(2).running);
    EXPECT_FALSE(at(3).running);
    EXPECT_TRUE(at(1).result->ok);
    EXPECT_TRUE(at(1).result->message.starts_with("Done in ")) << at(1).result->message;
    EXPECT_EQ(test::read_file(out_ / "a_h264_240p.mp4"), "data");
    EXPECT_EQ(at(1).log_lines.front(), "started 1");
    EXPECT_EQ(at(1).log_lines[1], "bad \xEF\xBF\xBD byte");  // decoded, and the reading went on
    EXPECT_EQ(at(1).log_lines[2], "  indented");             // blank lines are not logged
    EXPECT_FLOAT_EQ(at(1).percent, 100.0f);

    release(2);
    ASSERT_TRUE(frames_until([&] { return at(2).result.has_value(); }));
    EXPECT_TRUE(at(3).running);
    release(3);
    ASSERT_TRUE(frames_until([&] { return at(3).result.has_value(); }));
    EXPECT_FALSE(video_work_under_way(jobs_));
    // The finished ones are never started again, and nothing hidden is left.
    EXPECT_EQ(names_in_out(), (std::vector<std::string>{"a_h264_240p.mp4", "b_h264_240p.mp4", "c_h264_240p.mp4"}));
}

TEST_F(VideoQueue, CancelAndRemove) {
    jobs_.push_back(job(1, "a.mov"));
    jobs_.push_back(job(2, "b.mov"));
    jobs_.push_back(job(3, "c.mov"));
    start_or_queue_video_job(jobs_, 0, remembered_);
    start_or_queue_video_job(jobs_, 1, remembered_);
    start_or_queue_video_job(jobs_, 2, remembered_);
    // Cancel on a waiting job removes it.
    cancel_or_remove_video_job(jobs_, *video_job_index(jobs_, 3));
    ASSERT_EQ(jobs_.size(), 2u);
    // Cancel on the running one keeps it until it shows the cancelled result; nothing
    // it wrote stays. The next one starts when that end is taken.
    cancel_or_remove_video_job(jobs_, 0);
    ASSERT_EQ(jobs_.size(), 2u);
    EXPECT_TRUE(jobs_[0].running);
    EXPECT_FALSE(jobs_[1].running);
    ASSERT_TRUE(frames_until([&] { return at(1).result.has_value(); }));
    EXPECT_EQ(at(1).result->message, "Canceled.");
    EXPECT_FALSE(at(1).result->ok);
    EXPECT_TRUE(at(2).running);
    // A late cancel after the end changes nothing.
    cancel_or_remove_video_job(jobs_, *video_job_index(jobs_, 1));
    EXPECT_EQ(jobs_.size(), 1u);

    // Removing the running job ends ffmpeg and starts the next queued one in the same call.
    jobs_.push_back(job(4, "d.mov"));
    start_or_queue_video_job(jobs_, 1, remembered_);
    ASSERT_TRUE(at(4).queued);
    remove_video_job(jobs_, *video_job_index(jobs_, 2));
    ASSERT_EQ(jobs_.size(), 1u);
    EXPECT_TRUE(at(4).running);
    remove_video_job(jobs_, 0);
    EXPECT_TRUE(jobs_.empty());
    // The run threads clear their files as they end.
    ASSERT_TRUE(frames_until([&] { return names_in_out().empty(); })) << names_in_out().size();
}

TEST_F(VideoQueue, OutcomesThatLeaveNoFile) {
    struct Case {
        const char* name;
        int code;
        const char* duration;
        const char* message_start;
        const char* message_end;
    };
    const Case cases[] = {
        {"exit 3", 3, "2.0\n", "Failed (code 3) after ", " - partial file removed."},
        {"no duration", 0, "N/A\n", "Done in ", " but the resulting file is invalid (removed)."},
        {"zero duration", 0, "0.000000\n", "Done in ", " but the resulting file is invalid (removed)."},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        jobs_.clear();
        test::write_file(ctl_ / "duration", c.duration);
        jobs_.push_back(job(1, "a.mov"));
        start_or_queue_video_job(jobs_, 0, remembered_);
        ASSERT_TRUE(jobs_[0].running);
        release(++run, c.code);
        ASSERT_TRUE(frames_until([&] { return jobs_[0].result.has_value(); }));
        EXPECT_FALSE(jobs_[0].result->ok);
        EXPECT_TRUE(jobs_[0].result->message.starts_with(c.message_start)) << jobs_[0].result->message;
        EXPECT_TRUE(jobs_[0].result->message.ends_with(c.message_end)) << jobs_[0].result->message;
        EXPECT_TRUE(names_in_out().empty());
    }
}

TEST_F(VideoQueue, ALaunchFailureEndsTheJobAndPassesTheTurnOn) {
    jobs_.push_back(job(1, "a.mov"));
    jobs_.push_back(job(2, "b.mov"));
    jobs_.push_back(job(3, "c.mov"));
    jobs_[1].ffmpeg_path = dir_ / "no-ffmpeg";
    start_or_queue_video_job(jobs_, 0, remembered_);
    start_or_queue_video_job(jobs_, 1, remembered_);
    start_or_queue_video_job(jobs_, 2, remembered_);
    release(1);
    ASSERT_TRUE(frames_until([&] { return at(1).result.has_value(); }));
    ASSERT_TRUE(at(2).result);
    EXPECT_EQ(at(2).result->message, "Could not launch ffmpeg: No such file or directory (os error 2)");
    EXPECT_FALSE(at(2).running);
    EXPECT_TRUE(at(3).running);
    release(2);
    ASSERT_TRUE(frames_until([&] { return at(3).result.has_value(); }));
    // Neither a reservation nor a hidden file of the failed launch stays.
    EXPECT_EQ(names_in_out(), (std::vector<std::string>{"a_h264_240p.mp4", "c_h264_240p.mp4"}));

    // Started directly, a failure also passes the turn to a waiting job.
    jobs_.clear();
    jobs_.push_back(job(4, "d.mov"));
    jobs_.push_back(job(5, "e.mov"));
    jobs_[0].ffmpeg_path = dir_ / "no-ffmpeg";
    jobs_[1].queued = jobs_[1].in_list = true;
    start_or_queue_video_job(jobs_, 0, remembered_);
    EXPECT_EQ(at(4).result->message, "Could not launch ffmpeg: No such file or directory (os error 2)");
    EXPECT_TRUE(at(5).running);
    remove_video_job(jobs_, 1);
}

TEST_F(VideoQueue, StartWithoutProbeDoesNothingAndTheLogKeepsFiveHundredLines) {
    jobs_.push_back(job(1, "a.mov"));
    jobs_[0].media.reset();
    start_video_job(jobs_, 0);
    EXPECT_FALSE(jobs_[0].running);
    EXPECT_FALSE(jobs_[0].result);
    start_video_job(jobs_, 7);  // out of range

    jobs_[0] = job(1, "a.mov");
    test::write_file(ctl_ / "log", "501");
    start_video_job(jobs_, 0);
    release(1);
    ASSERT_TRUE(frames_until([&] { return jobs_[0].result.has_value(); }));
    ASSERT_EQ(jobs_[0].log_lines.size(), 500u);
    EXPECT_EQ(jobs_[0].log_lines.back(), "501");
    EXPECT_EQ(jobs_[0].log_lines.front(), "2");  // "started 1", the two other lines and "1" went first
    // A new run of the same job starts with an empty log.
    fs::remove(ctl_ / "log");
    start_video_job(jobs_, 0);
    ASSERT_TRUE(jobs_[0].running);
    EXPECT_TRUE(jobs_[0].log_lines.empty());
    EXPECT_FALSE(jobs_[0].result);
    EXPECT_EQ(jobs_[0].output_path, out_ / "a_h264_240p (1).mp4");
    release(2);
    ASSERT_TRUE(frames_until([&] { return jobs_[0].result.has_value(); }));
    EXPECT_LT(jobs_[0].log_lines.size(), 10u);
}

TEST_F(VideoQueue, ExitStopsTheRunningEncodeAndLeavesNoFile) {
    jobs_.push_back(job(1, "a.mov"));
    start_video_job(jobs_, 0);
    ASSERT_TRUE(jobs_[0].running);
    ASSERT_TRUE(frames_until([&] { return !jobs_[0].log_lines.empty(); }));
    auto child = jobs_[0].running->child;
    EXPECT_EQ(names_in_out().size(), 1u);  // the hidden file only: the name is held in memory
    stop_video_jobs_at_exit(jobs_);
    EXPECT_TRUE(child->reaped());
    EXPECT_TRUE(names_in_out().empty());
}

TEST_F(VideoQueue, ARunningJobsNameIsTakenForOthersAndAFileThatTakesItMeanwhileIsNeverReplaced) {
    jobs_.push_back(job(1, "a.mov"));
    jobs_.push_back(job(2, "a.mov"));
    start_video_job(jobs_, 0);
    ASSERT_TRUE(jobs_[0].running);
    const fs::path name = out_ / "a_h264_240p.mp4";
    EXPECT_EQ(jobs_[0].output_path, name);
    // A second job of the same input computes past the name the running one holds, when its
    // probe arrives and when its window shows it.
    auto [tx, rx] = make_channel<VideoJobEvent>();
    jobs_[1].analysis_rx.emplace(std::move(rx));
    tx.send(video_event::Probed{*jobs_[1].media});
    frame();
    EXPECT_EQ(jobs_[1].output_path, out_ / "a_h264_240p (1).mp4");
    EXPECT_FALSE(fs::exists(name));

    // Someone else writes a file under the name while the encode runs: the finished output
    // takes the next free name, and that file stays as it was.
    test::write_file(name, "theirs");
    release(1);
    ASSERT_TRUE(frames_until([&] { return jobs_[0].result.has_value(); }));
    ASSERT_TRUE(jobs_[0].result->ok) << jobs_[0].result->message;
    EXPECT_EQ(jobs_[0].output_path, out_ / "a_h264_240p (1).mp4");
    EXPECT_EQ(test::read_file(name), "theirs");
    EXPECT_EQ(test::read_file(out_ / "a_h264_240p (1).mp4"), "data");
    EXPECT_EQ(names_in_out(), (std::vector<std::string>{"a_h264_240p (1).mp4", "a_h264_240p.mp4"}));
}

TEST_F(VideoQueue, AChannelClosedWithoutItsEndIsAnInternalError) {
    auto [tx, rx] = make_channel<VideoJobEvent>();
    VideoJob j = job(1, "a.mov");
    j.running = RunningEncode{std::move(rx), nullptr, zembops::make_cancel_flag()};
    tx.send(video_event::Log{"line"});
    { auto gone = std::move(tx); }
    jobs_.push_back(std::move(j));
    jobs_.push_back(job(2, "b.mov"));
    jobs_[1].queued = true;
    frame();
    ASSERT_TRUE(jobs_[0].result);
    EXPECT_EQ(jobs_[0].result->message, "Internal connection error.");
    EXPECT_EQ(jobs_[0].log_lines.size(), 1u);
    EXPECT_TRUE(jobs_[1].running);
    remove_video_job(jobs_, 1);
}

TEST(VideoResult, TextsOfEveryOutcome) {
    const auto d = [](double s) { return format_duration(s); };
    struct Case {
        VideoOutcome outcome;
        bool ok;
        const char* en;
        const char* fr;
    };
    const Case cases[] = {
        {video_outcome::Done{75}, true, "Done in 1 min 15 s.", "Termine en 1 min 15 s."},
        {video_outcome::DoneInvalid{120}, false, "Done in 2 min but the resulting file is invalid (removed).",
         "Termine en 2 min mais le fichier produit est invalide (supprime)."},
        {video_outcome::Failed{-1073741819, 5, false}, false, "Failed (code -1073741819) after 5 s.",
         "Echec (code -1073741819) apres 5 s."},
        {video_outcome::Failed{std::nullopt, 5, true}, false, "Failed (code ?) after 5 s - partial file removed.",
         "Echec (code ?) apres 5 s - fichier partiel supprime."},
        {video_outcome::Error{"boom"}, false, "Could not launch ffmpeg: boom", "Impossible de lancer ffmpeg : boom"},
        {video_outcome::Canceled{}, false, "Canceled.", "Annule."},
    };
    for (const auto& c : cases) {
        ui_language_flag = 1;
        const auto en = video_result_of(c.outcome, d);
        ui_language_flag = 0;
        const auto fr = video_result_of(c.outcome, d);
        EXPECT_EQ(en.ok, c.ok);
        EXPECT_EQ(en.message, c.en);
        EXPECT_EQ(fr.message, c.fr);
    }
    ui_language_flag = 1;
}

TEST_F(VideoQueue, ALinkSwappedInForTheTemporaryIsNeitherWrittenThroughNorPublished) {
    // Another user who may write in the output folder swaps the hidden file for a link to
    // one of the user's files after it was made and before ffmpeg writes (the fake ffmpeg
    // does the swap itself, then writes where it was told).
    const fs::path victim = dir_ / "victim.txt";
    test::write_file(victim, "the user's own bytes");
    write_tool_script(dir_ / "ffmpeg",
                      "for a in \"$@\"; do out=\"$a\"; done\n"
                      "cd '" +
                          out_.string() +
                          "' || exit 1\n"
                          "for h in .tarnwickfiler-tmp-*; do mv \"$h\" '" +
                          (ctl_ / "taken").string() + "'; ln -s '" + victim.string() +
                          "' \"$h\"; done\n"
                          "printf 'data' > \"$out\"\n"
                          "echo progress=end\n");
    jobs_.push_back(job(1, "a.mov"));
    start_or_queue_video_job(jobs_, 0, remembered_);
    ASSERT_TRUE(jobs_[0].running);
    ASSERT_TRUE(frames_until([&] { return at(1).result.has_value(); }));
    EXPECT_FALSE(at(1).result->ok);
    EXPECT_NE(at(1).result->message.find("The temporary file was replaced by another item"), std::string::npos)
        << at(1).result->message;
    // The link's target is untouched, ffmpeg's bytes went into the file made for it, and
    // neither that file nor the link took the output name; the link is gone.
    EXPECT_EQ(test::read_file(victim), "the user's own bytes");
    EXPECT_EQ(test::read_file(ctl_ / "taken"), "data");
    EXPECT_TRUE(names_in_out().empty());
}

}  // namespace
}  // namespace tf
