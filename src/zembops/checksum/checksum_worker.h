#pragma once
// The checksum worker: SHA-256 of many local files in the background, with
// progress and a cancel flag. Not a queued job: no JobControl, no queue row.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <variant>
#include <vector>

#include "util/channel.h"
#include "zembops/cancel_flag.h"
#include "zembops/checksum/checksum.h"

namespace zembops {

struct ChecksumResult {
    std::filesystem::path path;
    std::optional<Digest> digest;  // absent when opening or reading failed
};

namespace checksum_msg {
struct Progress {
    std::uint64_t files_done = 0;
    std::uint64_t files_total = 0;
    std::uint64_t bytes_done = 0;
    std::uint64_t bytes_total = 0;
};
struct Done {
    std::vector<ChecksumResult> results;  // in input order; fewer after a cancel
};
}  // namespace checksum_msg

using ChecksumProgress = std::variant<checksum_msg::Progress, checksum_msg::Done>;

// The worker body: hashes `paths` in order and always ends with one `Done`.
void checksum_job(tf::Sender<ChecksumProgress> tx, std::vector<std::filesystem::path> paths, CancelFlag cancel);

// What the compare state keeps of a started phase.
struct ChecksumRun {
    tf::Receiver<ChecksumProgress> progress;
    CancelFlag cancel;
};

// Starts `checksum_job` on a detached thread with a new channel and a new flag (the core
// of `spawn_checksum_job`, whose compare-state half belongs to the compare window). When
// no thread can be made, the receiver already holds `Done` with every path undigested.
ChecksumRun start_checksum_worker(std::vector<std::filesystem::path> paths);

}  // namespace zembops
