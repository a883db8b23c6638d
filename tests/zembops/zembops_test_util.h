#pragma once
// Helpers of the zembops tests: a temporary folder, small file helpers and a driver that
// runs a transfer job on a thread and answers its questions.
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_ops.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "util/path_utf8.h"
#include "zembops/copy_move.h"
#include "zembops/job.h"
#include "zembops/job_protocol.h"

namespace zt {

namespace fs = std::filesystem;

using TempDir = tf::test::TempDir;

using tf::test::read_file;
using tf::test::write_file;

// The item's number on its file system (a link itself, not followed); 0 when it is missing.
inline std::uint64_t inode_of(const fs::path& p) {
    auto info = tf::platform::lstat_info(p);
    return info ? info->id.inode : 0;
}

inline bool exists_nofollow(const fs::path& p) { return tf::platform::lstat_info(p).has_value(); }

inline std::vector<fs::path> temp_leftovers(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); ++it)
        if (tf::path_utf8(it->path().filename()).starts_with(".tarnwickfiler-tmp-")) out.push_back(it->path());
    return out;
}

// `n` pseudo-random bytes from `seed`.
inline std::string random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

struct JobRun {
    std::vector<zembops::JobMessage> messages;
    std::vector<fs::path> conflicts;

    template <class T>
    std::vector<T> all() const {
        std::vector<T> out;
        for (const auto& m : messages)
            if (auto* v = std::get_if<T>(&m)) out.push_back(*v);
        return out;
    }
    std::vector<zembops::msg::ItemError> errors() const { return all<zembops::msg::ItemError>(); }
    std::optional<zembops::msg::Finished> finished() const {
        auto f = all<zembops::msg::Finished>();
        if (f.empty()) return std::nullopt;
        return f.back();
    }
    bool cancelled() const { return !all<zembops::msg::Cancelled>().empty(); }
    std::optional<zembops::msg::Started> started() const {
        auto f = all<zembops::msg::Started>();
        if (f.empty()) return std::nullopt;
        return f.front();
    }
    std::vector<zembops::MovedPair> moved() const {
        auto m = all<zembops::msg::MovedItems>();
        if (m.empty()) return {};
        return m.back().pairs;
    }
};

using Answerer = std::function<zembops::JobControl(const fs::path& destination)>;

// Gives the same answer to every question.
inline Answerer always(zembops::JobControl c) {
    return [c](const fs::path&) { return c; };
}

// Runs the job on a thread; every Conflict is answered by `answer` (Skip when none).
inline JobRun run_transfer(const zembops::TransferRequest& req, Answerer answer = {},
                           zembops::TransferHooks hooks = {}) {
    auto [mtx, mrx] = tf::make_channel<zembops::JobMessage>();
    auto [ctx, crx] = tf::make_channel<zembops::JobControl>();
    std::thread worker([&, tx = std::move(mtx), rx = std::move(crx)]() mutable {
        zembops::JobReporter rep(std::move(tx));
        zembops::run_guarded([&](zembops::JobReporter& r,
                                 tf::Receiver<zembops::JobControl>& c) { zembops::transfer_job(req, r, c, hooks); },
                             rep, rx);
    });
    JobRun run;
    zembops::JobMessage m;
    while (mrx.recv(m) == tf::RecvStatus::Value) {
        run.messages.push_back(m);
        if (auto* c = std::get_if<zembops::msg::Conflict>(&m)) {
            run.conflicts.push_back(c->destination);
            // A worker gone has stopped listening.
            (void)ctx.send(answer ? answer(c->destination) : zembops::JobControl{zembops::ctl::Skip{}});
        }
        if (std::holds_alternative<zembops::msg::Finished>(m) || std::holds_alternative<zembops::msg::Cancelled>(m))
            break;
    }
    worker.join();
    return run;
}

// Reads the messages of a started job until its worker has ended (its channel closes after
// the end message, once nothing of the job touches a file); a trash question ends the job.
inline JobRun drain_job(zembops::JobHandle handle) {
    JobRun run;
    zembops::JobMessage m;
    while (handle.messages.recv(m) == tf::RecvStatus::Value) {
        run.messages.push_back(m);
        if (std::holds_alternative<zembops::msg::TrashFailed>(m))
            (void)handle.control.send(zembops::ctl::Cancel{});  // a worker gone has stopped listening
    }
    return run;
}

inline zembops::TransferRequest copy_req(std::vector<fs::path> sources, fs::path dest, bool verify = false) {
    return zembops::transfer_request(false, sources, dest, verify);
}
inline zembops::TransferRequest move_req(std::vector<fs::path> sources, fs::path dest) {
    return zembops::transfer_request(true, sources, dest, false);
}

}  // namespace zt
