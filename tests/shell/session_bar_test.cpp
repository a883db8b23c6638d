// The session bar: one tab per filled slot with its texts and menu, "+" and "Save layout",
// applied after the bar; and the session name dialog in the modal slot.
#include <GLFW/glfw3.h>

#include <gtest/gtest.h>

#include "app/sessions.h"
#include "shell/session_bar.h"
#include "shell_fixture.h"

namespace tf {
namespace {

// Drives the session bar and its name dialog through a running App. A test fills session slots in
// a config, starts the App with it, clicks items by their probe names, and then compares three
// views of the result: the items of the last drawn frame, the App's own state, and the
// configuration file read back from disk. Slots count from zero in the config and from one in the
// tab names, so slot 1 is session_tab:2. A change made by a click reaches the drawn bar one frame
// later, which is why a tick comes before the checks of its new look.
class SessionBar : public shell_test::ShellTest {
protected:
    // Both panes get one tab on the fixture's own folders, which SetUp has created, so restoring
    // the session leads to folders that exist.
    TabSession session(std::string name, std::string saved_at = "07/03/2025 14:05") const {
        TabSession s;
        s.name = std::move(name);
        s.left.tabs.push_back(TabSnapshot{left_.string()});
        s.right.tabs.push_back(TabSnapshot{right_.string()});
        s.saved_at = std::move(saved_at);
        return s;
    }
    // A secondary click on the tab opens its menu.
    void open_menu(std::string_view tab_name) {
        const ui::ProbeItem* tab = item(tab_name);
        // A fatal failure in a helper leaves only the helper, not the test; the callers notice a
        // menu that did not open because their next click is itself asserted.
        ASSERT_NE(tab, nullptr);
        // The centre is copied before any tick, so the item is not read again once newer frames
        // have been recorded.
        const ImVec2 at = tab->center();
        ui().mouse_move(at);
        ui().tick();
        ui().click(at, 1);
        ui().tick();
    }
    std::vector<std::string> tab_names() {
        std::vector<std::string> out;
        // The search for '/' begins at 12, the length of "session_bar/", so it finds only a slash
        // after the tab's own name. "session_bar/session_tab:2" is kept and returned as
        // "session_tab:2", while its child "session_bar/session_tab:2/number" is left out.
        for (const ui::ProbeItem& it : ui::probe_last_frame().items)
            if (it.name.starts_with("session_bar/session_tab:") && it.name.find('/', 12) == std::string::npos)
                out.push_back(it.name.substr(std::string("session_bar/").size()));
        return out;
    }
};

TEST_F(SessionBar, EmptyShowsOnlyPlusAndADisabledSaveLayout) {
    start();
    EXPECT_TRUE(tab_names().empty());
    const ui::ProbeItem* plus = item("session_bar/icon_button:plus");
    ASSERT_NE(plus, nullptr);
    EXPECT_EQ(plus->tooltip, "New session (saves the current layout)");
    const ui::ProbeItem* save = item("session_bar/button:save_layout");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->text, "Save layout");
    EXPECT_EQ(save->enabled, false);
    EXPECT_GT(save->rect.x, 1000);  // at the right end
    // The click has to be delivered and still change nothing: a status message would mean that the
    // disabled button had acted.
    ASSERT_TRUE(click("session_bar/button:save_layout"));
    EXPECT_FALSE(app().status_message);
}

TEST_F(SessionBar, TabsOfFilledSlotsTouchAndCarryTheirTexts) {
    AppConfig c = config();
    // The filled slots leave gaps on purpose: a tab keeps the number of its slot instead of being
    // renumbered, so slots 1, 3 and 6 give tabs 2, 4 and 7.
    c.sessions[1] = session("Photos");
    c.sessions[3] = session("Code", "07/03/2025 14:05");
    c.sessions[6] = session("Music");
    start(c);
    EXPECT_EQ(tab_names(), (std::vector<std::string>{"session_tab:2", "session_tab:4", "session_tab:7"}));
    const ui::ProbeItem* two = item("session_bar/session_tab:2");
    const ui::ProbeItem* four = item("session_bar/session_tab:4");
    // In a probe rect, z is the width and w the height, so x + z is the right edge of tab 2.
    EXPECT_NEAR(two->rect.x + two->rect.z, four->rect.x, 0.5f);  // no gap
    EXPECT_GE(two->rect.w, 28.0f);
    EXPECT_EQ(two->text, "Photos");
    EXPECT_EQ(two->selected, false);
    EXPECT_EQ(two->font, "proportional");
    EXPECT_EQ(item("session_bar/session_tab:2/number")->text, "2");
    EXPECT_EQ(item("session_bar/session_tab:2/number")->font, "GeistMono-Medium");
    EXPECT_EQ(four->tooltip, "Ctrl+Shift+4 - saved on 07/03/2025 14:05");
    // Zero selects French. The fixture set the flag to 1 and puts the earlier value back in
    // TearDown. The texts are made while drawing, hence the tick and the fresh lookups after it.
    ui_language_flag = 0;
    ui().tick();
    EXPECT_EQ(item("session_bar/session_tab:4")->tooltip, "Ctrl+Maj+4 - enregistree le 07/03/2025 14:05");
    EXPECT_EQ(item("session_bar/button:save_layout")->text, "Enregistrer la disposition");
}

TEST_F(SessionBar, AClickRestoresAndSaveLayoutIsEnabledFromTheNextFrame) {
    AppConfig c = config();
    c.sessions[1] = session("Photos");
    start(c);
    ASSERT_TRUE(click("session_bar/session_tab:2"));
    EXPECT_EQ(app().config.active_session, 1u);
    EXPECT_EQ(app().status_message->text, "Session \"Photos\" restored.");
    // Applied after the bar: the bar of that frame still showed it inactive.
    EXPECT_EQ(item("session_bar/session_tab:2")->selected, false);
    ui().tick();
    const ui::ProbeItem* tab = item("session_bar/session_tab:2");
    EXPECT_EQ(tab->selected, true);
    EXPECT_EQ(tab->font, "GeistSans-Medium");
    EXPECT_EQ(item("session_bar/session_tab:2/underline")->color, ui::theme_palette(true)[ui::kSlotAccent]);
    EXPECT_EQ(item("session_bar/button:save_layout")->enabled, true);
    ASSERT_TRUE(click("session_bar/button:save_layout"));
    EXPECT_EQ(app().status_message->text, "Layout saved.");
    // Reads the file, not the App's memory, so this shows that the session is on disk.
    EXPECT_TRUE(saved_config().sessions[1]);
}

TEST_F(SessionBar, NewSessionDialogSavesOnEnterAndIgnoresEscape) {
    start();
    ASSERT_TRUE(click("session_bar/icon_button:plus"));
    ASSERT_TRUE(app().dialog);
    // This reference points into the dialog held by the App and is used only before the next
    // frame; the later check after Escape fetches the dialog again.
    const auto& d = std::get<dialog::SessionName>(*app().dialog);
    EXPECT_TRUE(d.is_new);
    EXPECT_EQ(d.session_name, "Session 1");
    ui().tick();
    EXPECT_EQ(item("modal/dialog_header:New session")->icon, "layout-grid");
    EXPECT_NE(maybe("modal/explanation"), nullptr);
    EXPECT_NE(maybe("modal/button:Save"), nullptr);
    EXPECT_NE(maybe("modal/button:Cancel"), nullptr);
    ui().key_press(GLFW_KEY_ESCAPE);
    ui().ticks(3);  // the field takes the keyboard back
    ASSERT_TRUE(app().dialog);
    EXPECT_EQ(std::get<dialog::SessionName>(*app().dialog).session_name, "Session 1");
    EXPECT_FALSE(app().config.sessions[0]);  // nothing saved before the confirmation

    ui().type_text("Work");  // replaces the name the field selected
    ui().tick();
    ui().key_press(GLFW_KEY_ENTER);
    ui().tick();
    EXPECT_FALSE(app().dialog);  // saved and closed in the frame of Enter
    // With every slot empty, the new session goes into slot 0, the one that the proposed name
    // "Session 1" counts from one.
    ASSERT_TRUE(app().config.sessions[0]);
    EXPECT_EQ(app().config.sessions[0]->name, "Work");
    EXPECT_EQ(app().status_message->text, "Session saved.");
    EXPECT_EQ(saved_config().sessions[0]->name, "Work");
}

TEST_F(SessionBar, RenameFromTheMenuKeepsItsSlotWhileAnotherIsRestored) {
    AppConfig c = config();
    c.sessions[1] = session("Photos");
    c.sessions[2] = session("Code");
    start(c);
    open_menu("session_bar/session_tab:2");
    ASSERT_TRUE(click("session_menu/menu_item:Rename"));
    ASSERT_TRUE(app().dialog);
    const auto& d = std::get<dialog::SessionName>(*app().dialog);
    EXPECT_FALSE(d.is_new);
    EXPECT_EQ(d.session_name, "Photos");
    // The dialog carries its own slot, so the rename does not depend on which session is active
    // when it is confirmed.
    EXPECT_EQ(d.slot, 1u);
    ui().tick();
    EXPECT_EQ(maybe("modal/explanation"), nullptr);
    EXPECT_NE(maybe("modal/dialog_header:Rename session"), nullptr);

    // Restoring another session with a click leaves the dialog open.
    ASSERT_TRUE(click("session_bar/session_tab:3"));
    EXPECT_EQ(app().config.active_session, 2u);
    ASSERT_TRUE(app().dialog);
    // "Rename" with the name unchanged still writes the configuration.
    std::filesystem::remove(config_file());
    ASSERT_TRUE(click("modal/button:Rename"));
    EXPECT_FALSE(app().dialog);
    EXPECT_EQ(app().config.sessions[1]->name, "Photos");
    // Slot 2 is the active one by now; its name must stay as it was, since the rename belongs to
    // slot 1.
    EXPECT_EQ(app().config.sessions[2]->name, "Code");
    EXPECT_TRUE(std::filesystem::exists(config_file()));
}

TEST_F(SessionBar, DeletingTheActiveSessionDisablesSaveLayout) {
    AppConfig c = config();
    c.sessions[4] = session("Five");
    // Set before the start, so Save layout is enabled without a restore first.
    c.active_session = 4;
    start(c);
    EXPECT_EQ(item("session_bar/button:save_layout")->enabled, true);
    open_menu("session_bar/session_tab:5");
    ASSERT_TRUE(click("session_menu/menu_item:Delete"));
    EXPECT_FALSE(app().config.sessions[4]);
    // Deleting must clear the active slot too; otherwise it would name an empty slot and Save
    // layout would stay enabled.
    EXPECT_FALSE(app().config.active_session);
    ui().tick();
    EXPECT_TRUE(tab_names().empty());
    EXPECT_EQ(item("session_bar/button:save_layout")->enabled, false);
    EXPECT_FALSE(saved_config().sessions[4]);
}

}  // namespace
}  // namespace tf
