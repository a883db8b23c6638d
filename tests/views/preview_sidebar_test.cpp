// (hover preview with the seam, context menu) and (sidebar).
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "app/config_paths.h"
#include "archive/archive_index.h"
#include "pane/listing.h"
#include "pane/navigation.h"
#include "support/fake_texture_port.h"
#include "support/image_fixtures.h"
#include "thumbnails/kinds.h"
#include "views/view_preview.h"
#include "views_support.h"

namespace tf::views_test {
namespace {

using preview_seam::HoverText;
using ui::test::probe_click;

class Preview : public ViewsTest {};

TEST_F(Preview, PreviewableKinds) {
    for (const char* e :
         {"jpg", "jpeg", "tif", "tiff", "png", "pdf", "PDF", "CR2", "MP4", "DOCX", "ts", "3gp", "3fr", "raw", "dng"})
        EXPECT_TRUE(is_previewable(e)) << e;
    for (const char* e : {"JPG", "heic", "avif", "svg", "mp3", "txt", "zip", "", "abcdefghijklmnopq"})
        EXPECT_FALSE(is_previewable(e)) << e;
}

TEST_F(Preview, TextPreviewRules) {
    using K = HoverText::Kind;
    EXPECT_EQ(preview_seam::hover_text_preview(file("photo.png", "\x89PNG")).kind, K::Image);
    EXPECT_EQ(preview_seam::hover_text_preview(file("empty.txt", "")).kind, K::NoPreview);
    EXPECT_EQ(preview_seam::hover_text_preview(file("blank.txt", "\t\n\t\n")).kind, K::NoPreview);
    EXPECT_EQ(preview_seam::hover_text_preview(tree() / "missing.txt").kind, K::NoPreview);
    std::string text;
    for (int i = 0; i < 100; ++i) text += "line " + std::to_string(i) + "\r\n";
    const HoverText t = preview_seam::hover_text_preview(file("long.txt", text));
    ASSERT_EQ(t.kind, K::Text);
    EXPECT_EQ(std::count(t.text.begin(), t.text.end(), '\n'), 22);
    EXPECT_TRUE(t.text.starts_with("line 0\nline 1\n"));
    EXPECT_TRUE(t.text.ends_with("line 22"));
    // 81 of 4096 bytes below 0x09 is text, 82 is binary.
    std::string bytes(4096, 'a');
    for (int i = 0; i < 81; ++i) bytes[static_cast<std::size_t>(i) * 40] = '\x01';
    EXPECT_EQ(preview_seam::hover_text_preview(file("t81.txt", bytes)).kind, K::Text);
    bytes[4000] = '\x02';
    EXPECT_EQ(preview_seam::hover_text_preview(file("t82.txt", bytes)).kind, K::NoPreview);
    EXPECT_EQ(preview_seam::hover_text_preview(file("utf16.txt", std::string("\xFF\xFEh\0i\0", 6))).kind, K::NoPreview);
    EXPECT_EQ(preview_seam::hover_text_preview(mkdir("folder")).kind, K::NoPreview);
}

// A remote or archive entry's path is virtual: nothing local is read, even when a local
// file of that relative name exists (a FIFO's case is in preview_sidebar_linux_test.cpp).
TEST_F(Preview, AVirtualPathNeverReads) {
    EXPECT_EQ(preview_seam::hover_text_preview("\\ARCHIVE\\1\\notes.txt").kind, HoverText::Kind::NoPreview);
}

TEST_F(Preview, HoverReadsOncePerNewlyHoveredPath) {
    const auto folder = mkdir("p");
    file("p/a.txt", "AAA");
    file("p/b.txt", "BBB");
    make_app(folder, folder);
    auto ui = driver();
    ui->ticks(3);
    auto rest_on = [&](std::string_view name) {
        const auto* r = item("pane_area/pane_left/details/row:" + std::string(name));
        ASSERT_NE(r, nullptr);
        ui->mouse_move(r->center());
        ui->ticks(45);  // longer than the hover delay
    };
    const auto reads0 = preview_seam::hover_text_reads();
    rest_on("a.txt");
    EXPECT_EQ(item("hover_preview/preview_text")->text, "AAA");
    EXPECT_EQ(item("hover_preview/preview_footer")->text.value_or("").substr(0, 3), "3 B");
    rest_on("b.txt");
    EXPECT_EQ(item("hover_preview/preview_text")->text, "BBB");
    rest_on("a.txt");
    EXPECT_EQ(preview_seam::hover_text_reads() - reads0, 3u);  // A twice, B once
    ASSERT_TRUE(app().hover_preview.has_value());
    EXPECT_EQ(app().hover_preview->path, folder / "a.txt");
    // A folder and the ".." row show no tooltip.
    rest_on("..");
    std::size_t previews = 0;
    for (const auto& it : ui::probe_last_frame().items)
        previews += it.name.find("/hover_preview/") != std::string::npos;
    EXPECT_EQ(previews, 0u);
}

TEST_F(Preview, NoHoverPreviewOrHighlightBehindADialog) {
    const auto folder = mkdir("d");
    file("d/a.txt", "AAA");
    make_app(folder, folder);
    auto ui = driver();
    ui->ticks(3);
    const std::string row = "pane_area/pane_left/details/row:a.txt";
    const auto* r = item(row);
    ASSERT_NE(r, nullptr);
    ui->mouse_move(r->center());
    auto previews = [] {
        std::size_t n = 0;
        for (const auto& it : ui::probe_last_frame().items) n += it.name.find("hover_preview/") != std::string::npos;
        return n;
    };
    ui->ticks(45);  // longer than the hover delay
    EXPECT_GT(previews(), 0u);
    EXPECT_EQ(item(row)->hovered, true);
    app().dialog = dialog::Message{"Title", "Text"};
    ui->ticks(45);
    EXPECT_EQ(previews(), 0u);
    EXPECT_FALSE(item(row)->hovered.value_or(false));
    app().dialog.reset();
    ui->ticks(45);
    EXPECT_GT(previews(), 0u);
    EXPECT_EQ(item(row)->hovered, true);
}

TEST_F(Preview, ImagesWaitForTheThumbnailSeam) {
    const auto folder = mkdir("img");
    file("img/photo.png", "not decoded here");
    make_app(folder, folder);
    auto ui = driver();
    ui->ticks(3);
    const auto* r = item("pane_area/pane_left/details/row:photo.png");
    ui->mouse_move(r->center());
    ui->ticks(45);
    EXPECT_EQ(item("hover_preview/preview_loading")->text, "Loading...");  // no loader installed
    app().pane_views.hooks.request_thumbnail = [](App&, const std::filesystem::path&, std::string_view, int size) {
        EXPECT_EQ(size, 420);
        return preview_seam::ThumbState{preview_seam::ThumbState::Kind::Failed};
    };
    ui->tick();
    EXPECT_EQ(item("hover_preview/preview_failed")->text, "Preview unavailable for this file.");
}

// The hover with the real thumbnail cache over a fake texture port, its loaders run by the
// test: the spinner while the thumbnail loads, then the picture fitted into 300 x 240.
TEST_F(Preview, HoverThumbnailLoadsThenFits) {
    const auto folder = mkdir("hover");
    write_file(folder / "photo.png", test::png_bytes(test::Pixels::solid(16, 16, 200, 30, 30)));
    write_file(folder / "damaged.png", test::png_bytes(test::Pixels::solid(16, 16, 1, 2, 3)).substr(0, 40));
    make_app(folder, folder);
    test::FakeTexturePort port;
    std::vector<std::function<void()>> held;
    app().thumbnails.textures = &port;
    app().thumbnails.textures_generation = port.gen;
    // `port` goes with this body, before TearDown destroys the App, whose cache would give
    // its textures back to it: the cache lets go of it first, however the body ends.
    struct Unhook {
        ThumbnailCache& cache;
        ~Unhook() { cache.textures = nullptr; }
    } unhook{app().thumbnails};
    app().thumbnails.start_loader = [&held](std::function<void()> body) {
        held.push_back(std::move(body));
        return true;
    };
    app().pane_views.hooks.request_thumbnail = view_thumbnail;
    auto ui = driver();
    ui->set_frame_body([this] {
        collect_thumbnail_results(app().thumbnails);
        draw_frame(ImVec2(1200, 800), false);
    });
    ui->ticks(3);
    for (const char* name : {"photo.png", "damaged.png"}) {
        SCOPED_TRACE(name);
        ui->mouse_move(item("pane_area/pane_left/details/row:" + std::string(name))->center());
        ui->ticks(45);  // longer than the hover delay
        EXPECT_EQ(item("hover_preview/preview_loading")->text, "Loading...");
        EXPECT_NE(maybe("hover_preview/spinner"), nullptr);
        ui->ticks(5);
        EXPECT_NE(maybe("hover_preview/preview_loading"), nullptr);  // still waiting for its loader
        ASSERT_EQ(held.size(), 1u);
        held[0]();
        held.clear();
        ui->ticks(2);
        EXPECT_EQ(maybe("hover_preview/preview_loading"), nullptr);
        EXPECT_EQ(maybe("hover_preview/spinner"), nullptr);
    }
    // The damaged one is the one hovered now.
    EXPECT_EQ(item("hover_preview/preview_failed")->text, "Preview unavailable for this file.");
    ui->mouse_move(item("pane_area/pane_left/details/row:photo.png")->center());
    ui->ticks(45);
    const auto* picture = item("hover_preview/preview_thumbnail");
    EXPECT_FLOAT_EQ(picture->rect.z, 240.0f);  // 16 x 16 enlarged to the 240-point height
    EXPECT_FLOAT_EQ(picture->rect.w, 240.0f);
    ASSERT_EQ(port.made.size(), 1u);
    EXPECT_EQ(port.made[0].name, "thumb-420-" + (folder / "photo.png").string());
}

TEST_F(Preview, BlankTextOfAnyScriptHasNoPreview) {
    using K = HoverText::Kind;
    struct Row {
        const char* name;
        const char* bytes;
        K kind;
    };
    const Row rows[] = {
        {"nbsp.txt", "\xC2\xA0\xC2\xA0\n", K::NoPreview},
        {"ideographic.txt", "\xE3\x80\x80\r\n\xE3\x80\x80", K::NoPreview},
        {"mixed.txt", " \t\xE2\x80\x83\xC2\xA0\n", K::NoPreview},
        {"word.txt",
         "\xC2\xA0"
         "a"
         "\xE3\x80\x80",
         K::Text},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const HoverText t = preview_seam::hover_text_preview(file(r.name, r.bytes));
        EXPECT_EQ(t.kind, r.kind);
        if (r.kind == K::Text) EXPECT_EQ(t.text, r.bytes);
    }
}

class Sidebar : public ViewsTest {
protected:
    void SetUp() override {
        ViewsTest::SetUp();
        home_ = mkdir("home");
        docs_ = mkdir("home/docs");
        mkdir("home/docs/inner");
        make_app(docs_, home_);
        app().config.favorites = {home_.string(), docs_.string()};
        // The root of the drive that holds the tree ("/" on Linux, a drive letter on Windows).
        drive_root_ = tree().root_path();
        app().drives = {Drive{drive_root_.string(), "root", 1000, 100, false}, Drive{tree(), "tree", 0, 0, false},
                        Drive{"/mnt/share", "server:/export", 100, 10, true}};
    }
    std::string fav(std::string_view label) { return "sidebar/sidebar_item:" + std::string(label); }
    std::filesystem::path home_, docs_;
    std::filesystem::path drive_root_;
};

TEST_F(Sidebar, SectionsRowsAndHighlights) {
    auto ui = driver(ImVec2(1400, 800), true);
    ui->ticks(3);
    EXPECT_NE(maybe("sidebar/section_title:Favorites"), nullptr);
    EXPECT_NE(maybe("sidebar/section_title:This computer"), nullptr);
    EXPECT_EQ(maybe("sidebar/none"), nullptr);
    EXPECT_EQ(item(fav("home"))->icon, "house");
    EXPECT_EQ(item(fav("docs"))->icon, "folder");
    EXPECT_EQ(item(fav("docs"))->selected, true);   // the current folder
    EXPECT_EQ(item(fav("home"))->selected, false);  // a parent of it is not
    EXPECT_EQ(item(fav("home"))->tooltip, home_.string());
    EXPECT_EQ(item(fav("root  " + drive_root_.string()))->selected, true);
    EXPECT_EQ(item(fav("tree  " + tree().string()))->selected, true);  // both drives hold it
    EXPECT_EQ(item(fav("server:/export  /mnt/share"))->icon, "globe");
    EXPECT_EQ(item(fav("server:/export  /mnt/share"))->selected, false);
    const auto frees = ui::probe_last_frame().find_all_prefix("sidebar/free_space");
    ASSERT_EQ(frees.size(), 3u);
    EXPECT_EQ(frees[0]->text, "100 B free of 1000 B");
    EXPECT_EQ(frees[1]->text, "0 B free of 0 B");
    const auto bars = ui::probe_last_frame().find_all_prefix("sidebar/usage_bar");
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_EQ(bars[0]->color, ui::theme_palette(true)[ui::kSlotDanger]);  // 0.9 used
    EXPECT_FLOAT_EQ(*bars[1]->size, 0.0f);
    EXPECT_EQ(bars[2]->color, ui::theme_palette(true)[ui::kSlotDanger]);
    EXPECT_FLOAT_EQ(drive_used_fraction(15, 100), 0.85f);
    ui_language_flag = 0;
    ui->ticks(2);
    EXPECT_NE(maybe("sidebar/section_title:Favoris"), nullptr);
    EXPECT_NE(maybe("sidebar/section_title:Cet ordinateur"), nullptr);
    EXPECT_EQ(ui::probe_last_frame().find_all_prefix("sidebar/free_space")[0]->text, "100 B libres sur 1000 B");
}

TEST_F(Sidebar, NoneShowsOnlyWithoutAnyFavorite) {
    app().config.favorites.clear();
    auto ui = driver(ImVec2(1400, 800), true);
    ui->ticks(2);
    EXPECT_EQ(item("sidebar/none")->text, "(none)");
    app().config.remote_favorites = {RemoteFavorite{"files", RemoteProtocol::Sftp, "h.example", 22, "ann"}};
    ui->ticks(2);
    EXPECT_EQ(maybe("sidebar/none"), nullptr);
    EXPECT_EQ(item(fav("files"))->tooltip, "SFTP - ann@h.example:22");
}

TEST_F(Sidebar, ClickGoesToAndTheSidebarActsBeforeThePanes) {
    auto ui = driver(ImVec2(1400, 800), true);
    ui->ticks(3);
    ASSERT_TRUE(probe_click(*ui, fav("home")));
    EXPECT_EQ(left_tab().path, home_);
    // The pane area drawn after it in the same frame shows the new folder.
    EXPECT_NE(maybe("pane_area/pane_left/details/row:docs"), nullptr);
    // The same favorite again reloads; a drive goes to its mount.
    ASSERT_TRUE(probe_click(*ui, fav("tree  " + tree().string())));
    EXPECT_EQ(left_tab().path, tree());
}

TEST_F(Sidebar, RemoveFavoriteWritesTheConfiguration) {
    auto ui = driver(ImVec2(1400, 800), true);
    ui->ticks(3);
    const auto* home_row = item(fav("home"));
    ui->mouse_move(home_row->center());
    ui->tick();
    ui->click(home_row->center(), 1);
    ui->ticks(2);
    ASSERT_TRUE(probe_click(*ui, "sidebar/favorite_menu/button:Remove from favorites"));
    EXPECT_EQ(app().config.favorites, (std::vector<std::string>{docs_.string()}));
    std::ifstream in(config_file_path());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The paths as JSON strings (a Windows path's separators escaped).
    EXPECT_NE(text.find(nlohmann::json(docs_.string()).dump()), std::string::npos);
    EXPECT_EQ(text.find(nlohmann::json(home_.string()).dump()), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(home_));  // the folder itself is untouched
    ui->ticks(2);
    EXPECT_EQ(item(fav("docs"))->icon, "house");  // the new first entry
}

TEST_F(Sidebar, OneActionPerFrameTheLastWriteWins) {
    // The removal requests are turned into the action after the favorite clicks: a frame with
    // a click and a removal applies the removal only.
    SidebarAction a = SidebarGoTo{home_};
    a = SidebarRemoveFavorite{5};  // out of range: ignored when applied
    apply_sidebar_action(app(), a);
    EXPECT_EQ(app().config.favorites.size(), 2u);
    EXPECT_EQ(left_tab().path, docs_);
    // In a drawn frame: a click sets GoTo, applied once.
    auto ui = driver(ImVec2(1400, 800), true);
    ui->ticks(3);
    const auto back_before = left_tab().back.size();
    ASSERT_TRUE(probe_click(*ui, fav("home")));
    EXPECT_EQ(left_tab().back.size(), back_before + 1);
    ui->ticks(2);
    EXPECT_EQ(left_tab().back.size(), back_before + 1);  // not carried over
    EXPECT_TRUE(std::holds_alternative<std::monostate>(sidebar_last_action()));
    // Analyze and connect go to their seams.
    std::filesystem::path analyzed;
    app().pane_views.hooks.spawn_disk_usage_scan = [&](App&, const std::filesystem::path& p) { analyzed = p; };
    apply_sidebar_action(app(), SidebarAnalyzeDrive{"/"});
    EXPECT_EQ(analyzed, "/");
    int connected = -1;
    app().pane_views.hooks.connect_remote_favorite = [&](App&, std::size_t j) { connected = static_cast<int>(j); };
    apply_sidebar_action(app(), SidebarConnectRemote{0});
    EXPECT_EQ(connected, -1);  // no remote favorite 0
    app().config.remote_favorites = {RemoteFavorite{"files", RemoteProtocol::Ftp, "h", 21, "u"}};
    apply_sidebar_action(app(), SidebarConnectRemote{0});
    EXPECT_EQ(connected, 0);
}

TEST_F(Sidebar, RemoteOrArchiveTabsMatchNothingAndIgnoreLocalPlaces) {
    Tab archive_tab;
    archive_tab.archive = ArchiveTabState{docs_ / "a.zip", archive_virtual_root(1), {}};
    archive_tab.path = archive_virtual_root(1);
    app().panes[0].tabs[0] = std::move(archive_tab);
    auto ui = driver(ImVec2(1400, 800), true);
    ui->ticks(3);
    EXPECT_EQ(item(fav("docs"))->selected, false);
    EXPECT_EQ(item(fav("root  " + drive_root_.string()))->selected, false);
    ASSERT_TRUE(probe_click(*ui, fav("home")));
    EXPECT_EQ(left_tab().path, archive_virtual_root(1));  // a local place outside the archive: ignored
}

TEST(PathDisplayName, LastComponentOrWholePath) {
    EXPECT_EQ(path_display_name("/home/ann/docs"), "docs");
    EXPECT_EQ(path_display_name("/home/ann/docs/"), "docs");
    EXPECT_EQ(path_display_name("/"), "/");
}

// A name that is not UTF-8 (only a system whose names are bytes has one).
TEST(PathDisplayName, BytesThatAreNotUtf8ShowReplaced) {
    EXPECT_EQ(path_display_name(std::string("/x/caf\xE9")), "caf\xEF\xBF\xBD");
}

}  // namespace
}  // namespace tf::views_test
