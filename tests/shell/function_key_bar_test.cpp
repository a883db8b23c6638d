// The function-key bar: the legend, the summary of the active tab, the free space of the
// longest matching mount, the status text for three seconds, and the zoom controls with
// their limits, percentage and the zoom keys.
#include <GLFW/glfw3.h>

#include <chrono>

#include <gtest/gtest.h>

#include "shell/function_key_bar.h"
#include "shell_fixture.h"
#include "ui/key_events.h"
#include "ui/style.h"
#include "util/clock.h"

namespace tf {
namespace {

using namespace std::chrono_literals;

FileEntry entry(std::string name, std::uint64_t size, bool dir = false) {
    FileEntry e;
    e.path = std::filesystem::path("/data") / name;
    e.name = std::move(name);
    e.size = size;
    e.is_dir = dir;
    return e;
}

TEST(FunctionKeyBarSummary, CountsSelectionAndFileSizes) {
    const auto saved = ui_language_flag.load();
    Tab tab;
    tab.path = "/data";
    std::vector<FileEntry> rows;
    rows.push_back(parent_row("/"));
    for (int i = 0; i < 110; ++i) rows.push_back(entry("f" + std::to_string(i), 10));
    for (int i = 0; i < 10; ++i) rows.push_back(entry("d" + std::to_string(i), 4096, true));
    rows[1].size = 1024;
    rows[2].size = 512;
    rows[3].size = 0;
    tab.entries = Listing::from_entries(tab.path, rows);
    for (int i = 1; i <= 3; ++i) tab.selection.insert(tab.entries[static_cast<std::size_t>(i)].path());
    tab.selection.insert(tab.entries[0].path());  // the ".." row never counts

    const TabFigures f = tab_figures(tab);
    EXPECT_EQ(f.total, 120u);
    EXPECT_EQ(f.selected, 3u);
    EXPECT_EQ(f.selected_size, 1536u);
    EXPECT_EQ(f.files_size, 1024u + 512u + 107u * 10u);
    ui_language_flag = 1;
    EXPECT_EQ(tab_summary_text(tab), "3 / 120 selected - 1.50 kB");
    ui_language_flag = 0;
    EXPECT_EQ(tab_summary_text(tab), "3 / 120 selectionnes - 1.50 kB");
    tab.selection.clear();
    ui_language_flag = 1;
    EXPECT_EQ(tab_summary_text(tab), "120 item(s) - 2.54 kB");
    ui_language_flag = 0;
    EXPECT_EQ(tab_summary_text(tab), "120 element(s) - 2.54 kB");
    ui_language_flag = saved;
}

// The selection is matched by components, whatever its spelling, and only rows count.
TEST(FunctionKeyBarSummary, MatchesSelectedPathsByComponents) {
    Tab tab;
    tab.path = "/data";
    std::vector<FileEntry> rows;
    for (int i = 0; i < 10000; ++i) rows.push_back(entry("f" + std::to_string(i), 1));
    tab.entries = Listing::from_entries(tab.path, rows);
    for (int i = 0; i < 10000; i += 2) tab.selection.insert(tab.entries[static_cast<std::size_t>(i)].path());
    tab.selection.insert("/data//f1/");     // the row f1, spelled otherwise
    tab.selection.insert("/data/./f3");     // and f3
    tab.selection.insert("/data/f3/x");     // under a row: no row
    tab.selection.insert("/elsewhere/f5");  // another folder's f5: no row
    const TabFigures f = tab_figures(tab);
    EXPECT_EQ(f.total, 10000u);
    EXPECT_EQ(f.selected, 5002u);
    EXPECT_EQ(f.selected_size, 5002u);
}

class FunctionKeyBar : public shell_test::ShellTest {};

TEST_F(FunctionKeyBar, LegendVersionFreeSpaceAndSummary) {
    drives_ = {{"/", "/", 100ull << 30, 25ull << 30, false},
               {left_.string(), "data", 2ull << 40, 1536ull << 20, false}};
    start();
    const std::vector<std::pair<std::string, std::string>> legend = {
        {"F3", "Preview"},         {"F5", "Copy"},        {"F6", "Move"},
        {"F7", "Folder"},          {"F8", "Recycle bin"}, {"Alt F7", "Search"},
        {"Ctrl M", "Batch rename"}};
    float last_x = -1;
    for (const auto& [key, word] : legend) {
        const ui::ProbeItem* it = item("function_key_bar/legend:" + key);
        ASSERT_NE(it, nullptr);
        EXPECT_EQ(it->text, word);
        EXPECT_GT(it->rect.x, last_x);
        last_x = it->rect.x;
    }
    EXPECT_EQ(item("function_key_bar/legend:F5/key")->color, ui::theme_palette(true)[ui::kSlotAccent]);
    EXPECT_EQ(item("function_key_bar/version")->text, "v0.42.0");
    // The left folder is a mount of its own: the longest match wins.
    EXPECT_EQ(item("function_key_bar/free_space")->text, "1.50 GB free of 2 TB");
    EXPECT_EQ(item("function_key_bar/summary")->text, "0 item(s) - 0 B");
    // Right to left: zoom, version, free space, summary.
    EXPECT_LT(item("function_key_bar/summary")->rect.x, item("function_key_bar/free_space")->rect.x);
    EXPECT_LT(item("function_key_bar/free_space")->rect.x, item("function_key_bar/version")->rect.x);
    EXPECT_LT(item("function_key_bar/version")->rect.x, item("function_key_bar/zoom/button:zoom_percent")->rect.x);
    // No drive holds the path: neither the text nor its divider.
    const std::size_t dividers = ui::probe_last_frame().find_all_prefix("function_key_bar/toolbar_divider").size();
    app().drives.clear();
    ui().tick();
    EXPECT_EQ(maybe("function_key_bar/free_space"), nullptr);
    EXPECT_EQ(ui::probe_last_frame().find_all_prefix("function_key_bar/toolbar_divider").size(), dividers - 1);
}

TEST_F(FunctionKeyBar, TheStatusTextShowsForThreeSeconds) {
    ManualClock clock;
    start();
    set_status_message(app(), "Copied to clipboard");
    ui().tick();
    const ui::ProbeItem* status = item("function_key_bar/status");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text, "Copied to clipboard");
    EXPECT_LT(status->rect.x, item("function_key_bar/summary")->rect.x);
    clock.advance(2999ms);
    ui().tick();
    EXPECT_NE(maybe("function_key_bar/status"), nullptr);
    clock.advance(1ms);
    ui().tick();
    EXPECT_EQ(maybe("function_key_bar/status"), nullptr);
    EXPECT_EQ(app().status_message->text, "Copied to clipboard");
}

TEST_F(FunctionKeyBar, ZoomButtonsStepLimitAndShowThePercentage) {
    start();
    EXPECT_EQ(item("function_key_bar/zoom/button:zoom_percent")->text, "100%");
    EXPECT_EQ(item("function_key_bar/zoom/button:zoom_percent")->tooltip, "Actual size (Ctrl 0)");
    ASSERT_TRUE(click("function_key_bar/zoom/icon_button:zoom-in"));
    EXPECT_FLOAT_EQ(app().config.scale, 1.1f);
    EXPECT_FLOAT_EQ(saved_config().scale, 1.1f);
    EXPECT_FLOAT_EQ(ui_style().zoom, 1.1f);
    ui().ticks(2);
    EXPECT_EQ(item("function_key_bar/zoom/button:zoom_percent")->text, "110%");
    ASSERT_TRUE(click("function_key_bar/zoom/button:zoom_percent"));
    EXPECT_FLOAT_EQ(app().config.scale, 1.0f);
    ui().ticks(2);
    ASSERT_TRUE(click("function_key_bar/zoom/icon_button:zoom-out"));
    EXPECT_FLOAT_EQ(app().config.scale, 0.9f);
    ui().ticks(2);

    // At the limits the buttons are drawn disabled and clicking them does nothing.
    app().config.scale = 2.0f;
    apply_style(app().config.theme, app().config.font_size, 2.0f);
    ui().ticks(2);
    EXPECT_EQ(item("function_key_bar/zoom/icon_button:zoom-in")->enabled, false);
    EXPECT_EQ(item("function_key_bar/zoom/icon_button:zoom-out")->enabled, true);
    std::filesystem::remove(config_file());
    ASSERT_TRUE(click("function_key_bar/zoom/icon_button:zoom-in"));
    EXPECT_FLOAT_EQ(app().config.scale, 2.0f);
    EXPECT_FALSE(std::filesystem::exists(config_file()));
    app().config.scale = 0.5f;
    apply_style(app().config.theme, app().config.font_size, 0.5f);
    ui().ticks(2);
    EXPECT_EQ(item("function_key_bar/zoom/icon_button:zoom-out")->enabled, false);
    ui_language_flag = 0;
    ui().tick();
    EXPECT_EQ(item("function_key_bar/zoom/button:zoom_percent")->text, "50\u00a0%");
}

TEST_F(FunctionKeyBar, ZoomKeysWorkInEveryState) {
    start();
    struct State {
        const char* name;
        std::function<void(App&)> enter;
    };
    const std::vector<State> states = {
        {"nothing open", [](App&) {}},
        {"a dialog open", [](App& a) { a.dialog = dialog::Shortcuts{}; }},
        {"the palette open", [](App& a) { a.palette_query = std::string("x"); }},
        {"the sidebar hidden", [](App& a) { a.sidebar_visible = false; }},
    };
    for (const State& s : states) {
        SCOPED_TRACE(s.name);
        app().dialog.reset();
        app().palette_query.reset();
        app().sidebar_visible = true;
        s.enter(app());
        ui().tick();
        ui().key_press(GLFW_KEY_EQUAL, kModCtrl, "=");
        ui().tick();
        EXPECT_FLOAT_EQ(app().config.scale, 1.1f);
        if (&s == &states.front()) {  // every key once; the others reuse two of them
            ui().key_press(GLFW_KEY_KP_ADD, kModCtrl);
            ui().tick();
            EXPECT_FLOAT_EQ(app().config.scale, 1.25f);
            ui().key_press(GLFW_KEY_MINUS, kModCtrl, "-");
            ui().tick();
            EXPECT_FLOAT_EQ(app().config.scale, 1.1f);
        }
        ui().key_press(GLFW_KEY_0, kModCtrl);
        ui().tick();
        EXPECT_FLOAT_EQ(app().config.scale, 1.0f);
        EXPECT_FLOAT_EQ(saved_config().scale, 1.0f);
        ui().tick();
    }
}

// A status text quotes a name with its own language's marks: "…" in English, « … » in
// French, here the refusal of an undo of a new folder that a file has replaced.
TEST_F(FunctionKeyBar, StatusTextsQuoteInTheirOwnLanguage) {
    start();
    for (const bool english : {true, false}) {
        SCOPED_TRACE(english ? "English" : "French");
        ui_language_flag = english ? 1 : 0;
        const std::string name = english ? "made" : "fait";
        const std::filesystem::path made = left_ / name;
        ui().key_press(GLFW_KEY_F7);
        ui().ticks(3);
        ui().key_press(GLFW_KEY_A, kModCtrl, "a");
        ui().tick();
        ui().type_text(name);
        ui().tick();
        ui().key_press(GLFW_KEY_ENTER);
        ui().ticks(2);
        ASSERT_TRUE(std::filesystem::is_directory(made));
        // Windows refuses to remove a folder while something still has it open (the listing
        // of the new folder's row), or leaves it there, its removal pending, until that handle
        // closes: the frames go on until it is gone.
        std::error_code gone;
        for (int frame = 0; frame < 600 && std::filesystem::exists(made); ++frame) {
            std::filesystem::remove(made, gone);
            if (std::filesystem::exists(made)) ui().tick();
        }
        ASSERT_FALSE(std::filesystem::exists(made)) << gone.message();
        test::write_file(made, "now a file");
        ui().key_press(GLFW_KEY_Z, kModCtrl, "z");
        ui().ticks(2);
        const std::string p = made.string();
        EXPECT_EQ(item("function_key_bar/status")->text,
                  english
                      ? "Cannot undo: \"" + p + "\" is no longer a folder: undo refused"
                      : "Annulation impossible : \u00ab " + p + " \u00bb n'est plus un dossier : annulation refusee");
    }
}

}  // namespace
}  // namespace tf
