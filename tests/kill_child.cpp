// The child process of the kill tests: runs one piece of work and prints "point N" at
// each of its points (N counts from 0). At point `stop` it prints "stop" and waits to be
// killed; with stop -1 it runs on, and the test kills it when it reads a point line,
// wherever the work is by then. "done" ends a run that was not killed.
//
//   tf_kill_child copy   STOP SOURCE DEST_FOLDER VERIFY(0|1) HIDDEN_NAMES(0|1)
//   tf_kill_child move   STOP SOURCE DEST_FOLDER
//   tf_kill_child trash  STOP DATA_HOME ITEM...
//   tf_kill_child config STOP CONFIG_HOME SAVES
//   tf_kill_child download STOP SERVER_FOLDER DEST_FOLDER HIDDEN_NAMES(0|1) NAME...
//   tf_kill_child encode STOP INPUT FFMPEG FFPROBE GATE
//   tf_kill_child rename STOP PLAN_FOLDER FOLDER COUNT UNDO(0|1)
//   tf_kill_child save   STOP FILE BYTES
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/actions/apply_dialog.h"
#include "app/actions/undo.h"
#include "app/app.h"
#include "app/config_read.h"
#include "app/config_write.h"
#include "editor/editor_file.h"
#include "journal/rename_plan.h"
#include "pane/pane_test_support.h"
#include "platform/file_ops.h"
#include "platform/trash.h"
#include "remote/remote_connect.h"
#include "remote/remote_jobs.h"
#include "util/lang.h"
#include "video/video_queue.h"
#include "zembops/copy_move.h"
#include "zembops/job_protocol.h"

namespace {

int g_stop = -1;
int g_next = 0;

void point() {
    std::printf("point %d\n", g_next);
    std::fflush(stdout);
    if (g_next == g_stop) {
        std::printf("stop\n");
        std::fflush(stdout);
        for (;;) ::pause();
    }
    ++g_next;
}

void run(const zembops::TransferRequest& req, const zembops::TransferHooks& hooks) {
    auto [mtx, mrx] = tf::make_channel<zembops::JobMessage>();
    auto [ctx, crx] = tf::make_channel<zembops::JobControl>();
    zembops::JobReporter r(std::move(mtx));
    zembops::transfer_job(req, r, crx, hooks);
}

zembops::TransferHooks point_hooks() {
    zembops::TransferHooks hooks;
    hooks.before_item = [](const zembops::TransferItem&) { point(); };
    hooks.after_data_copied = [](const zembops::Path&) -> tf::Result<void> {
        point();
        return {};
    };
    return hooks;
}

// A folder-backed server whose downloads hand their bytes on in pieces, a point before
// each piece.
class PacedFs : public tf::test::FolderRemoteFs {
public:
    using FolderRemoteFs::FolderRemoteFs;
    tf::TransferOutcome download_into(const std::string& remote, const tf::DownloadSink& sink,
                                      const std::shared_ptr<tf::ProgressCounter>& progress,
                                      const tf::SharedJobControl& control) override {
        return FolderRemoteFs::download_into(
            remote,
            [&](const char* data, std::size_t size) -> tf::Result<void> {
                constexpr std::size_t kPiece = 256 * 1024;
                for (std::size_t at = 0; at < size; at += kPiece) {
                    point();
                    if (auto w = sink(data + at, std::min(kPiece, size - at)); !w) return w;
                }
                return {};
            },
            progress, control);
    }
};

// Downloads NAME... from the server folder into the destination folder.
int download(const std::string& server, const std::string& dest, const std::vector<std::string>& names) {
    const tf::RemoteConnector connect =
        [server](const tf::RemoteLocation&, const tf::HostKeyCallback&) -> tf::Result<std::unique_ptr<tf::RemoteFs>> {
        return std::make_unique<PacedFs>(server);
    };
    std::vector<tf::RemoteSourceItem> items;
    for (const std::string& n : names) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(std::filesystem::path(server) / n, ec);
        items.push_back({"/" + n, n, ec ? 0 : size, false});
    }
    auto [mtx, mrx] = tf::make_channel<zembops::JobMessage>();
    auto [ctx, crx] = tf::make_channel<zembops::JobControl>();
    zembops::JobReporter r(std::move(mtx));
    tf::remote_download_job(tf::RemoteLocation{}, items, dest, false, r, crx, connect);
    return 0;
}

// Encodes INPUT with the given tools: a point once the encode runs, one per line ffmpeg
// logs, one at the end. After each point but the last, a line written into the gate
// lets the fake ffmpeg write its next piece.
int encode(const std::string& input, const std::string& ffmpeg, const std::string& ffprobe, const std::string& gate) {
    // Read and written here, so that opening it never blocks and ffmpeg sees its end when
    // this process dies; not inherited by ffmpeg.
    const int fd = ::open(gate.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return 1;
    auto go = [fd] { return ::write(fd, "go\n", 3) == 3; };
    std::vector<tf::VideoJob> jobs(1);
    tf::VideoJob& job = jobs[0];
    job.id = 1;
    job.input_path = input;
    job.ffmpeg_path = ffmpeg;
    job.ffprobe_path = ffprobe;
    tf::MediaInfo media;
    media.path = input;
    media.width = 320;
    media.height = 240;
    media.duration = 2;
    job.media = media;
    job.settings.encoder = tf::VideoEncoderChoice::Software;
    tf::start_video_job(jobs, 0);
    if (!job.running) return 1;
    point();
    if (!go()) return 1;
    std::size_t logged = 0;
    while (!job.result) {
        (void)tf::drain_video_job_events(jobs, [](double) { return std::string(); });  // job.result is read instead
        for (; logged < job.log_lines.size(); ++logged) {
            point();
            if (!go()) return 1;
        }
        if (!job.result) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    point();
    return job.result->ok ? 0 : 1;
}

// Renames f0 .. f<COUNT-1> of FOLDER each to the next one's name (the last to f0) in one
// batch, keeping its plan in PLAN_FOLDER: a point after the plan is written and after each
// step. With UNDO 1 the batch runs without points and its undo is the run with them.
int rename(const std::string& plan_folder, const std::string& folder, int count, bool undo) {
    tf::App app;
    app.config = tf::app_config_default();
    app.panes[0] = tf::new_pane(folder, false);
    app.panes[1] = tf::new_pane(folder, false);
    app.journal.plan_folder = plan_folder;
    tf::action::BatchRename batch;
    batch.side = tf::PaneSide::Left;
    for (int i = 0; i < count; ++i)
        batch.renames.push_back(
            {std::filesystem::path(folder) / ("f" + std::to_string(i)), "f" + std::to_string((i + 1) % count)});
    if (!undo) tf::set_rename_step_hook_for_tests(point);
    tf::apply_dialog_result(app, std::move(batch));
    if (app.journal.entries.size() != 1) return 1;
    if (undo) {
        tf::set_rename_step_hook_for_tests(point);
        tf::undo_last(app);
        if (!app.journal.entries.front().undone) return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    g_stop = std::atoi(argv[2]);
    if (mode == "copy" && argc == 7) {
        if (std::string(argv[6]) == "1") tf::platform::force_fs_fallbacks({.no_unnamed_files = true});
        run(zembops::transfer_request(false, {argv[3]}, argv[4], std::string(argv[5]) == "1"), point_hooks());
    } else if (mode == "move" && argc == 5) {
        zembops::TransferHooks hooks = point_hooks();
        hooks.remove_source = [](const zembops::Path& src) -> tf::Result<void> {
            point();
            return tf::platform::remove_file(src);
        };
        run(zembops::transfer_request(true, {argv[3]}, argv[4], false), hooks);
    } else if (mode == "trash" && argc >= 4) {
        ::setenv("XDG_DATA_HOME", argv[3], 1);
        for (int i = 4; i < argc; ++i) {
            point();
            if (auto moved = tf::platform::move_to_trash(argv[i]); !moved) {
                std::fprintf(stderr, "%s\n", moved.error().text.c_str());
                return 1;
            }
        }
    } else if (mode == "config" && argc == 5) {
        ::setenv("XDG_CONFIG_HOME", argv[3], 1);
        const int saves = std::atoi(argv[4]);
        tf::AppConfig config = tf::app_config_default();
        for (int k = 0; k < 4000; ++k)
            config.favorites.push_back("/a/rather/long/favorite/folder/" + std::to_string(k));
        for (int i = 0; i < saves; ++i) {
            config.left_path = "/saved/" + std::to_string(i);
            tf::ConfigSaveState state;
            if (auto saved = tf::save_config(config, state); !saved) {
                std::fprintf(stderr, "%s\n", saved.error().text.c_str());
                return 1;
            }
            point();
        }
    } else if (mode == "download" && argc >= 7) {
        if (std::string(argv[5]) == "1") tf::platform::force_fs_fallbacks({.no_unnamed_files = true});
        if (int rc = download(argv[3], argv[4], std::vector<std::string>(argv + 6, argv + argc)); rc != 0) return rc;
    } else if (mode == "encode" && argc == 7) {
        if (int rc = encode(argv[3], argv[4], argv[5], argv[6]); rc != 0) return rc;
    } else if (mode == "rename" && argc == 7) {
        tf::ui_language_flag = 1;
        if (int rc = rename(argv[3], argv[4], std::atoi(argv[5]), std::string(argv[6]) == "1"); rc != 0) return rc;
    } else if (mode == "save" && argc == 5) {
        if (auto written = tf::write_editor_file(argv[3], argv[4], point); !written) {
            std::fprintf(stderr, "%s\n", written.error().text.c_str());
            return 1;
        }
    } else {
        return 2;
    }
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
}
