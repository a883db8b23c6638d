#pragma once
// The fixture of the thumbnail cache's tests: a cache with a fake texture port and loaders
// whose bodies the test runs itself (run_loaders), and PNG pictures written by the test.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/fake_texture_port.h"
#include "support/files.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"
#include "thumbnails/thumbnail_cache.h"

namespace tf::test {

class ThumbnailCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        cache_ = std::make_unique<ThumbnailCache>();
        cache_->textures = &port_;
        cache_->textures_generation = port_.gen;
        cache_->start_loader = [this](std::function<void()> body) {
            if (refuse_threads_) return false;
            bodies_.push_back(std::move(body));
            return true;
        };
    }
    void TearDown() override { cache_.reset(); }

    // Runs the loaders started so far, in order, on this thread.
    void run_loaders() {
        auto bodies = std::move(bodies_);
        bodies_.clear();
        for (auto& b : bodies) b();
    }
    std::filesystem::path picture(const std::string& name, int w, int h, std::uint8_t red = 200) {
        const auto p = dir_ / name;
        write_file(p, png_bytes(Pixels::solid(w, h, red, 10, 10)));
        return p;
    }
    ThumbState ask(const std::filesystem::path& p, int size = 112) {
        return request_thumbnail(*cache_, p, "png", size);
    }
    // Real loader threads asked for `unreadable` (no regular file) and a real picture: both
    // answers arrive, the first one failed, and both loaders give their slots back (each
    // does so just after sending its answer, so the count may still drop once the answers
    // are in); a generous bound only guards against a hang.
    void expect_real_threads_deliver(const std::filesystem::path& unreadable) {
        using Kind = ThumbState::Kind;
        cache_->start_loader = platform_loader_start();
        const auto photo = picture("real.png", 300, 30);
        ask(unreadable);
        ask(photo);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((ask(unreadable).kind == Kind::Pending || ask(photo).kind == Kind::Pending ||
                cache_->in_flight->load() != 0) &&
               std::chrono::steady_clock::now() < deadline)
            collect_thumbnail_results(*cache_);
        EXPECT_EQ(ask(unreadable).kind, Kind::Failed);
        EXPECT_EQ(ask(photo).kind, Kind::Ready);
        EXPECT_EQ(ask(photo).width, 112);
        EXPECT_EQ(ask(photo).height, 11);
        EXPECT_EQ(cache_->in_flight->load(), 0u);
    }

    TempDir dir_;
    FakeTexturePort port_;
    std::unique_ptr<ThumbnailCache> cache_;
    std::vector<std::function<void()>> bodies_;
    bool refuse_threads_ = false;
};

}  // namespace tf::test
