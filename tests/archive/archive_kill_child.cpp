// The child process of the archive kill tests: runs one archive job and prints "point N"
// at each of its points (N counts from 0): after the first piece of each member is
// written, and at each Progress message the job sends. At point `stop` it prints "stop"
// and waits to be killed; with stop -1 it runs on, and the test kills it when it reads a
// point line, wherever the job is by then. "done" ends a run that was not killed.
//
//   tf_archive_kill_child extract STOP ARCHIVE DEST_FOLDER
//   tf_archive_kill_child create  STOP DEST.zip SOURCE...
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archive/extract_job.h"
#include "archive/zip_create_job.h"
#include "platform/command_line.h"
#include "platform/thread.h"
#include "util/channel.h"
#include "util/path_utf8.h"

namespace {

int g_stop = -1;
int g_next = 0;
std::mutex g_lines;

void point() {
    std::unique_lock lock(g_lines);
    std::printf("point %d\n", g_next);
    std::fflush(stdout);
    if (g_next == g_stop) {
        std::printf("stop\n");
        std::fflush(stdout);
        lock.unlock();
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    ++g_next;
}

}  // namespace

int main(int argc, char** argv) {
    // UTF-8 text on either system (Windows hands its command line over as UTF-16).
    const std::vector<std::string> all = tf::platform::command_line_arguments(argc, argv);
    if (all.size() < 5) return 2;
    const std::string mode = all[1];
    g_stop = std::atoi(all[2].c_str());
    const std::vector<std::string> args(all.begin() + 3, all.end());
    if (mode != "extract" && mode != "create") return 2;
    if (mode == "extract" && args.size() != 2) return 2;
    auto [mtx, mrx] = tf::make_channel<zembops::JobMessage>();
    auto [ctx, crx] = tf::make_channel<zembops::JobControl>();
    tf::ArchiveJobHooks hooks;
    hooks.after_first_piece = [] { point(); };
    // The job's ends of the channels; the reporter is dropped when the job ends, which
    // closes the messages.
    struct Ends {
        zembops::JobReporter out;
        tf::Receiver<zembops::JobControl> control;
    };
    auto ends = std::make_shared<Ends>(Ends{zembops::JobReporter(std::move(mtx)), std::move(crx)});
    auto job = tf::platform::ScopedThread::start([&, ends] {
        if (mode == "extract") {
            tf::extract_archive_to_folder_thread(ends->out, ends->control, tf::path_from_utf8(args[0]),
                                                 tf::path_from_utf8(args[1]), hooks);
        } else {
            std::vector<std::filesystem::path> sources;
            for (auto it = args.begin() + 1; it != args.end(); ++it) sources.push_back(tf::path_from_utf8(*it));
            tf::zip_create_thread(ends->out, ends->control, sources, tf::path_from_utf8(args[0]), hooks);
        }
        ends->out = zembops::JobReporter();
    });
    if (!job) return 1;
    zembops::JobMessage m;
    while (mrx.recv(m) == tf::RecvStatus::Value)
        if (std::holds_alternative<zembops::msg::Progress>(m)) point();
    job->join();
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
}
