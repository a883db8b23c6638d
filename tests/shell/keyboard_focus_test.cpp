// Who has the keyboard, headless: Tab after a click on a pane's button only switches panes
// (the toolkit's own Tab navigation gives no field the keyboard behind the program's back),
// Tab still moves from a field that has the keyboard to the next one, and a window whose
// first control is a text field gives it the keyboard in its first frame, so what is typed
// next goes there and not to the pane behind.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "pane/tab.h"
#include "shell/shell_fixture.h"
#include "ui/key_events.h"

namespace tf {
namespace {

class KeyboardFocus : public shell_test::ShellTest {
protected:
    Tab& left_tab() { return active_tab(app().pane(PaneSide::Left)); }
    Tab& right_tab() { return active_tab(app().pane(PaneSide::Right)); }
    std::string field_text(std::string_view name) {
        const ui::ProbeItem* it = item(name);
        return it != nullptr ? it->text.value_or("<no text>") : "<none>";
    }
};

TEST_F(KeyboardFocus, TabAfterAClickOnAPaneButtonOnlySwitchesPanes) {
    std::ofstream(right_ / "quince.txt") << "q";
    for (const char* button :
         {"pane_area/pane_left/toolbar/button:rotate-cw", "pane_area/pane_left/tab_strip/button:new_tab"}) {
        SCOPED_TRACE(button);
        start();
        ui().ticks(2);
        ASSERT_TRUE(click(button));
        ui().ticks(2);
        ASSERT_EQ(app().active_side, PaneSide::Left);
        const std::string path_text = left_tab().path_text;
        ui().key_press(GLFW_KEY_TAB);
        ui().ticks(2);
        EXPECT_EQ(app().active_side, PaneSide::Right);
        EXPECT_FALSE(text_field_has_keyboard()) << "Tab gave a field the keyboard";
        // The next letter filters the right pane; the left path field is left alone.
        ui().type_text("q");
        ui().ticks(2);
        EXPECT_EQ(left_tab().path_text, path_text);
        EXPECT_EQ(field_text("pane_area/pane_left/path_bar/text_field:path_left"), path_text);
        EXPECT_EQ(right_tab().filter, "q");
        EXPECT_TRUE(left_tab().filter.empty());
    }
}

TEST_F(KeyboardFocus, TabMovesFromAFieldThatHasTheKeyboardToTheNext) {
    start();
    ui().key_press(GLFW_KEY_N, kModCtrl, "n");
    ui().tick();
    ASSERT_TRUE(app().connect_form.has_value());
    ui().type_text("example.org");
    ui().tick();
    ui().key_press(GLFW_KEY_TAB);
    ui().ticks(2);
    ui().type_text("9");
    ui().ticks(2);
    EXPECT_EQ(app().connect_form->host, "example.org");
    EXPECT_EQ(app().connect_form->port, "9") << "the port field, text selected, took the digit";
    EXPECT_EQ(app().active_side, PaneSide::Left) << "Tab in a field is the field's";
}

// Each window is opened by its shortcut, then "needle" is typed at once.
TEST_F(KeyboardFocus, AWindowOpenedFromTheKeyboardTakesTheTypingInItsFieldFromItsFirstFrame) {
    std::ofstream(left_ / "file.txt") << "x";
    struct Case {
        const char* what;
        int key, mods;
        const char* name;  // the key's label
        const char* field;
        std::function<std::string(App&)> text;
    };
    const Case cases[] = {
        // The search's folder is filled with the tab's: the typing goes to the name mask.
        {"search", GLFW_KEY_F7, kModAlt, "", "search_window/text_field:mask",
         [](App& a) { return a.search ? a.search->mask : "<closed>"; }},
        {"connection", GLFW_KEY_N, kModCtrl, "n", "connect_window/text_field:host",
         [](App& a) { return a.connect_form ? a.connect_form->host : "<closed>"; }},
        {"batch rename", GLFW_KEY_M, kModCtrl, "m", "modal/text_field:find",
         [](App& a) {
             const auto* d = a.dialog ? std::get_if<dialog::BatchRename>(&*a.dialog) : nullptr;
             return d != nullptr ? d->state.find : "<closed>";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        ui().ticks(2);
        ui().key_press(GLFW_KEY_END);  // the cursor on the file, for the batch rename
        ui().tick();
        const std::filesystem::path folder = left_tab().path;
        ui().key_press(c.key, c.mods, c.name);
        ui().tick();
        ui().type_text("needle");
        ui().tick();
        EXPECT_EQ(c.text(app()), "needle");
        EXPECT_EQ(field_text(c.field), "needle");
        EXPECT_TRUE(text_field_has_keyboard());
        EXPECT_TRUE(left_tab().filter.empty()) << left_tab().filter;
        // Enter is the field's too: the pane's cursor row is not opened.
        if (std::string_view(c.what) == "search") {
            ui().key_press(GLFW_KEY_ENTER);
            ui().ticks(2);
            EXPECT_EQ(left_tab().path, folder);
            EXPECT_TRUE(left_tab().filter.empty());
        }
    }
}

}  // namespace
}  // namespace tf
