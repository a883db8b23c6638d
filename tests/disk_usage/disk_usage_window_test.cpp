// The disk-usage window in the real UI step, headless: scanning view, result view with its
// list, breadcrumb and treemap, the four requests, Ctrl+Shift+D, the sidebar's drive menu, the
// folder-size cells and the colours of both themes.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>

#include "app/actions/disk_usage_actions.h"
#include "disk_usage/disk_usage_scan.h"
#include "disk_usage/disk_usage_window.h"
#include "disk_usage_test_support.h"
#include "platform/mounts.h"
#include "shell/shell_fixture.h"
#include "ui/key_events.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

using test::write;

class DiskUsageWindowTest : public shell_test::ShellTest {
protected:
    // Frames until the scan has ended (a generous bound for "does not hang").
    void wait_scan_end() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (app().disk_usage && app().disk_usage->scanning && std::chrono::steady_clock::now() < deadline)
            ui().tick();
        ASSERT_TRUE(app().disk_usage.has_value());
        ASSERT_FALSE(app().disk_usage->scanning) << "the scan did not end";
        ui().ticks(2);
    }
    bool click_close() {
        return click("disk_usage_window/dialog_header:Disk usage - " + app().disk_usage->root.string() + "/close");
    }
    std::string text(std::string_view name) {
        const ui::ProbeItem* it = item(name);
        return it && it->text ? *it->text : std::string("<none>");
    }
};

TEST_F(DiskUsageWindowTest, ScanningViewFollowsProgressThenShowsTheResult) {
    start();
    auto [tx, rx] = make_channel<DiskUsageMessage>();
    DiskUsageState s;
    s.receiver.emplace(std::move(rx));
    s.cancel = zembops::make_cancel_flag();
    s.root = left_;
    s.scanning = true;
    app().disk_usage = std::move(s);
    ui().ticks(2);
    EXPECT_EQ(text("disk_usage_window/status"), "Scanning... 0 file(s), 0 B");
    EXPECT_EQ(text("disk_usage_window/message"), "Scanning...");
    EXPECT_NE(maybe("disk_usage_window/spinner"), nullptr);
    EXPECT_EQ(maybe("disk_usage_window/crumb:0"), nullptr);
    tx.send(disk_usage_msg::Progress{200, 1536});
    ui().tick();
    EXPECT_EQ(text("disk_usage_window/status"), "Scanning... 200 file(s), 1.50 kB");

    // Cancel sets the flag and keeps the window.
    const zembops::CancelFlag flag = app().disk_usage->cancel;
    ASSERT_TRUE(click("disk_usage_window/button:Cancel"));
    EXPECT_TRUE(flag->load());
    ASSERT_TRUE(app().disk_usage.has_value());

    // The worker's answer: a root that could not be listed.
    std::uint64_t files = 0, bytes = 0;
    std::atomic<bool> no{false};
    tx.send(disk_usage_msg::Done{disk_usage_scan(left_ / "missing", tx, files, bytes, no)});
    ui().ticks(2);
    EXPECT_FALSE(app().disk_usage->scanning);
    EXPECT_EQ(text("disk_usage_window/status"), "0 B used on disk - 1 item(s) scanned");
    EXPECT_EQ(text("disk_usage_window/message"), "This folder has nothing to show.");
    EXPECT_EQ(text("disk_usage_window/crumb:0"), (left_ / "missing").string());
}

TEST_F(DiskUsageWindowTest, ListBreadcrumbAndTreemapZoom) {
    write(left_ / "big/a.jpg", 60000);
    write(left_ / "big/b.txt", 40000);
    write(left_ / "small.txt", 20000);
    write(left_ / "zero.bin", 0);
    start();
    spawn_disk_usage_scan(app(), left_);
    wait_scan_end();
    EXPECT_EQ(text("disk_usage_window/status"), "117.19 kB used on disk - 6 item(s) scanned");
    EXPECT_EQ(text("disk_usage_window/crumb:0"), left_.string());
    EXPECT_EQ(text("disk_usage_window/list/row:0/name"), "big");
    EXPECT_EQ(item("disk_usage_window/list/row:0/icon")->icon, "folder");
    EXPECT_EQ(text("disk_usage_window/list/row:1/name"), "small.txt");
    EXPECT_EQ(text("disk_usage_window/list/row:2/name"), "zero.bin");
    EXPECT_EQ(text("disk_usage_window/list/row:2/size"), "0 B");
    EXPECT_EQ(text("disk_usage_window/list/row:2/percent"), "0.0%");
    EXPECT_EQ(item("disk_usage_window/list/row:2/bar")->rect.z, 0.0f);
    // Cells: the root, big with its two files, small.txt; the 0-byte file has none.
    EXPECT_EQ(text("disk_usage_window/treemap/cells"), "5");

    // A file row does nothing; a folder row zooms in.
    ASSERT_TRUE(click("disk_usage_window/list/row:1/target"));
    EXPECT_TRUE(app().disk_usage->zoom_path.empty());
    ASSERT_TRUE(click("disk_usage_window/list/row:0/target"));
    EXPECT_EQ(app().disk_usage->zoom_path, (std::vector<std::uint32_t>{0}));
    ui().tick();
    EXPECT_EQ(text("disk_usage_window/crumb:1"), "big");
    EXPECT_EQ(text("disk_usage_window/list/row:0/name"), "a.jpg");
    EXPECT_EQ(text("disk_usage_window/list/row:0/percent"), "60.0%");
    // The root's breadcrumb item leads back.
    ASSERT_TRUE(click("disk_usage_window/crumb:0"));
    EXPECT_TRUE(app().disk_usage->zoom_path.empty());
    ui().tick();
    // A press on the treemap zooms into the deepest folder under the pointer: big fills
    // nearly all of it.
    ASSERT_TRUE(click("disk_usage_window/treemap/area"));
    EXPECT_EQ(app().disk_usage->zoom_path, (std::vector<std::uint32_t>{0}));
}

TEST_F(DiskUsageWindowTest, RescanStartsOverAndCloseStopsTheScan) {
    write(left_ / "f", 10);
    start();
    spawn_disk_usage_scan(app(), left_);
    wait_scan_end();
    const zembops::CancelFlag first = app().disk_usage->cancel;
    ASSERT_TRUE(click("disk_usage_window/button:Rescan"));
    ASSERT_TRUE(app().disk_usage.has_value());
    EXPECT_NE(app().disk_usage->cancel, first);
    EXPECT_EQ(app().disk_usage->root, left_);
    ui().tick();
    ASSERT_TRUE(click_close());
    EXPECT_FALSE(app().disk_usage.has_value());
    ui().tick();
    EXPECT_EQ(maybe("disk_usage_window/status"), nullptr);
}

TEST_F(DiskUsageWindowTest, CtrlShiftDScansFromTheMountPoint) {
    start();
    ui().key_press(GLFW_KEY_D, kModCtrl | kModShift, "d");
    ui().tick();
    ASSERT_TRUE(app().disk_usage.has_value());
    const auto mount = platform::mount_point_of(left_);
    ASSERT_TRUE(mount.has_value());
    EXPECT_EQ(app().disk_usage->root, fs::path(*mount));
    // Closing while it scans sets the flag and drops the state.
    const zembops::CancelFlag flag = app().disk_usage->cancel;
    ui().tick();
    ASSERT_TRUE(click_close());
    EXPECT_FALSE(app().disk_usage.has_value());
    EXPECT_TRUE(flag->load());
}

TEST_F(DiskUsageWindowTest, FolderSizeCellsShowDotsThenTheSize) {
    write(left_ / "sub/a", 1000);
    write(left_ / "sub/deeper/b", 24);
    start();
    ASSERT_TRUE(app().pane_views.hooks.request_folder_size);
    // The Size cell of the folder row: "..." until the worker's result is taken in.
    auto size_cell = [&]() -> std::optional<std::string> {
        for (const ui::ProbeItem& it : ui::probe_last_frame().items)
            if (it.name.ends_with("/size") && it.text && (*it.text == "..." || it.text->ends_with("B"))) return it.text;
        return std::nullopt;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (size_cell() != "1 kB" && std::chrono::steady_clock::now() < deadline) ui().tick();
    EXPECT_EQ(size_cell(), "1 kB");
    EXPECT_EQ(app().folder_sizes.sizes.at(left_ / "sub"), 1024u);
}

TEST_F(DiskUsageWindowTest, SidebarDriveMenuAnalyzesThatDrive) {
    drives_ = {{left_, "Data", 100ull << 30, 25ull << 30, false}};
    write(left_ / "f", 10);
    start();
    const ui::ProbeItem* row = item("sidebar_item:" + drive_display_label(drives_[0]));
    ASSERT_NE(row, nullptr);
    const ImVec2 at = row->center();
    ui().mouse_move(at);
    ui().tick();
    ui().click(at, 1);
    ui().tick();
    EXPECT_FALSE(app().disk_usage.has_value());
    ASSERT_TRUE(click("drive_menu/button:Analyze space usage..."));
    ASSERT_TRUE(app().disk_usage.has_value());
    EXPECT_EQ(app().disk_usage->root, left_);
    wait_scan_end();
    EXPECT_EQ(text("disk_usage_window/list/row:0/name"), "f");
}

// The window's colours against the table of roles, in both themes.
TEST_F(DiskUsageWindowTest, ColoursFollowTheThemeTable) {
    struct Case {
        Theme theme;
        ui::Rgba accent, strong, muted, hovered, folder;
    };
    const Case cases[] = {
        {Theme::Light, ui::Rgba::rgb(30, 58, 138), ui::Rgba::rgb(12, 14, 20), ui::Rgba::rgb(90, 96, 114),
         ui::Rgba::rgb(241, 243, 247), ui::Rgba::rgb(201, 138, 0)},
        {Theme::Dark, ui::Rgba::rgb(91, 132, 232), ui::Rgba::rgb(241, 243, 247), ui::Rgba::rgb(125, 131, 148),
         ui::Rgba::rgb(23, 25, 35), ui::Rgba::rgb(217, 166, 60)},
    };
    write(left_ / "dir/a.txt", 3000);
    write(left_ / "b.txt", 1000);
    fs::create_directories(left_ / "empty");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theme == Theme::Light ? "light" : "dark");
        restart_in_theme(c.theme);
        spawn_disk_usage_scan(app(), left_);
        wait_scan_end();
        const ui::ProbeItem* header = item("disk_usage_window/dialog_header:Disk usage - " + left_.string());
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->tint, c.accent);
        EXPECT_EQ(item("disk_usage_window/status")->color, c.strong);
        EXPECT_EQ(item("disk_usage_window/button:Rescan")->color, c.strong);
        EXPECT_EQ(item("disk_usage_window/crumb:0")->color, c.strong);
        EXPECT_EQ(text("disk_usage_window/list/row:0/name"), "dir");
        EXPECT_EQ(item("disk_usage_window/list/row:0/name")->color, c.strong);
        EXPECT_EQ(item("disk_usage_window/list/row:0/size")->color, c.strong);
        EXPECT_EQ(item("disk_usage_window/list/row:0/percent")->color, c.muted);
        EXPECT_EQ(item("disk_usage_window/list/row:0/icon")->tint, c.folder);
        EXPECT_EQ(item("disk_usage_window/list/row:1/icon")->tint, ui::Rgba::rgb(101, 202, 224));  // txt
        EXPECT_EQ(item("disk_usage_window/treemap/area")->color, ui::Rgba::rgb(11, 12, 14));
        // A hovered row is filled with the hovered-row colour.
        ui().mouse_move(item("disk_usage_window/list/row:1/target")->center());
        ui().ticks(2);
        const ui::ProbeItem* hover = maybe("disk_usage_window/list/row:1/hover");
        ASSERT_NE(hover, nullptr);
        EXPECT_EQ(hover->color, c.hovered);
        EXPECT_EQ(maybe("disk_usage_window/list/row:0/hover"), nullptr);
        // An empty folder zoomed into: the centred message in the muted colour.
        EXPECT_EQ(text("disk_usage_window/list/row:2/name"), "empty");
        ASSERT_TRUE(click("disk_usage_window/list/row:2/target"));
        ui().tick();
        EXPECT_EQ(text("disk_usage_window/message"), "This folder has nothing to show.");
        EXPECT_EQ(item("disk_usage_window/message")->color, c.muted);
        EXPECT_EQ(item("disk_usage_window/crumb:1")->color, c.strong);
        EXPECT_EQ(item("disk_usage_window/crumb:0")->color, c.accent);  // the link back
    }
}

// The contrast ratio of two opaque colours, from their relative luminances (sRGB).
double luminance(ui::Rgba c) {
    auto channel = [](std::uint8_t v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}
double contrast(ui::Rgba a, ui::Rgba b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every text the list draws (names, sizes, percentages), on the list's fill or on a hovered
// row's, and the centred message on its panel read at 4.5:1 at least, in both themes.
TEST_F(DiskUsageWindowTest, EveryTextOfTheListReadsOnTheFillItStandsOn) {
    write(left_ / "dir/a.txt", 3000);
    write(left_ / "b.txt", 1000);
    write(left_ / "c", 500);
    fs::create_directories(left_ / "empty");
    for (const Theme theme : {Theme::Light, Theme::Dark}) {
        SCOPED_TRACE(theme == Theme::Light ? "light" : "dark");
        restart_in_theme(theme);
        spawn_disk_usage_scan(app(), left_);
        wait_scan_end();
        const ui::ProbeItem* fill = item("disk_usage_window/list/fill");
        ASSERT_TRUE(fill != nullptr && fill->color);
        // The texts of the last frame, each on its row's hover fill when the row is hovered.
        auto texts_read = [&](std::string_view when) {
            SCOPED_TRACE(when);
            // The items of the frame now: a frame drawn since replaces them all.
            fill = item("disk_usage_window/list/fill");
            ASSERT_TRUE(fill != nullptr && fill->color);
            int texts = 0;
            for (const ui::ProbeItem* it : ui::probe_last_frame().find_all_prefix("disk_usage_window/list/row:")) {
                if (!it->text || !it->color) continue;
                const std::string row = it->name.substr(0, it->name.rfind('/'));
                const ui::ProbeItem* hover = maybe(row + "/hover");
                const ui::Rgba under = hover != nullptr ? *hover->color : *fill->color;
                EXPECT_GE(contrast(*it->color, under), 4.5) << it->name << " on " << (hover ? "its hover" : "the list");
                ++texts;
            }
            EXPECT_EQ(texts, 12);  // four rows: name, size, percentage
        };
        texts_read("no row hovered");
        for (int row = 0; row < 4; ++row) {
            ui().mouse_move(item("disk_usage_window/list/row:" + std::to_string(row) + "/target")->center());
            ui().ticks(2);
            ASSERT_NE(maybe("disk_usage_window/list/row:" + std::to_string(row) + "/hover"), nullptr);
            texts_read("row " + std::to_string(row) + " hovered");
        }
        // The empty folder, zoomed into: the centred message on its panel.
        int empty = 0;
        while (empty < 4 && text("disk_usage_window/list/row:" + std::to_string(empty) + "/name") != "empty") ++empty;
        ASSERT_LT(empty, 4);
        ASSERT_TRUE(click("disk_usage_window/list/row:" + std::to_string(empty) + "/target"));
        ui().tick();
        const ui::ProbeItem* message = item("disk_usage_window/message");
        const ui::ProbeItem* panel = item("disk_usage_window/message_area");
        ASSERT_TRUE(message && panel && message->color && panel->color);
        EXPECT_GE(contrast(*message->color, *panel->color), 4.5);
    }
}

TEST(DiskUsageWindow, ListWidth) {
    const std::pair<float, float> cases[] = {{1000, 320}, {600, 220}, {1500, 380}, {300, 150}};
    for (const auto& [w, want] : cases) EXPECT_FLOAT_EQ(disk_usage_list_width(w), want) << w;
}

}  // namespace
}  // namespace tf
