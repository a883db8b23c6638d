// The copy job as a command, so that its benchmarks time a whole process beside `cp`:
// the job runs on its own thread while this one reads its messages as the window does.
//
//   tf_copy_probe [--move | --verify] SOURCE DESTINATION_FOLDER
//     copies (or moves, or copies and verifies) SOURCE into DESTINATION_FOLDER; exit 0
//     when the job finished without an item error.
#include <cstdio>
#include <string_view>
#include <variant>

#include "probe_loop.h"
#include "zembops/copy_move.h"
#include "zembops/job_protocol.h"

int main(int argc, char** argv) {
    const std::string_view option = argc == 4 ? argv[1] : "";
    const bool move = option == "--move", verify = option == "--verify";
    if (argc != 3 && !move && !verify) {
        std::fputs("usage: tf_copy_probe [--move | --verify] SOURCE DESTINATION_FOLDER\n", stderr);
        return 2;
    }
    char** paths = argv + (argc == 4 ? 2 : 1);
    const zembops::TransferRequest request = zembops::transfer_request(move, {paths[0]}, paths[1], verify);
    auto [ctx, crx] = tf::make_channel<zembops::JobControl>();
    std::uint64_t errors = 0;
    bool finished = false;
    const bool ran = tf::bench::run_worker_polled<zembops::JobMessage>(
        [&](tf::Sender<zembops::JobMessage> tx) {
            zembops::JobReporter reporter(std::move(tx));
            zembops::transfer_job(request, reporter, crx);
        },
        [&](const zembops::JobMessage& m) {
            if (std::holds_alternative<zembops::msg::ItemError>(m)) ++errors;
            if (std::holds_alternative<zembops::msg::Finished>(m)) finished = true;
        });
    if (!ran) return 4;
    return finished && errors == 0 ? 0 : 1;
}
