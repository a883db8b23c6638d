// The child process of the kill tests: runs one piece of work and prints "point N" at
// each of its points (N counts from 0). At point `stop` it prints "stop" and waits to be
// killed; with stop -1 it runs on, and the test kills it when it reads a point line,
// wherever the work is by then. "done" ends a run that was not killed.
//
//   tf_kill_child copy   STOP SOURCE DEST_FOLDER VERIFY(0|1) HIDDEN_NAMES(0|1)
//   tf_kill_child move   STOP SOURCE DEST_FOLDER
//   tf_kill_child trash  STOP DATA_HOME ITEM...
//   tf_kill_child config STOP CONFIG_HOME SAVES
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/config_read.h"
#include "app/config_write.h"
#include "platform/file_ops.h"
#include "platform/trash.h"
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
    } else {
        return 2;
    }
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
}
