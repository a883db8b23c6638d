// The large-icons grid with the real thumbnail cache and loaders (textures through the
// fake factory): thumbnails replace the icons of pictures that decode, the others keep
// their icon, and the small-icons view asks for nothing.
#include <gtest/gtest.h>

#include <chrono>

#include "support/files.h"
#include "support/image_fixtures.h"
#include "support/video_tools_run.h"
#include "ui/thumbnail_textures.h"
#include "views_support.h"

namespace tf::views_test {
namespace {

// Fixture for a folder of five files: two pictures that decode, a damaged one, PNG bytes under a
// .jpg name, and a text file. A test sets the view mode, ticks a driver from grid_driver() until
// settled() holds, then compares the cells of the last frame with the cache's states. The cache
// key and the texture label both carry the size 112, so a change of the grid's thumbnail size must
// be followed in each check.
class ThumbnailsGrid : public ViewsTest {
protected:
    void SetUp() override {
        ViewsTest::SetUp();
        folder_ = mkdir("pictures");
        // One picture is wider than high and the other higher than wide, so that each side of the
        // square limits one of them.
        test::write_file(folder_ / "wide.png", test::png_bytes(test::Pixels::solid(64, 32, 200, 20, 20)));
        test::write_file(folder_ / "tall.jpg", test::jpeg_bytes(test::Pixels::solid(30, 300, 20, 200, 20)));
        test::write_file(folder_ / "damaged.png", "\x89PNG\r\n\x1a\nnot really");
        test::write_file(folder_ / "mismatch.jpg", test::png_bytes(test::Pixels::solid(8, 8, 1, 2, 3)));
        file("pictures/notes.txt", "text");
        make_app(folder_, folder_);
        // Hook and texture port are members of the App, so they can only be set once make_app has
        // run.
        app().pane_views.hooks.request_thumbnail = view_thumbnail;
        app().thumbnails.textures = &ui::thumbnail_texture_port();
    }
    std::unique_ptr<test::UiDriver> grid_driver() {
        auto ui = driver();
        // Finished loads are collected before the draw, so a result that has arrived is there for
        // the frame of the same tick.
        ui->set_frame_body([this] {
            collect_thumbnail_results(app().thumbnails);
            draw_frame(ImVec2(1200, 800), false);
        });
        return ui;
    }
    const ui::ProbeItem* thumb(std::string_view name) {
        return maybe("pane_area/pane_left/grid/cell:" + std::string(name) + "/thumbnail");
    }
    // True once each name has an entry that is no longer Pending. A name without an entry counts
    // as unsettled, as its cell has not asked yet; a Failed one counts as settled, so damaged
    // files do not hold up the wait.
    bool settled(const std::vector<std::string>& names) {
        for (const auto& n : names) {
            const auto it = app().thumbnails.states.find(thumb_key(folder_ / n, 112));
            if (it == app().thumbnails.states.end() || it->second.kind == ThumbState::Kind::Pending) return false;
        }
        return true;
    }
    std::filesystem::path folder_;
};

TEST_F(ThumbnailsGrid, LargeIconsShowPicturesAndKeepIconsOfTheRest) {
    app().config.view_mode = ViewMode::Icons;
    auto ui = grid_driver();
    ui->ticks(4);
    EXPECT_TRUE(app().thumbnails.states.empty());  // small icons ask for nothing
    EXPECT_EQ(app().thumbnails.loaders_started, 0u);

    app().config.view_mode = ViewMode::LargeIcons;
    const std::vector<std::string> all = {"wide.png", "tall.jpg", "damaged.png", "mismatch.jpg"};
    // The loaders finish in their own time, so frames are drawn until the states settle or 60
    // seconds pass. The loop ticks before its first check because only a drawn grid makes the
    // requests; a timeout shows in the ASSERT below.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do ui->tick();
    while (!settled(all) && std::chrono::steady_clock::now() < deadline);
    ui->ticks(2);
    ASSERT_TRUE(settled(all));

    const auto* wide = thumb("wide.png");
    ASSERT_NE(wide, nullptr);
    // 64 x 32 is scaled by 112 / 64 = 1.75, which gives 112 x 56.
    EXPECT_FLOAT_EQ(wide->rect.z, 112.0f);  // fitted into the 112-point square
    EXPECT_FLOAT_EQ(wide->rect.w, 56.0f);
    const auto* tall = thumb("tall.jpg");
    ASSERT_NE(tall, nullptr);
    // 30 x 300 is scaled by 112 / 300, which gives a width of 11.2, expected here as a whole 11.
    EXPECT_FLOAT_EQ(tall->rect.z, 11.0f);
    EXPECT_FLOAT_EQ(tall->rect.w, 112.0f);
    for (const char* kept : {"damaged.png", "mismatch.jpg", "notes.txt"}) {
        SCOPED_TRACE(kept);
        EXPECT_EQ(thumb(kept), nullptr);
        // Either item name will do: the test asks that an icon is left, not which kind.
        const bool icon = maybe("pane_area/pane_left/grid/cell:" + std::string(kept) + "/shell_icon") != nullptr ||
                          maybe("pane_area/pane_left/grid/cell:" + std::string(kept) + "/icon") != nullptr;
        EXPECT_TRUE(icon);
    }
    // The text file has no entry at all, unlike the damaged pictures, whose entries settle. Adding
    // it to the list above would keep settled() false until the deadline.
    EXPECT_EQ(app().thumbnails.states.count(thumb_key(folder_ / "notes.txt", 112)), 0u);
    bool named = false;
    for (const auto& t : textures_.created) named = named || t.label == "thumb-112-" + (folder_ / "wide.png").string();
    EXPECT_TRUE(named);
}

// A video whose frame comes back all black and without alpha is a video without a
// picture: its cell keeps the icon, as the one of a file that has none, while a video with
// a picture shows it.
TEST_F(ThumbnailsGrid, AnAllZeroVideoFrameIsNoPicture) {
    const auto ffmpeg = platform::find_on_path("ffmpeg");
    ASSERT_TRUE(ffmpeg) << "ffmpeg is missing: scripts/setup.sh installs it";
    // One-second clips of a single colour, made alike except for that colour, so only the
    // picture's content can explain a different result.
    for (const auto& [name, colour] : {std::pair{"black.mp4", "black"}, std::pair{"red.mp4", "red"}})
        test::run_ffmpeg_to_make(
            *ffmpeg, {"-f", "lavfi", "-i", std::string("color=c=") + colour + ":s=64x48:d=1", "-pix_fmt", "yuv420p",
                      "-c:v", "libx264", "-preset", "ultrafast", path_utf8(folder_ / name)});
    // SetUp listed the folder before the videos were written, so the old pane has no cells for
    // them.
    app().panes[0] = new_pane(folder_, false);  // listed again with the videos
    app().config.view_mode = ViewMode::LargeIcons;
    auto ui = grid_driver();
    const std::vector<std::string> videos = {"black.mp4", "red.mp4"};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do ui->tick();
    while (!settled(videos) && std::chrono::steady_clock::now() < deadline);
    ui->ticks(2);
    ASSERT_TRUE(settled(videos));
    EXPECT_NE(thumb("red.mp4"), nullptr) << "the red frame is a picture";
    EXPECT_EQ(thumb("black.mp4"), nullptr) << "the all-zero frame is drawn";
    // The missing thumbnail is a settled failure, not a load still under way.
    EXPECT_EQ(app().thumbnails.states.at(thumb_key(folder_ / "black.mp4", 112)).kind, ThumbState::Kind::Failed);
}

// Calls the hook's function directly, with no frame drawn. The failure comes back in the return
// value alone: no state is stored and no loader is counted.
TEST_F(ThumbnailsGrid, VirtualPathsFailAtOnceWithoutALoader) {
    const auto s = view_thumbnail(app(), "\\ARCHIVE\\1\\wide.png", "png", 112);
    EXPECT_EQ(s.kind, preview_seam::ThumbState::Kind::Failed);
    EXPECT_TRUE(app().thumbnails.states.empty());
    EXPECT_EQ(app().thumbnails.loaders_started, 0u);
}

}  // namespace
}  // namespace tf::views_test
