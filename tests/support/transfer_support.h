#pragma once
// Helpers of the remote transfer tests: test data, a control whose sending end the test
// keeps, and the moments a transfer started or paused.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "remote/remote_fs.h"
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

// Waits until the transfer holds the control's lock (it keeps it while paused).
inline void wait_until_held(Control& c) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < limit) {
        if (!c.shared->mutex.try_lock()) return;
        c.shared->mutex.unlock();
        std::this_thread::yield();
    }
    FAIL() << "the transfer never paused";
}

}  // namespace tf::test
