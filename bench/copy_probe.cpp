// The copy job as a command, so that its benchmark times a whole process beside `cp -r`:
// the job runs on its own thread while this one reads its messages as the window does,
// everything that came since the last look, a couple of milliseconds apart (a frame
// would be longer).
//
//   tf_copy_probe [--move] SOURCE DESTINATION_FOLDER
//     copies (or moves) SOURCE into DESTINATION_FOLDER; exit 0 when the job finished
//     without an item error.
#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>
#include <variant>

#include "platform/thread.h"
#include "zembops/copy_move.h"
#include "zembops/job_protocol.h"

int main(int argc, char** argv) {
    const bool move = argc == 4 && std::string_view(argv[1]) == "--move";
    if (argc != 3 && !move) {
        std::fputs("usage: tf_copy_probe [--move] SOURCE DESTINATION_FOLDER\n", stderr);
        return 2;
    }
    char** paths = argv + (move ? 2 : 1);
    const zembops::TransferRequest request = zembops::transfer_request(move, {paths[0]}, paths[1], false);
    auto [mtx, mrx] = tf::make_channel<zembops::JobMessage>();
    auto [ctx, crx] = tf::make_channel<zembops::JobControl>();
    auto job = tf::platform::ScopedThread::start([&, mtx = std::move(mtx)]() mutable {
        zembops::JobReporter reporter(std::move(mtx));
        zembops::transfer_job(request, reporter, crx);
    });
    if (!job) return 4;
    std::uint64_t errors = 0;
    bool finished = false;
    zembops::JobMessage m;
    for (;;) {
        const tf::RecvStatus got = mrx.try_recv(m);
        if (got == tf::RecvStatus::Closed) break;
        if (got == tf::RecvStatus::Empty) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        if (std::holds_alternative<zembops::msg::ItemError>(m)) ++errors;
        if (std::holds_alternative<zembops::msg::Finished>(m)) finished = true;
    }
    job->join();
    return finished && errors == 0 ? 0 : 1;
}
