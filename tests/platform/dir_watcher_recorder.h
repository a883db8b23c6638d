#pragma once
// The events a folder watcher delivered, kept for the watcher's tests, with a wait for one.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dir_watcher.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace tf::platform::watch_record {

using namespace std::chrono_literals;

struct Recorder {
    std::mutex m;
    std::condition_variable cv;
    std::vector<WatchEvent> events;
    DirWatcher::Handler handler() {
        return [this](const WatchEvent& e) {
            std::lock_guard lock(m);
            events.push_back(e);
            cv.notify_all();
        };
    }
    // Waits until an event of `kind` naming `path` arrived.
    bool wait_for(WatchEventKind kind, const std::filesystem::path& path) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, 60s, [&] {
            for (const auto& e : events)
                for (const auto& p : e.paths)
                    if (e.kind == kind && p == path) return true;
            return false;
        });
    }
    int changes() {
        std::lock_guard lock(m);
        int n = 0;
        for (const auto& e : events) n += e.kind == WatchEventKind::Change;
        return n;
    }
};

// A temporary folder holding "existing.txt" ("hello"), and a watcher of its own on it.
struct WatchedFolder {
    test::TempDir dir;
    Recorder rec;
    std::unique_ptr<DirWatcher> watcher;

    WatchedFolder() { test::write_file(dir / "existing.txt", "hello"); }
    ::testing::AssertionResult start() {
        auto made = make_dir_watcher(rec.handler());
        if (!made) return ::testing::AssertionFailure() << made.error().text;
        watcher = std::move(*made);
        if (auto watched = watcher->watch(dir.path()); !watched)
            return ::testing::AssertionFailure() << watched.error().text;
        return ::testing::AssertionSuccess();
    }
};

}  // namespace tf::platform::watch_record
