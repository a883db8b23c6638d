// The quick view window in whole frames (logic step, then UI step) of the App that
// app_create builds, driven by keys and clicks: its header, its bodies by kind, the Edit
// button, the keys while it is open and the palette command.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <functional>
#include <vector>

#include "shell/palette.h"
#include "shell/shell_fixture.h"
#include "support/fake_texture_port.h"
#include "support/files.h"
#include "support/image_fixtures.h"
#include "support/pdf_make.h"
#include "support/temp_dir.h"
#include "thumbnails/preview_state.h"
#include "thumbnails/quick_view_window.h"
#include "views/file_icons.h"

namespace tf::shell_test {
namespace {

// Checks what the user sees from F3 to the closing of the view. F3 on a file sets the App's
// preview state, the next frames draw it, and the tests read the drawn items back by their probe
// names. Picture loaders are parked in held_ instead of running on threads, so a test can look at
// the loading state first and then let the result arrive with run_loaders. Textures go to the fake
// port, which records what was made and destroyed. The port and the loader hook are set after
// start() and before the first key press, so no real thread or texture is used. The last test
// needs no App and builds the header straight from a PreviewState.
class QuickViewWindow : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        test::write_file(left_ / "notes.txt", "hello");
        test::write_file(left_ / "other.txt", "other text");
        test::write_file(left_ / "photo.png", test::png_bytes(test::Pixels::solid(64, 32, 10, 200, 10)));
        // A lone 0xE9 at the end is not valid UTF-8, so this .txt file ends as unsupported instead
        // of showing text.
        test::write_file(left_ / "latin1.txt", "caf\xe9");
        // The PDF signature with nothing usable behind it, under an upper-case extension:
        // recognized as a kind that has a preview, but its loading fails.
        test::write_file(left_ / "scan.PDF", "%PDF-1.4 broken");
        start();
        app().thumbnails.textures = &port_;
        // Returning true reports the loader as started although its body has not run yet; the body
        // waits in held_ until run_loaders.
        app().thumbnails.start_loader = [this](std::function<void()> body) {
            held_.push_back(std::move(body));
            return true;
        };
    }
    void TearDown() override {
        // The preview may hold a texture of port_, so it is dropped while the port still exists.
        // The check covers a start that left no App.
        if (app_) app_->preview.reset();
        ShellTest::TearDown();
    }
    // The cursor on `name` in the left pane, then F3.
    void f3_on(std::string_view name) {
        Tab& tab = active_tab(app().panes[0]);
        app().active_side = PaneSide::Left;
        // The cursor is set directly, so the test does not depend on the sort order. A name that
        // is not in the list leaves the cursor where it was.
        for (std::size_t i = 0; i < tab.entries.size(); ++i)
            if (tab.entries[i].name == name) tab.cursor = i;
        ui().key_press(GLFW_KEY_F3);
        ui().ticks(2);
    }
    void run_loaders() {
        // The list is taken out before the bodies run, so a body that starts another loader adds
        // to held_ and not to the vector being walked.
        auto bodies = std::move(held_);
        held_.clear();
        for (auto& b : bodies) b();
        ui().ticks(2);
    }
    std::string text_of(std::string_view name) {
        return item("quick_view_window/" + std::string(name))->text.value_or("");
    }

    test::FakeTexturePort port_;
    std::vector<std::function<void()>> held_;
};

TEST_F(QuickViewWindow, TextHeaderEditAndKeys) {
    f3_on("notes.txt");
    ASSERT_TRUE(app().preview);
    EXPECT_EQ(text_of("name"), "notes.txt");
    EXPECT_EQ(text_of("size"), "5 B");
    EXPECT_EQ(item("quick_view_window/icon")->icon, "file-text");
    EXPECT_EQ(item("quick_view_window/button:Edit")->tooltip, "Edit (F4)");
    EXPECT_EQ(item("quick_view_window/text_area:quick_view_text")->text, "hello");
    // While it is open F4 and the pane keys do nothing; F3 does not replace it.
    ui().key_press(GLFW_KEY_F4);
    ui().ticks(2);
    EXPECT_FALSE(app().editor);
    ui().key_press(GLFW_KEY_DOWN);
    // Had Down moved the cursor and F3 opened the file there, the path below would no longer be
    // notes.txt.
    ui().key_press(GLFW_KEY_F3);
    ui().ticks(2);
    EXPECT_EQ(app().preview->path, left_ / "notes.txt");
    // Edit closes the view and opens the editor, drawn in the same frame.
    ASSERT_TRUE(click("quick_view_window/button:Edit"));
    EXPECT_FALSE(app().preview);
    ASSERT_TRUE(app().editor);
    EXPECT_EQ(app().editor->path, left_ / "notes.txt");
    EXPECT_FALSE(ui::probe_last_frame().find_all_prefix("editor/").empty());
    // The frame that handled the click had the view in it, so its items are still in that frame's
    // probe; they are gone after one more tick.
    EXPECT_FALSE(ui::probe_last_frame().find_all_prefix("quick_view_window/").empty());
    ui().tick();
    EXPECT_TRUE(ui::probe_last_frame().find_all_prefix("quick_view_window/").empty());
}

TEST_F(QuickViewWindow, PictureLoadsThenFitsAndEscapeCloses) {
    f3_on("photo.png");
    ASSERT_TRUE(app().preview);
    EXPECT_EQ(text_of("loading"), "Loading...");
    EXPECT_NE(maybe("quick_view_window/spinner"), nullptr);
    EXPECT_EQ(maybe("quick_view_window/button:Edit"), nullptr);  // Edit is for text only
    EXPECT_EQ(item("quick_view_window/icon")->icon, "image");
    // Exactly one loader was started and is still held, which is why the spinner is showing.
    ASSERT_EQ(held_.size(), 1u);
    run_loaders();
    EXPECT_EQ(maybe("quick_view_window/loading"), nullptr);
    const auto* picture = item("quick_view_window/picture");
    EXPECT_EQ(picture->text, "image-quickview-" + (left_ / "photo.png").string());
    // Enlarged to the area's width, proportions kept.
    EXPECT_GT(picture->rect.z, 500.0f);
    // The picture is 64 x 32, so width to height is 2; the tolerance leaves room for rounding to
    // pixels.
    EXPECT_NEAR(picture->rect.z / picture->rect.w, 2.0f, 0.05f);
    ASSERT_EQ(port_.made.size(), 1u);
    // The texture keeps the file's own 64 pixels; the enlargement happens only in the drawn
    // rectangle.
    EXPECT_EQ(port_.made[0].width, 64);
    ui().key_press(GLFW_KEY_ESCAPE);
    ui().ticks(2);
    EXPECT_FALSE(app().preview);
    // Closing the view also gives its texture back to the port.
    EXPECT_TRUE(port_.made[0].destroyed);
    EXPECT_TRUE(ui::probe_last_frame().find_all_prefix("quick_view_window/").empty());
}

TEST_F(QuickViewWindow, FailureTextsAndTheCloseButton) {
    struct Row {
        const char* file;
        const char* probe;
        const char* text;
    };
    const Row rows[] = {
        {"latin1.txt", "unsupported", "Preview not available for this file type."},
        {"scan.PDF", "failed",
         "Preview unavailable (missing renderer, unrecognized format, or no thumbnail handler installed for this file "
         "type)."},
    };
    // Each round closes the view again, because F3 does not replace an open one. For latin1.txt no
    // loader is needed, and run_loaders then merely ticks.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        f3_on(r.file);
        ASSERT_TRUE(app().preview);
        run_loaders();
        EXPECT_EQ(text_of(r.probe), r.text);
        ASSERT_TRUE(click("quick_view_window/close"));
        EXPECT_FALSE(app().preview);
    }
    // The texts follow the language.
    ui_language_flag = 0;
    f3_on("latin1.txt");
    EXPECT_EQ(text_of("unsupported"), "Apercu non disponible pour ce type de fichier.");
}

TEST_F(QuickViewWindow, ThePaletteReplacesTheView) {
    f3_on("notes.txt");
    ASSERT_TRUE(app().preview);
    // The arrow keys do nothing while the view is open, so the cursor is moved by hand.
    Tab& tab = active_tab(app().panes[0]);
    for (std::size_t i = 0; i < tab.entries.size(); ++i)
        if (tab.entries[i].name == "other.txt") tab.cursor = i;
    // Unlike F3, the command replaces an open view, and the new path is set before any frame runs.
    run_palette_action(app(), PaletteAction{PaletteCommand::QuickPreview});
    ASSERT_TRUE(app().preview);
    EXPECT_EQ(app().preview->path, left_ / "other.txt");
    ui().ticks(2);
    EXPECT_EQ(text_of("name"), "other.txt");
    EXPECT_EQ(item("quick_view_window/text_area:quick_view_text")->text, "other text");
}

TEST(QuickViewHeader, NameIconAndSize) {
    using Kind = PreviewState::Kind;
    test::TempDir dir;
    // 1536 bytes are 1.5 x 1024, shown as 1.50 kB. Only the last extension picks the icon, in
    // lower case: GZ becomes gz.
    test::write_file(dir / "archive.tar.GZ", std::string(1536, 'g'));
    // The leading dot starts a name, not an extension, so the icon is the one for an empty
    // extension.
    test::write_file(dir / ".bashrc", "x");
    struct Row {
        std::filesystem::path path;
        const char* name;
        lucide::IconName icon;
        std::optional<std::string> size;
    };
    const Row rows[] = {
        {dir / "archive.tar.GZ", "archive.tar.GZ", file_icon_name(false, false, "gz"), "1.50 kB"},
        {dir / ".bashrc", ".bashrc", file_icon_name(false, false, ""), "1 B"},
        {dir / "gone.txt", "gone.txt", file_icon_name(false, false, "txt"), std::nullopt},
        // A virtual path is never asked of the local disk.
        {"\\ARCHIVE\\1\\inner.txt", "inner.txt", file_icon_name(false, false, "txt"), std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const QuickViewHeader h = quick_view_header(PreviewState{Kind::Unsupported, r.path});
        EXPECT_EQ(h.name, r.name);
        EXPECT_EQ(h.icon, r.icon);
        EXPECT_EQ(h.size, r.size);
        EXPECT_FALSE(h.is_text);
    }
    // is_text follows the kind in the state, not the file: the same .bashrc gave false above as
    // Unsupported.
    EXPECT_TRUE(quick_view_header(PreviewState{Kind::Text, dir / ".bashrc"}).is_text);
}

}  // namespace
}  // namespace tf::shell_test
