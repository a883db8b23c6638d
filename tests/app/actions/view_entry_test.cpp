// The quick view's command on a temporary folder: which entry it takes, what each kind of
// file becomes, the text limits, the pictures made by its loader, and virtual tabs.
#include "app/actions/view_entry.h"

#include <chrono>
#include <functional>

#include "support/fake_texture_port.h"
#include "support/image_fixtures.h"
#include "support/interactions_support.h"
#include "support/pdf_make.h"
#include "support/special_files.h"
#include "thumbnails/preview_state.h"

namespace tf::itest {
namespace {

using test::write_file;
using Kind = PreviewState::Kind;

class ViewEntryTest : public InteractionTest {
protected:
    void SetUp() override {
        InteractionTest::SetUp();
        app.thumbnails.textures = &port;
        // Loader bodies run on this thread, at once unless held back.
        app.thumbnails.start_loader = [this](std::function<void()> body) {
            ++starts;
            if (hold_loaders) held.push_back(std::move(body));
            else body();
            return true;
        };
    }
    void TearDown() override {
        app.preview.reset();
        // `port` goes before the base fixture's App, whose cache would give its textures
        // back to it.
        app.thumbnails.textures = nullptr;
        InteractionTest::TearDown();
    }
    fs::path put(std::string_view name, std::string_view bytes) {
        const fs::path p = left_ / std::string(name);
        write_file(p, bytes);
        return p;
    }
    // Shows `name` alone in the left tab (cursor on it, nothing selected) and runs F3.
    void view(std::string_view name) {
        tab_reload_listing(left_tab(), true);  // hidden files listed too
        app.active_side = PaneSide::Left;
        left_tab().selection.clear();
        left_tab().cursor = row_of(left_tab(), name);
        view_entry(app);
        if (app.preview) (void)collect_preview_picture(*app.preview);  // the view draws what it holds
    }
    const PreviewState& state() const { return *app.preview; }

    test::FakeTexturePort port;
    int starts = 0;
    bool hold_loaders = false;
    std::vector<std::function<void()>> held;
};

TEST_F(ViewEntryTest, WhichEntryIsViewed) {
    put("a.txt", "alpha");
    put("b.txt", "beta");
    fs::create_directories(left_ / "sub");
    reload(PaneSide::Left);
    Tab& tab = left_tab();
    // Two selected: nothing.
    tab.selection.insert(left_ / "a.txt");
    tab.selection.insert(left_ / "b.txt");
    tab.cursor = row_of(tab, "a.txt");
    view_entry(app);
    EXPECT_FALSE(app.preview);
    // One selected with the cursor on another: the selected one.
    tab.selection.clear();
    tab.selection.insert(left_ / "b.txt");
    view_entry(app);
    ASSERT_TRUE(app.preview);
    EXPECT_EQ(state().path, left_ / "b.txt");
    EXPECT_EQ(state().text, "beta");
    // A folder and the parent row: nothing, and an open view stays as it was.
    for (const char* name : {"sub", ".."}) {
        SCOPED_TRACE(name);
        tab.selection.clear();
        tab.cursor = row_of(tab, name);
        view_entry(app);
        ASSERT_TRUE(app.preview);
        EXPECT_EQ(state().path, left_ / "b.txt");
    }
    // An empty folder: nothing.
    app.preview.reset();
    tab_navigate_to(tab, left_ / "sub", false);
    tab.selection.clear();
    view_entry(app);
    EXPECT_FALSE(app.preview);
}

TEST_F(ViewEntryTest, KindsByExtensionAndContent) {
    const test::Pixels small = test::Pixels::solid(48, 32, 200, 40, 40);
    put("photo.JPG", test::jpeg_bytes(small));
    put("README", "ten bytes!");
    put("latin1", "caf\xe9 ok\n");
    put(".profile", "export A=1\n");
    put("bom.txt", "\xEF\xBB\xBFwith mark");
    put("archive.tar.GZ", "gz");
    struct Row {
        const char* name;
        Kind kind;
        const char* text;
    };
    const Row rows[] = {
        {"photo.JPG", Kind::ImageUri, ""},
        {"README", Kind::Text, "ten bytes!"},
        {"latin1", Kind::Unsupported, ""},
        {".profile", Kind::Text, "export A=1\n"},
        {"bom.txt", Kind::Text, "\xEF\xBB\xBFwith mark"},
        {"archive.tar.GZ", Kind::Text, "gz"},  // no picture kind: read as text
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        view(r.name);
        ASSERT_TRUE(app.preview);
        EXPECT_EQ(state().kind, r.kind);
        EXPECT_EQ(state().text, r.text);
    }
    // The JPEG was decoded at its own size (never enlarged) into a texture of its own.
    view("photo.JPG");
    ASSERT_TRUE(state().texture);
    EXPECT_EQ(state().texture->width(), 48);
    EXPECT_EQ(state().texture->height(), 32);
    EXPECT_EQ(state().texture->name(), "image-quickview-" + (left_ / "photo.JPG").string());
}

TEST_F(ViewEntryTest, TextLimits) {
    put("exact.txt", std::string(2'097'152, 'a'));
    put("over.txt", std::string(2'097'153, 'a'));
    std::string long_text;
    for (int i = 0; i < 300'000; ++i) long_text += "\xC3\xA9";  // 300,000 two-byte characters
    put("long.txt", long_text);
    put("cut.txt", std::string("ab\xF0\x9F\x98\x80") + std::string(199'996, 'c') + "\xE2\x82\xAC" + "tail");

    view("exact.txt");
    EXPECT_EQ(state().kind, Kind::Text);
    EXPECT_EQ(state().text.size(), 200'000u);  // cut at 200,000 characters
    view("over.txt");
    EXPECT_EQ(state().kind, Kind::Unsupported);
    view("long.txt");
    ASSERT_EQ(state().kind, Kind::Text);
    EXPECT_EQ(state().text, long_text.substr(0, 400'000));
    // Characters of every length count once; the cut falls between two characters.
    view("cut.txt");
    ASSERT_EQ(state().kind, Kind::Text);
    EXPECT_TRUE(state().text.ends_with("c\xE2\x82\xAC")) << state().text.substr(state().text.size() - 8);
    EXPECT_EQ(state().text.size(), 2u + 4u + 199'996u + 3u);
}

TEST_F(ViewEntryTest, PicturesFromTheirRenderers) {
    put("page.pdf", test::one_page_pdf("/MediaBox [0 0 612 792]"));
    put("scan.PDF", "%PDF-1.4 not really");
    put("clip.mp4", "no video here");
    put("damaged.png", test::png_bytes(test::Pixels::solid(8, 8, 1, 2, 3)).substr(0, 30));
    put("wide.png", test::png_bytes(test::Pixels::solid(4096, 8, 9, 9, 9)));

    view("page.pdf");
    ASSERT_EQ(state().kind, Kind::Texture);
    EXPECT_FALSE(state().loading());
    ASSERT_TRUE(state().texture);
    EXPECT_EQ(state().texture->name(), "pdf-quickview-" + (left_ / "page.pdf").string());
    EXPECT_EQ(state().texture->width(), 1000);
    EXPECT_EQ(state().texture->height(), 1294);
    const TextureHandle pdf = state().texture->handle();

    // Images are fitted into 2048 pixels.
    view("wide.png");
    ASSERT_TRUE(state().texture);
    EXPECT_EQ(state().texture->width(), 2048);
    EXPECT_EQ(state().texture->height(), 4);
    // Replacing the view freed the previous texture.
    for (const auto& m : port.made)
        if (m.handle == pdf) EXPECT_TRUE(m.destroyed);

    // A video's picture is whatever the system's renderer makes of it, at the quick view's
    // size: on Linux a frame from ffmpeg, none for these bytes that are no video; on Windows
    // the shell's, which is the type's icon when no handler reads the file.
    const auto video = make_preview_picture(left_ / "clip.mp4", "mp4");
    view("clip.mp4");
    EXPECT_EQ(state().kind, Kind::Texture);
    EXPECT_FALSE(state().loading());
    ASSERT_EQ(state().texture.has_value(), video.has_value());
    if (video) {
        EXPECT_EQ(state().texture->name(), "shell-quickview-" + (left_ / "clip.mp4").string());
        EXPECT_EQ(state().texture->width(), video->width);
        EXPECT_EQ(state().texture->height(), video->height);
    }

    // A renderer that fails leaves the texture out.
    struct Row {
        const char* name;
        Kind kind;
    };
    for (const Row r : {Row{"scan.PDF", Kind::Texture}, Row{"damaged.png", Kind::ImageUri}}) {
        SCOPED_TRACE(r.name);
        view(r.name);
        EXPECT_EQ(state().kind, r.kind);
        EXPECT_FALSE(state().loading());
        EXPECT_FALSE(state().texture);
    }
    app.preview.reset();
    for (const auto& m : port.made) EXPECT_TRUE(m.destroyed) << m.name;
}

TEST_F(ViewEntryTest, ALateLoaderResultIsDropped) {
    put("a.png", test::png_bytes(test::Pixels::solid(8, 8, 1, 2, 3)));
    put("b.txt", "text");
    hold_loaders = true;
    view("a.png");
    ASSERT_TRUE(state().loading());
    view("b.txt");  // replaces the view while the picture is still being made
    ASSERT_EQ(held.size(), 1u);
    held[0]();
    EXPECT_EQ(state().kind, Kind::Text);
    EXPECT_TRUE(port.made.empty());
    // A loader that cannot start leaves no view waiting for ever.
    app.thumbnails.start_loader = [](std::function<void()>) { return false; };
    view("a.png");
    EXPECT_FALSE(state().loading());
    EXPECT_FALSE(state().texture);
}

TEST_F(ViewEntryTest, AFifoNeverBlocks) {
    for (const char* name : {"notes.txt", "photo.png"}) ASSERT_TRUE(test::make_fifo(left_ / name));
    const auto start = std::chrono::steady_clock::now();
    view("notes.txt");
    EXPECT_EQ(state().kind, Kind::Unsupported);
    view("photo.png");
    EXPECT_EQ(state().kind, Kind::ImageUri);
    EXPECT_FALSE(state().loading());
    EXPECT_FALSE(state().texture);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST_F(ViewEntryTest, RemoteTabReadsNothingLocal) {
    const fs::path server = root_ / "server";
    fs::create_directories(server / "sub");
    write_file(server / "photo.png", test::png_bytes(test::Pixels::solid(8, 8, 1, 2, 3)));
    write_file(server / "page.pdf", test::one_page_pdf("/MediaBox [0 0 612 792]"));
    write_file(server / "shot.nef", "raw");
    write_file(server / "clip.mp4", "video");
    write_file(server / "notes.txt", "hello");
    make_remote(PaneSide::Left, server);
    app.active_side = PaneSide::Left;
    struct Row {
        const char* name;
        Kind kind;
    };
    for (const Row r :
         {Row{"photo.png", Kind::ImageUri}, Row{"page.pdf", Kind::Texture}, Row{"shot.nef", Kind::Texture},
          Row{"clip.mp4", Kind::Texture}, Row{"notes.txt", Kind::Unsupported}}) {
        SCOPED_TRACE(r.name);
        left_tab().selection.clear();
        left_tab().cursor = row_of(left_tab(), r.name);
        view_entry(app);
        ASSERT_TRUE(app.preview);
        EXPECT_EQ(state().kind, r.kind);
        EXPECT_FALSE(state().loading());
        EXPECT_FALSE(state().texture);
    }
    // A remote folder opens nothing.
    app.preview.reset();
    left_tab().cursor = row_of(left_tab(), "sub");
    view_entry(app);
    EXPECT_FALSE(app.preview);
    EXPECT_EQ(starts, 0);
    EXPECT_TRUE(port.made.empty());
}

}  // namespace
}  // namespace tf::itest
