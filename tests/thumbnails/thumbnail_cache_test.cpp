// The thumbnail cache with a fake texture port and loaders whose bodies the test runs
// itself, so the order of events is the test's: the loader limit, the keys, the states,
// the textures and their names; and once with real threads, a folder among the files
// (a FIFO is in thumbnail_cache_linux_test.cpp).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "thumbnails/thumbnail_cache_fixture.h"
#include "util/path_compare.h"
#include "util/repaint.h"

namespace tf {
namespace {

using test::ThumbnailCacheTest;
using Kind = ThumbState::Kind;

TEST_F(ThumbnailCacheTest, AtMostFourLoadersAndNoKeyWhenTurnedAway) {
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < 20; ++i) files.push_back(picture("p" + std::to_string(i) + ".png", 30, 20));
    for (const auto& f : files) EXPECT_EQ(ask(f).kind, Kind::Pending);
    EXPECT_EQ(cache_->states.size(), 4u);
    EXPECT_EQ(bodies_.size(), 4u);
    EXPECT_EQ(cache_->in_flight->load(), 4u);
    // At the limit a new pair leaves the counter and the map alone.
    EXPECT_EQ(ask(dir_ / "other.png").kind, Kind::Pending);
    EXPECT_EQ(cache_->in_flight->load(), 4u);
    EXPECT_EQ(cache_->states.size(), 4u);

    const auto repaints = repaint_request_count();
    run_loaders();
    EXPECT_EQ(repaint_request_count() - repaints, 4u);  // every loader asks for a repaint
    EXPECT_EQ(cache_->in_flight->load(), 0u);
    EXPECT_EQ(ask(files[0]).kind, Kind::Pending);  // delivered, not collected yet
    collect_thumbnail_results(*cache_);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ask(files[static_cast<std::size_t>(i)]).kind, Kind::Ready) << i;
    // The next frame's requests find free slots.
    for (const auto& f : files) ask(f);
    EXPECT_EQ(cache_->states.size(), 8u);
    EXPECT_EQ(cache_->loaders_started, 8u);
    // Everything eventually comes in.
    for (int round = 0; round < 5; ++round) {
        run_loaders();
        collect_thumbnail_results(*cache_);
        for (const auto& f : files) ask(f);
    }
    for (const auto& f : files) EXPECT_EQ(ask(f).kind, Kind::Ready) << f;
    EXPECT_EQ(port_.made.size(), 20u);
}

TEST_F(ThumbnailCacheTest, KeysComparePathsByComponentsAndSizesExactly) {
    struct Case {
        std::string a, b;
        bool same;
    };
    for (const Case& c : {Case{"/p/a.png", "/p/a.png/", true}, Case{"/p/a.png", "/p//a.png", true},
                          Case{"/p/a.png", "/p/./a.png", true}, Case{"/p/a.png", "/p/A.png", false},
                          // '\' separates where paths have drives, else it is a name character
                          Case{"/p/a\\b.png", "/p/a/b.png", kLocalPathSyntax == PathSyntax::Drive},
                          Case{"/p/a.png", "p/a.png", false}}) {
        SCOPED_TRACE(c.a + " vs " + c.b);
        EXPECT_EQ(thumb_key(c.a, 112) == thumb_key(c.b, 112), c.same);
    }
    EXPECT_FALSE(thumb_key("/p/a.png", 112) == thumb_key("/p/a.png", 420));

    const auto a = picture("a.png", 500, 250);
    ask(a);
    ask(a.string() + "/");  // the same pair: no second loader
    EXPECT_EQ(bodies_.size(), 1u);
    ask(a, 420);  // another size: its own loader and texture
    EXPECT_EQ(bodies_.size(), 2u);
    run_loaders();
    collect_thumbnail_results(*cache_);
    const ThumbState small = ask(a), large = ask(a, 420);
    ASSERT_EQ(small.kind, Kind::Ready);
    ASSERT_EQ(large.kind, Kind::Ready);
    EXPECT_NE(small.texture, large.texture);
    EXPECT_EQ(small.width, 112);
    EXPECT_EQ(small.height, 56);
    EXPECT_EQ(large.width, 420);
    EXPECT_EQ(large.height, 210);
    ASSERT_EQ(port_.made.size(), 2u);
    EXPECT_EQ(port_.made[0].name, "thumb-112-" + a.string());
    EXPECT_EQ(port_.made[1].name, "thumb-420-" + a.string());
}

TEST_F(ThumbnailCacheTest, FailedAndReadyAreFinal) {
    const auto damaged = dir_ / "damaged.png";
    test::write_file(damaged, "\x89PNG\r\n\x1a\n broken");
    const auto photo = picture("photo.png", 40, 40, 200);
    ask(damaged);
    ask(photo);
    run_loaders();
    collect_thumbnail_results(*cache_);
    EXPECT_EQ(ask(damaged).kind, Kind::Failed);
    const ThumbState first = ask(photo);
    ASSERT_EQ(first.kind, Kind::Ready);
    // The photo replaced by another picture, and the damaged file repaired: nothing changes
    // until the program starts again, and no loader is started.
    picture("photo.png", 10, 90, 50);
    picture("damaged.png", 10, 10);
    EXPECT_EQ(ask(photo), first);
    EXPECT_EQ(ask(damaged).kind, Kind::Failed);
    EXPECT_TRUE(bodies_.empty());
    // Another size of the damaged file is a new pair with its own loader.
    EXPECT_EQ(ask(damaged, 420).kind, Kind::Pending);
    EXPECT_EQ(bodies_.size(), 1u);
}

TEST_F(ThumbnailCacheTest, NoPictureNoThreadOrNoPortEndFailed) {
    // A kind without a picture.
    ask(dir_ / "song.mp3");
    EXPECT_EQ(request_thumbnail(*cache_, dir_ / "clip.mp4", "mp4", 112).kind, Kind::Pending);
    run_loaders();
    collect_thumbnail_results(*cache_);
    EXPECT_EQ(request_thumbnail(*cache_, dir_ / "clip.mp4", "mp4", 112).kind, Kind::Failed);
    // A thread that cannot start: Failed at once, the slot given back.
    refuse_threads_ = true;
    EXPECT_EQ(ask(picture("x.png", 5, 5)).kind, Kind::Failed);
    EXPECT_EQ(cache_->in_flight->load(), 0u);
    refuse_threads_ = false;
    // No texture port: the picture cannot become a texture.
    const auto y = picture("y.png", 5, 5);
    ask(y);
    run_loaders();
    cache_->textures = nullptr;
    collect_thumbnail_results(*cache_);
    EXPECT_EQ(ask(y).kind, Kind::Failed);
}

TEST_F(ThumbnailCacheTest, TexturesBelongToTheCacheAndToTheirGeneration) {
    const auto a = picture("a.png", 8, 8), b = picture("b.png", 8, 8);
    ask(a);
    ask(b);
    run_loaders();
    collect_thumbnail_results(*cache_);
    ASSERT_EQ(port_.made.size(), 2u);
    // A second result for a Ready pair (sent by hand) replaces the texture and frees the old one.
    cache_->result_tx.send(ThumbnailResult{a, 112, RgbaImage{2, 2, std::vector<std::uint8_t>(16, 1)}});
    collect_thumbnail_results(*cache_);
    ASSERT_EQ(port_.made.size(), 3u);
    EXPECT_TRUE(port_.made[0].destroyed);
    EXPECT_EQ(ask(a).texture, port_.made[2].handle);
    // A new renderer: the old textures are forgotten without being destroyed, and asked again.
    port_.gen = 2;
    EXPECT_EQ(ask(b).kind, Kind::Pending);
    EXPECT_FALSE(port_.made[1].destroyed);
    run_loaders();
    collect_thumbnail_results(*cache_);
    EXPECT_EQ(ask(b).kind, Kind::Ready);
    // The cache's end destroys what it holds.
    const TextureHandle held = ask(b).texture;
    cache_.reset();
    for (const auto& m : port_.made) {
        if (m.handle == held) {
            EXPECT_TRUE(m.destroyed);
        }
    }
}

TEST_F(ThumbnailCacheTest, RealThreadsDeliverEvenForAFolder) {
    const auto folder = dir_ / "folder.png";
    std::filesystem::create_directory(folder);
    expect_real_threads_deliver(folder);
}

}  // namespace
}  // namespace tf
