/*
 * Hashes a source file and its copy, either one after the other or at the same time on two
 * threads. side_by_side() judges from the storage under the two paths whether parallel reading
 * makes sense, and hash() is told the choice through `at_once`. The second thread is started at
 * the first parallel request and kept for later pairs; it takes source paths from one channel and
 * answers on another. When it cannot be used, the calling thread hashes both files.
 */
#include "zembops/checksum/pair_hash.h"

#include <memory>
#include <optional>
#include <utility>

#include "platform/file_ops.h"
#include "platform/thread.h"
#include "util/channel.h"

namespace zembops {

namespace fsx = tf::platform;

bool hash_side_by_side(const HashPlace& source, const HashPlace& destination, bool source_cached) {
    // A cached source is read from memory, so only the destination's disk has work to do.
    if (source_cached) return true;
    if (source.storage.media == fsx::StorageMedia::NonRotational &&
        destination.storage.media == fsx::StorageMedia::NonRotational)
        return true;
    // Two partitions of one disk have different file systems but the same disk name, and so give
    // false. File systems are compared only when a disk name is unknown.
    if (!source.storage.disk.empty() && !destination.storage.disk.empty())
        return source.storage.disk != destination.storage.disk;
    return source.file_system != destination.file_system;
}

// The second thread: hashes each source path it is sent and sends the digest back.
struct PairHasher::Helper {
    std::optional<tf::Sender<std::filesystem::path>> to;
    tf::Receiver<tf::Result<Digest>> from;
    fsx::ScopedThread thread;

    ~Helper() {
        // Must come before join(): closing the channel is what ends the thread's recv() loop, and
        // join() would otherwise wait forever. A hash already running is finished first.
        to.reset();  // the thread's loop ends
        thread.join();
    }
};

PairHasher::PairHasher() = default;
PairHasher::~PairHasher() = default;

tf::Result<Digest> PairHasher::hash_one(const std::filesystem::path& path, bool source) {
    // For the source this may run on the second thread while the destination's call runs on the
    // other, so the callback must cope with concurrent calls.
    if (on_hash_start) on_hash_start(source);
    return sha256_file(path);
}

bool PairHasher::side_by_side(const std::filesystem::path& source, const std::filesystem::path& destination) {
    auto place = [&](const std::filesystem::path& p) {
        HashPlace out;
        auto info = fsx::stat_info(p);
        if (!info) return out;
        out.file_system = info->id.device;
        auto it = storage_.find(out.file_system);
        // Looked up once per file system and then kept, so further files on the same device reuse
        // the answer.
        if (it == storage_.end()) it = storage_.emplace(out.file_system, fsx::storage_device_of(p)).first;
        out.storage = it->second;
        return out;
    };
    const bool cached = fsx::all_pages_resident(source).value_or(false);
    return hash_side_by_side(place(source), place(destination), cached);
}

PairDigests PairHasher::hash(const std::filesystem::path& source, const std::filesystem::path& destination,
                             bool at_once) {
    if (at_once && !helper_ && !helper_failed_) {
        auto [path_tx, path_rx] = tf::make_channel<std::filesystem::path>();
        auto [digest_tx, digest_rx] = tf::make_channel<tf::Result<Digest>>();
        // The thread's channel ends, shared so that the body can be copied.
        auto ends = std::make_shared<std::pair<tf::Receiver<std::filesystem::path>, tf::Sender<tf::Result<Digest>>>>(
            std::move(path_rx), std::move(digest_tx));
        // The body captures `this`, so the PairHasher must stay at its address while the helper
        // exists.
        auto thread = fsx::ScopedThread::start([this, ends] {
            std::filesystem::path p;
            // A closed receiver wants no more.
            while (ends->first.recv(p) == tf::RecvStatus::Value) (void)ends->second.send(hash_one(p, true));
        });
        if (thread) {
            helper_ = std::make_unique<Helper>();
            helper_->to.emplace(std::move(path_tx));
            helper_->from = std::move(digest_rx);
            helper_->thread = std::move(*thread);
        } else {
            // Remembered so that later pairs do not try to start a thread again.
            helper_failed_ = true;
        }
    }
    if (!at_once || !helper_ || !helper_->to->send(source)) {
        auto s = hash_one(source, true);
        return PairDigests{std::move(s), hash_one(destination, false)};
    }
    // Runs here while the helper hashes the source. One path sent and one digest received per call
    // keeps answers matched to their pair.
    auto d = hash_one(destination, false);
    tf::Result<Digest> s;
    if (helper_->from.recv(s) != tf::RecvStatus::Value) {
        // The second thread ended without an answer: this one hashes the source.
        helper_.reset();
        helper_failed_ = true;
        s = hash_one(source, true);
    }
    return PairDigests{std::move(s), std::move(d)};
}

}  // namespace zembops
