// The top bar acts while it is drawn: theme, language, sidebar, view modes, hidden files and
// verification change App at once (the stored ones write config.json), help opens the
// shortcuts window and the command box opens the palette.
#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "shell_fixture.h"
#include "ui/style.h"

namespace tf {
namespace {

class TopBar : public shell_test::ShellTest {};

TEST_F(TopBar, ThemeAndLanguageSwitchAndAreSaved) {
    start();
    const ui::ProbeItem* moon = item("top_bar/button:moon");
    ASSERT_NE(moon, nullptr);
    EXPECT_EQ(moon->tooltip, "Switch theme");
    ASSERT_TRUE(click("top_bar/button:moon"));
    EXPECT_EQ(app().config.theme, Theme::Light);
    EXPECT_FALSE(style_is_dark());
    EXPECT_EQ(saved_config().theme, Theme::Light);
    ui().tick();
    EXPECT_NE(maybe("top_bar/button:sun"), nullptr);
    EXPECT_EQ(maybe("top_bar/button:moon"), nullptr);

    const ui::ProbeItem* en = item("top_bar/button:EN");
    ASSERT_NE(en, nullptr);
    EXPECT_EQ(en->tooltip, "Switch language (French/English)");
    ASSERT_TRUE(click("top_bar/button:EN"));
    EXPECT_EQ(ui_language_flag.load(), 0);
    EXPECT_EQ(tr("Francais", "English"), "Francais");
    EXPECT_EQ(app().config.lang, Lang::Fr);
    EXPECT_EQ(saved_config().lang, Lang::Fr);
    // Everything drawn after the button in the frame of the click is French already.
    EXPECT_EQ(item("top_bar/button:panel-left")->tooltip, "Afficher/masquer la barre laterale (F9)");
    ui().tick();
    EXPECT_NE(maybe("top_bar/button:FR"), nullptr);
    EXPECT_EQ(item("function_key_bar/legend:F5")->text, "Copier");
}

TEST_F(TopBar, ViewModesActInTheFrameOfTheClickAndAreSaved) {
    start();
    EXPECT_EQ(item("top_bar/button:list")->selected, true);
    ASSERT_TRUE(click("top_bar/button:grid-2x2"));
    EXPECT_EQ(app().config.view_mode, ViewMode::LargeIcons);
    EXPECT_EQ(saved_config().view_mode, ViewMode::LargeIcons);
    // The buttons drawn after it in the same frame already show the new mode.
    EXPECT_EQ(item("top_bar/button:layout-grid")->selected, false);
    EXPECT_EQ(item("top_bar/button:list")->selected, false);
    ui().tick();
    const ui::ProbeItem* large = item("top_bar/button:grid-2x2");
    EXPECT_EQ(large->selected, true);
    EXPECT_EQ(large->tint, ui::theme_palette(true)[ui::kSlotAccent]);

    ASSERT_TRUE(click("top_bar/button:layout-grid"));
    EXPECT_EQ(saved_config().view_mode, ViewMode::Icons);
    // The mode already in use: written again, nothing else changes.
    std::filesystem::remove(config_file());
    ASSERT_TRUE(click("top_bar/button:layout-grid"));
    EXPECT_EQ(app().config.view_mode, ViewMode::Icons);
    EXPECT_EQ(saved_config().view_mode, ViewMode::Icons);
    ASSERT_TRUE(click("top_bar/button:list"));
    EXPECT_EQ(saved_config().view_mode, ViewMode::List);
}

TEST_F(TopBar, HiddenFilesVerificationAndSidebar) {
    std::ofstream(left_ / ".secret") << "x";
    start();
    auto left_names = [&] {
        std::vector<std::string> names;
        for (const auto& e : active_tab(app().panes[0]).entries) names.emplace_back(e.name);
        return names;
    };
    const auto before = left_names();
    EXPECT_EQ(std::count(before.begin(), before.end(), ".secret"), 0);
    EXPECT_EQ(item("top_bar/button:eye-off")->tooltip, "Show/hide hidden files (Ctrl+H)");
    ASSERT_TRUE(click("top_bar/button:eye-off"));
    EXPECT_TRUE(app().config.show_hidden);
    EXPECT_TRUE(saved_config().show_hidden);
    const auto names = left_names();
    EXPECT_EQ(std::count(names.begin(), names.end(), ".secret"), 1);

    EXPECT_FALSE(app().config.verify_after_copy);
    ASSERT_TRUE(click("top_bar/button:shield-check"));
    EXPECT_TRUE(app().config.verify_after_copy);
    EXPECT_TRUE(saved_config().verify_after_copy);
    ASSERT_TRUE(click("top_bar/button:shield-check"));
    EXPECT_FALSE(saved_config().verify_after_copy);

    // The sidebar toggle is on at start; hiding is not stored.
    EXPECT_EQ(item("top_bar/button:panel-left")->selected, true);
    std::filesystem::remove(config_file());
    ASSERT_TRUE(click("top_bar/button:panel-left"));
    EXPECT_FALSE(app().sidebar_visible);
    EXPECT_FALSE(std::filesystem::exists(config_file()));
    ui().tick();
    EXPECT_EQ(maybe("panel:sidebar"), nullptr);
    EXPECT_EQ(item("top_bar/button:panel-left")->selected, false);
}

TEST_F(TopBar, HelpOpensTheShortcutsWindowAndTheBoxThePalette) {
    start();
    app().dialog = dialog::Message{"t", "m"};
    EXPECT_EQ(item("top_bar/button:circle-help")->tooltip, "Help (F1)");
    ASSERT_TRUE(click("top_bar/button:circle-help"));
    ASSERT_TRUE(app().dialog);
    EXPECT_TRUE(std::holds_alternative<dialog::Shortcuts>(*app().dialog));
    // Shown in the same frame: the bar is drawn before the dialog slot.
    EXPECT_NE(maybe("modal/shortcut:1/key"), nullptr);

    const ui::ProbeItem* box = item("top_bar/command_box");
    EXPECT_EQ(box->text, "Search or command");
    EXPECT_EQ(box->tooltip, "Command palette (Ctrl+K)");
    app().dialog.reset();  // the tall shortcuts window would cover the box
    ui().tick();
    app().palette_selected = 3;
    ASSERT_TRUE(click("top_bar/command_box"));
    ASSERT_TRUE(app().palette_query);
    EXPECT_EQ(*app().palette_query, "");
    EXPECT_EQ(app().palette_selected, 0u);
}

}  // namespace
}  // namespace tf
