/*
 * Hashes a list of files on a detached thread and reports through a channel.
 * start_checksum_worker() creates the channel and the cancel flag and returns the receiving end
 * with the flag, while checksum_job() sends a Progress after each finished file and a Done at the
 * end. The flag is shared by both sides, so setting it stops the job at its next test.
 */
#include "zembops/checksum/checksum_worker.h"

#include <memory>

#include "platform/file_ops.h"
#include "platform/thread.h"

namespace zembops {
namespace {

// A file that cannot be examined counts as 0 bytes, so it adds nothing to the total.
std::uint64_t size_or_zero(const std::filesystem::path& p) {
    auto info = tf::platform::stat_info(p);
    return info ? info->size : 0;
}

}  // namespace

void checksum_job(tf::Sender<ChecksumProgress> tx, std::vector<std::filesystem::path> paths, CancelFlag cancel) {
    std::vector<ChecksumResult> results;
    results.reserve(paths.size());
    try {
        std::uint64_t bytes_total = 0;
        for (const auto& p : paths) bytes_total += size_or_zero(p);
        std::uint64_t files_done = 0, bytes_done = 0;
        for (const auto& p : paths) {
            if (cancel->load(std::memory_order_relaxed)) break;
            // Asked again just before hashing, so bytes_done can differ from bytes_total if a file
            // changes size meanwhile.
            const std::uint64_t size = size_or_zero(p);
            auto r = sha256_file_cancellable(p, *cancel);
            if (!r) break;  // cancelled during this file: it gets no entry
            ChecksumResult res{p, std::nullopt};
            // `*r` is the file's result and `**r` its digest. A file that failed keeps an entry
            // without digest and still counts as done.
            if (*r) res.digest = **r;
            results.push_back(std::move(res));
            ++files_done;
            bytes_done += size;
            // A closed receiver wants no more.
            (void)tx.send(checksum_msg::Progress{files_done, paths.size(), bytes_done, bytes_total});
        }
    } catch (...) {
        // fall through: Done still goes out with what was hashed
    }
    (void)tx.send(checksum_msg::Done{std::move(results)});  // a closed receiver wants no more
}

ChecksumRun start_checksum_worker(std::vector<std::filesystem::path> paths) {
    auto [tx, rx] = tf::make_channel<ChecksumProgress>();
    CancelFlag flag = make_cancel_flag();
    // Held through a shared pointer because the thread's body moves the paths out only once it
    // runs. If no thread starts, they are still here for the fallback below.
    auto shared_paths = std::make_shared<std::vector<std::filesystem::path>>(std::move(paths));
    bool ok = tf::platform::spawn_detached_thread(
        [tx, shared_paths, flag]() mutable { checksum_job(std::move(tx), std::move(*shared_paths), flag); },
        std::size_t{2} << 20);
    if (!ok) {
        std::vector<ChecksumResult> none;
        for (auto& p : *shared_paths) none.push_back({p, std::nullopt});
        (void)tx.send(checksum_msg::Done{std::move(none)});  // a closed receiver wants no more
    }
    return ChecksumRun{std::move(rx), std::move(flag)};
}

}  // namespace zembops
