#pragma once
// Helpers of the trash tests: temporary folders, environment guards, a private mount
// namespace (so that tmpfs mounts, a fresh /dev/shm among them, stay inside this test
// process and vanish with it), and drivers that run the delete and restore jobs on a
// thread and answer their questions.
//
// The tests run as root, where permissions never fail: a trash that cannot be used is
// made differently (a read-only tmpfs, a file where a trash folder should be, an item
// already in a trash), and a permission refusal is injected through DeleteHooks.
//
// Linux only: mount namespaces, tmpfs, lstat and setenv, for the freedesktop trash.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "temp_dir.h"
#include "zembops/delete_job.h"
#include "zembops/job.h"
#include "zembops/job_protocol.h"
#include "zembops/restore_job.h"

namespace tt {

namespace fs = std::filesystem;

using TempDir = tf::test::TempDir;

// Sets (or, nullopt, removes) an environment variable for the life of the guard.
class EnvGuard {
public:
    EnvGuard(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        if (value) ::setenv(name_.c_str(), value->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }
    ~EnvGuard() {
        if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::optional<std::string> old_;
};

using tf::test::read_file;
using tf::test::write_file;

inline bool exists_nofollow(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

inline struct stat lstat_of(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st;
}

inline unsigned mode_of(const fs::path& p) { return lstat_of(p).st_mode & 07777; }

// Enters a mount namespace of this process's own, once, with every mount private (so
// nothing mounted here is seen outside). False when the system does not allow it.
inline bool private_mounts() {
    static const bool ok = [] {
        if (::unshare(CLONE_NEWNS) != 0) return false;
        return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    return ok;
}

// A tmpfs mounted at `point` inside the private namespace, unmounted when dropped.
class TmpfsMount {
public:
    explicit TmpfsMount(const fs::path& point) : point_(point) {
        ok_ = private_mounts() && ::mount("tmpfs", point.c_str(), "tmpfs", 0, "size=64m") == 0;
    }
    ~TmpfsMount() {
        if (ok_) ::umount2(point_.c_str(), MNT_DETACH);
    }
    bool ok() const { return ok_; }
    bool remount_read_only() { return ::mount(nullptr, point_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

private:
    fs::path point_;
    bool ok_ = false;
};

// A bind mount of `from` at `point`, unmounted when dropped.
class BindMount {
public:
    BindMount(const fs::path& from, const fs::path& point) : point_(point) {
        ok_ = private_mounts() && ::mount(from.c_str(), point.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    ~BindMount() {
        if (ok_) ::umount2(point_.c_str(), MNT_DETACH);
    }
    bool ok() const { return ok_; }

private:
    fs::path point_;
    bool ok_ = false;
};

struct JobRun {
    std::vector<zembops::JobMessage> messages;

    template <class T>
    std::vector<T> all() const {
        std::vector<T> out;
        for (const auto& m : messages)
            if (auto* v = std::get_if<T>(&m)) out.push_back(*v);
        return out;
    }
    std::vector<zembops::msg::ItemError> errors() const { return all<zembops::msg::ItemError>(); }
    std::vector<zembops::msg::TrashFailed> questions() const { return all<zembops::msg::TrashFailed>(); }
    std::vector<zembops::msg::Progress> progress() const { return all<zembops::msg::Progress>(); }
    std::optional<zembops::msg::Finished> finished() const {
        auto f = all<zembops::msg::Finished>();
        if (f.empty()) return std::nullopt;
        return f.back();
    }
    bool cancelled() const { return !all<zembops::msg::Cancelled>().empty(); }
    std::vector<zembops::TrashedItem> trashed() const {
        auto t = all<zembops::msg::TrashedItems>();
        if (t.empty()) return {};
        return t.back().items;
    }
    bool sent_trashed_items() const { return !all<zembops::msg::TrashedItems>().empty(); }
};

// The controls sent for each `TrashFailed`, in order (an empty list: no question is
// expected; a question then gets Cancel). `before`: controls queued before the job starts.
struct Script {
    std::vector<std::vector<zembops::JobControl>> answers;
    std::vector<zembops::JobControl> before;
    bool close_control_at_question = false;
};

using Body = std::function<void(zembops::JobReporter&, tf::Receiver<zembops::JobControl>&)>;

inline JobRun run_job(const Body& body, Script script = {}) {
    auto [mtx, mrx] = tf::make_channel<zembops::JobMessage>();
    auto [ctx, crx] = tf::make_channel<zembops::JobControl>();
    for (auto& c : script.before) (void)ctx.send(c);  // the worker holds the receiver
    std::thread worker([&body, tx = std::move(mtx), rx = std::move(crx)]() mutable {
        zembops::JobReporter rep(std::move(tx));
        zembops::run_guarded(body, rep, rx);
    });
    auto control = std::make_unique<tf::Sender<zembops::JobControl>>(std::move(ctx));
    JobRun run;
    std::size_t question = 0;
    zembops::JobMessage m;
    for (;;) {
        // A job that stops talking fails the case: its control is closed (a question waiting
        // for an answer then ends the job) rather than the program waiting to its time limit.
        const tf::RecvStatus got = mrx.recv_for(m, std::chrono::minutes(2));
        if (got == tf::RecvStatus::Closed) break;
        if (got == tf::RecvStatus::Empty) {
            ADD_FAILURE() << "the job sent no message for 2 minutes after its " << run.messages.size()
                          << " messages: its control is closed";
            control.reset();
            break;
        }
        run.messages.push_back(m);
        if (std::holds_alternative<zembops::msg::TrashFailed>(m)) {
            if (script.close_control_at_question) {
                control.reset();
            } else if (question < script.answers.size()) {
                for (auto& c : script.answers[question]) (void)control->send(c);  // a worker gone has stopped listening
            } else {
                (void)control->send(zembops::ctl::Cancel{});  // a worker gone has stopped listening
            }
            ++question;
        }
        if (std::holds_alternative<zembops::msg::Finished>(m) || std::holds_alternative<zembops::msg::Cancelled>(m))
            break;
    }
    worker.join();
    return run;
}

inline JobRun run_delete(std::vector<fs::path> paths, bool permanent, Script script = {},
                         zembops::DeleteHooks hooks = {}) {
    return run_job([&](zembops::JobReporter& r,
                       tf::Receiver<zembops::JobControl>& c) { zembops::delete_job(paths, permanent, r, c, hooks); },
                   std::move(script));
}

inline JobRun run_restore(std::vector<zembops::TrashedItem> items, Script script = {}) {
    return run_job(
        [&](zembops::JobReporter& r, tf::Receiver<zembops::JobControl>& c) { zembops::restore_job(items, r, c); },
        std::move(script));
}

inline zembops::JobControl answer(zembops::TrashChoice c) { return zembops::ctl::TrashAnswer{c}; }

}  // namespace tt
