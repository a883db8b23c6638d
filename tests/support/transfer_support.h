#pragma once
// Helpers of the remote transfer tests: test data, a control whose sending end the test
// keeps, and the moments a transfer started or paused.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "remote/remote_fs.h"
#include "support/files.h"
#include "util/channel.h"
#include "zembops/job.h"

namespace tf::test {

// Random bytes beginning with line ends of every kind (which a text-mode transfer changes).
inline std::string bytes_of(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string out(n, '\0');
    for (auto& c : out) c = static_cast<char>(rng());
    const std::string ends = "\r\n\n\r\n\r\r\n";
    if (n >= ends.size()) out.replace(0, ends.size(), ends);
    return out;
}

inline void write_bytes(const std::filesystem::path& p, const std::string& data) {
    std::ofstream f(p, std::ios::binary);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// A control whose sending end the test keeps.
struct Control {
    Sender<zembops::JobControl> tx;
    SharedJobControl shared;
    Control() {
        auto [t, r] = make_channel<zembops::JobControl>();
        tx = std::move(t);
        shared = make_shared_job_control(std::move(r));
    }
};

// Sends `what` as soon as `progress` shows the first bytes. The watching thread holds the
// control's lock before this returns (so the transfer, started after, cannot run ahead of a
// thread still starting) and lets go of it only for an instant between two looks: the
// transfer, which takes the lock before every chunk, cannot run far between them.
inline std::thread send_when_started(Control& c, const std::shared_ptr<ProgressCounter>& progress,
                                     zembops::JobControl what) {
    std::promise<void> holding;
    std::future<void> held = holding.get_future();
    std::thread t([&c, progress, what, holding = std::move(holding)]() mutable {
        std::unique_lock lock(c.shared->mutex);
        holding.set_value();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < limit) {
            if (progress->load() > 0) {
                c.tx.send(what);
                return;
            }
            lock.unlock();
            std::this_thread::yield();
            lock.lock();
        }
    });
    held.wait();
    return t;
}

// Whether a transfer given a pause or a cancel completed whole before the message reached it.
inline bool ended_before_message(const TransferOutcome& out, std::uint64_t counted, std::size_t size) {
    return out.kind == TransferOutcome::Kind::Completed && counted == size;
}

// A transfer on its own thread; `finished` is set once it returned.
class TransferThread {
public:
    template <class Run>
    explicit TransferThread(Run run)
        : thread_([this, run = std::move(run)]() mutable {
              outcome_ = run();
              finished_.store(true);
          }) {}
    ~TransferThread() {
        if (thread_.joinable()) thread_.join();
    }
    const std::atomic<bool>& finished() const { return finished_; }
    TransferOutcome join() {
        if (thread_.joinable()) thread_.join();
        return outcome_;
    }

private:
    std::atomic<bool> finished_{false};
    TransferOutcome outcome_;
    std::thread thread_;
};

enum class Paused {
    Held,        // the transfer holds the control's lock: it keeps it while paused
    EndedFirst,  // it completed whole before the pause reached it (see `mid_transfer`)
    Failed,      // it ended otherwise (a failure is added)
};

// Waits until a transfer sent a pause holds the control's lock, or ends.
inline Paused wait_for_pause(Control& c, TransferThread& transfer, const ProgressCounter& counted, std::size_t size) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < limit) {
        if (!c.shared->mutex.try_lock()) return Paused::Held;
        c.shared->mutex.unlock();
        if (transfer.finished().load()) {
            const TransferOutcome out = transfer.join();
            if (ended_before_message(out, counted.load(), size)) return Paused::EndedFirst;
            ADD_FAILURE() << "the transfer ended without pausing: " << out.error;
            return Paused::Failed;
        }
        std::this_thread::yield();
    }
    ADD_FAILURE() << "the transfer neither paused nor ended";
    return Paused::Failed;
}

// On a loaded machine the watching thread of `send_when_started` can be kept off the
// processor for the whole of a short transfer, which then ends before the pause or cancel
// is sent. Such an attempt shows nothing about the control, so it is made again: `attempt`
// returns false only for a transfer that completed whole before the message reached it,
// and true otherwise (its checks made).
template <class Attempt>
void mid_transfer(Attempt attempt) {
    constexpr int kAttempts = 5;
    for (int i = 0; i < kAttempts; ++i)
        if (attempt()) return;
    ADD_FAILURE() << "in " << kAttempts << " attempts the message never reached a transfer before its end";
}

// A transfer of `data` (at `remote_from` on the server, at `local_from` here) into a part
// file, cancelled once its first bytes are counted: cancelled without a text, part of the
// bytes counted, and a download's bytes handed on being the ones that arrived.
inline void expect_cancelled_mid_transfer(RemoteFs& fs, bool download, const std::string& remote_from,
                                          const std::filesystem::path& local_from, const std::string& remote_part,
                                          const std::string& data) {
    mid_transfer([&] {
        Control c;
        auto progress = std::make_shared<ProgressCounter>(0);
        std::string arrived;
        const DownloadSink into = [&](const char* bytes, std::size_t size) -> Result<void> {
            arrived.append(bytes, size);
            return {};
        };
        std::thread watcher = send_when_started(c, progress, zembops::ctl::Cancel{});
        const TransferOutcome out = download ? fs.download_into(remote_from, into, progress, c.shared)
                                             : fs.upload(local_from, remote_part, progress, c.shared);
        watcher.join();
        if (ended_before_message(out, progress->load(), data.size())) return false;
        EXPECT_EQ(out.kind, TransferOutcome::Kind::Cancelled) << out.error;
        EXPECT_TRUE(out.error.empty());
        EXPECT_GT(progress->load(), 0u);
        EXPECT_LT(progress->load(), data.size());
        if (download) {
            EXPECT_EQ(arrived.size(), progress->load());
            EXPECT_EQ(arrived, data.substr(0, arrived.size()));
        }
        return true;
    });
}

// A transfer of `data` into `written`, paused once its first bytes are counted: it holds
// with part of the bytes counted and nothing moving, then, resumed, completes with every
// byte in place. `run` starts the transfer with the counter and the control it is given.
template <class Run>
void expect_paused_mid_transfer(Run run, const std::filesystem::path& written, const std::string& data) {
    mid_transfer([&] {
        Control c;
        auto progress = std::make_shared<ProgressCounter>(0);
        std::thread watcher = send_when_started(c, progress, zembops::ctl::Pause{});
        TransferThread transfer([&] { return run(progress, c.shared); });
        watcher.join();
        if (const auto p = wait_for_pause(c, transfer, *progress, data.size()); p != Paused::Held)
            return p == Paused::Failed;
        const std::uint64_t at_pause = progress->load();
        EXPECT_GT(at_pause, 0u);
        EXPECT_LT(at_pause, data.size());
        EXPECT_EQ(progress->load(), at_pause);  // nothing moves while paused
        c.tx.send(zembops::ctl::Resume{});
        const TransferOutcome out = transfer.join();
        EXPECT_EQ(out.kind, TransferOutcome::Kind::Completed) << out.error;
        EXPECT_EQ(read_file(written), data);
        return true;
    });
}

// A run of uploads that hands out `files` in order and keeps what happened: the outcomes
// in the order they came, and the order of hand-outs and outcomes.
struct RecordedRun final : UploadRun {
    std::vector<UploadRunFile> files;
    std::vector<TransferOutcome> outcomes;
    struct Event {
        bool handed_out;  // false: an outcome
        std::size_t file;
    };
    std::vector<Event> events;

    std::optional<UploadRunFile> next() override {
        if (handed_ == files.size()) return std::nullopt;
        events.push_back({true, handed_});
        return files[handed_++];
    }
    void finished(const TransferOutcome& outcome) override {
        events.push_back({false, outcomes.size()});
        outcomes.push_back(outcome);
    }
    // The place of an event in `events`; events.size() when it did not happen.
    std::size_t when(bool handed_out, std::size_t file) const {
        for (std::size_t i = 0; i < events.size(); ++i)
            if (events[i].handed_out == handed_out && events[i].file == file) return i;
        return events.size();
    }

private:
    std::size_t handed_ = 0;
};

}  // namespace tf::test
