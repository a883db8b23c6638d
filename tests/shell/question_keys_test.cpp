// Questions answered from the keyboard, in the real UI step, headless: a dialog of the modal
// slot comes in front of the search and editor windows and takes the keys; Tab and
// Shift+Tab move the drawn focus through its buttons and fields, Enter or Space presses the
// focused button, Escape and Enter without a focused button leave it open, and no pane key
// reaches a pane meanwhile. The editor keeps its unsaved text whatever is pending.
#include <GLFW/glfw3.h>

#include <fstream>

#include <gtest/gtest.h>

#include "app/actions/clipboard.h"
#include "app/actions/open_entry.h"
#include "app/actions/search_actions.h"
#include "pane/navigation.h"
#include "shell/shell_fixture.h"
#include "ui/key_events.h"

namespace tf {
namespace {

class QuestionKeys : public shell_test::ShellTest {
protected:
    template <class T>
    bool holds() {
        return app().dialog && std::holds_alternative<T>(*app().dialog);
    }
    void tap(int key, int mods = 0) {
        ui().key_press(key, mods);
        ui().ticks(2);
    }
    // The name of the probe item among `names` that the drawn keyboard focus surrounds, ""
    // when no focus is drawn, "?" when it surrounds none of them.
    std::string focused(std::initializer_list<std::string_view> names) {
        const ui::ProbeItem* f = maybe("nav_focus");
        if (f == nullptr) return "";
        for (const std::string_view n : names) {
            const ui::ProbeItem* it = maybe(n);
            if (it != nullptr && it->rect.x == f->rect.x && it->rect.y == f->rect.y && it->rect.z == f->rect.z)
                return std::string(n);
        }
        return "?";
    }
    // The files of the left folder with the cursor on `name`.
    void cursor_on(std::string_view name) {
        Tab& t = active_tab(app().pane(PaneSide::Left));
        for (std::size_t i = 0; i < t.entries.size(); ++i)
            if (t.entries[i].name == name) t.cursor = i;
    }
    std::size_t left_cursor() { return active_tab(app().pane(PaneSide::Left)).cursor; }
    // Each key in turn (Tab, or Shift+Tab when `back`), with the item it must put the
    // drawn focus on, among `names`.
    struct TabStep {
        bool back;
        std::string_view lands_on;
    };
    void expect_tabs(std::initializer_list<std::string_view> names, std::initializer_list<TabStep> steps) {
        for (const TabStep& step : steps) {
            tap(GLFW_KEY_TAB, step.back ? kModShift : 0);
            EXPECT_EQ(focused(names), step.lands_on) << (step.back ? "Shift+Tab" : "Tab");
        }
    }
};

TEST_F(QuestionKeys, AnAlertOverTheSearchWindowIsInFrontAndAnsweredWithTabAndEnter) {
    start();
    ui().key_press(GLFW_KEY_F7, kModAlt);
    ui().ticks(2);
    ASSERT_TRUE(app().search.has_value());
    app().search->root_text = (left_ / "missing").string();
    ui().tick();
    ASSERT_TRUE(click("search_window/button:Search"));
    ui().ticks(2);
    ASSERT_TRUE(holds<dialog::Message>());

    // The alert has the keys: typed letters go nowhere, Enter and Escape leave it open.
    const std::string mask = app().search->mask, root = app().search->root_text;
    ui().type_text("ab");
    ui().tick();
    tap(GLFW_KEY_ENTER);
    tap(GLFW_KEY_ESCAPE);
    EXPECT_TRUE(holds<dialog::Message>());
    EXPECT_EQ(app().search->mask, mask);
    EXPECT_EQ(app().search->root_text, root);
    EXPECT_EQ(focused({"modal/button:OK"}), "");

    // Tab: the header's close button, then OK, drawn with the focus; Shift+Tab goes back.
    expect_tabs({"modal/button:OK", "modal/dialog_header:Search/close"}, {{false, "modal/dialog_header:Search/close"},
                                                                          {false, "modal/button:OK"},
                                                                          {true, "modal/dialog_header:Search/close"},
                                                                          {false, "modal/button:OK"}});
    tap(GLFW_KEY_ENTER);
    EXPECT_FALSE(app().dialog.has_value());
    EXPECT_TRUE(app().search.has_value()) << "answering the alert leaves the search window open";

    // A second alert, in front: a click on OK, where the search window lies under the
    // alert, reaches OK.
    ASSERT_TRUE(click("search_window/button:Search"));
    ui().ticks(2);
    ASSERT_TRUE(holds<dialog::Message>());
    const ImVec2 at = item("modal/button:OK")->center();
    ui().mouse_move(at);
    ui().tick();
    ui().click(at);
    ui().tick();
    EXPECT_FALSE(app().dialog.has_value());
}

TEST_F(QuestionKeys, TheDeleteConfirmationIsAnsweredFromTheKeyboardAndPaneKeysWait) {
    std::ofstream(left_ / "a.txt") << "a";
    std::ofstream(left_ / "b.txt") << "b";
    start();
    cursor_on("a.txt");
    const std::size_t cursor = left_cursor();
    tap(GLFW_KEY_F8);
    ASSERT_TRUE(holds<dialog::ConfirmDelete>());
    ui().tick();
    const std::initializer_list<std::string_view> buttons = {"modal/dialog_header:Move to recycle bin/close",
                                                             "modal/button:Recycle bin", "modal/button:Cancel"};
    // Enter, Escape and Space with no button focused leave it open; the pane keys do
    // nothing. Down moves the toolkit's focus inside the dialog (not the pane's cursor),
    // and Escape takes it away again.
    tap(GLFW_KEY_ENTER);
    tap(GLFW_KEY_ESCAPE);
    tap(GLFW_KEY_SPACE);
    tap(GLFW_KEY_DOWN);
    EXPECT_NE(focused(buttons), "");
    tap(GLFW_KEY_ESCAPE);
    EXPECT_EQ(focused(buttons), "");
    EXPECT_TRUE(holds<dialog::ConfirmDelete>());
    EXPECT_EQ(left_cursor(), cursor);
    EXPECT_EQ(app().active_side, PaneSide::Left);
    EXPECT_TRUE(active_tab(app().pane(PaneSide::Left)).selection.empty());

    // Tab goes round the close button, the confirming button and Cancel; the pane's Tab
    // (the other pane) does not run.
    expect_tabs(buttons, {{false, "modal/dialog_header:Move to recycle bin/close"},
                          {false, "modal/button:Recycle bin"},
                          {false, "modal/button:Cancel"},
                          {false, "modal/dialog_header:Move to recycle bin/close"},
                          {true, "modal/button:Cancel"}});
    EXPECT_EQ(app().active_side, PaneSide::Left);
    EXPECT_TRUE(holds<dialog::ConfirmDelete>());

    // Space on Cancel closes it and queues nothing.
    tap(GLFW_KEY_SPACE);
    EXPECT_FALSE(app().dialog.has_value());
    EXPECT_TRUE(app().job_queue.jobs.empty());

    // Again: Tab, Tab, Enter confirms.
    tap(GLFW_KEY_F8);
    ASSERT_TRUE(holds<dialog::ConfirmDelete>());
    ui().tick();
    tap(GLFW_KEY_TAB);
    tap(GLFW_KEY_TAB);
    EXPECT_EQ(focused(buttons), "modal/button:Recycle bin");
    tap(GLFW_KEY_ENTER);
    EXPECT_FALSE(app().dialog.has_value());
    ASSERT_EQ(app().job_queue.jobs.size(), 1u);

    // With the question gone, the pane keys are the pane's again.
    tap(GLFW_KEY_TAB);
    EXPECT_EQ(app().active_side, PaneSide::Right);
}

TEST_F(QuestionKeys, ANameDialogTabsFromItsFieldToItsButtonsAndEnterInTheFieldStillConfirms) {
    start();
    tap(GLFW_KEY_F7);
    ASSERT_TRUE(holds<dialog::NewFolder>());
    ui().ticks(2);
    ASSERT_TRUE(text_field_has_keyboard());
    const std::initializer_list<std::string_view> buttons = {"modal/button:Create", "modal/button:Cancel"};
    tap(GLFW_KEY_TAB);
    EXPECT_FALSE(text_field_has_keyboard());
    EXPECT_EQ(focused(buttons), "modal/button:Create");
    tap(GLFW_KEY_TAB);
    EXPECT_EQ(focused(buttons), "modal/button:Cancel");
    // Shift+Tab twice: back to the field, which takes the keyboard; Enter there confirms.
    tap(GLFW_KEY_TAB, kModShift);
    tap(GLFW_KEY_TAB, kModShift);
    EXPECT_TRUE(text_field_has_keyboard());
    ui().key_press(GLFW_KEY_A, kModCtrl, "a");
    ui().tick();
    ui().type_text("made");
    ui().tick();
    tap(GLFW_KEY_ENTER);
    EXPECT_FALSE(app().dialog.has_value());
    EXPECT_TRUE(std::filesystem::is_directory(left_ / "made"));
}

TEST_F(QuestionKeys, TheEditorKeepsItsUnsavedTextUnderAnAlertAndAsksBeforeClosing) {
    std::ofstream(left_ / "notes.txt") << "first line\n";
    start();
    open_in_editor(app(), PaneSide::Left, left_ / "notes.txt");
    ASSERT_TRUE(app().editor.has_value());
    for (int i = 0; i < 20 && !text_field_has_keyboard(); ++i) ui().tick();
    ASSERT_TRUE(text_field_has_keyboard()) << "the text area takes the keyboard when the editor opens";
    ui().type_text("typed ");
    ui().ticks(2);
    ASSERT_TRUE(app().editor->unsaved_changes);
    const std::string typed = app().editor->text;
    ASSERT_NE(typed.find("typed "), std::string::npos);

    // An alert raised meanwhile comes in front and takes the keys: Escape and letters reach
    // neither the editor's text nor its closing.
    show_alert(app(), "Search", "\"/nowhere\" is not an accessible folder.");
    ui().ticks(2);
    EXPECT_FALSE(text_field_has_keyboard());
    tap(GLFW_KEY_ESCAPE);
    ui().type_text("zz");
    ui().ticks(2);
    tap(GLFW_KEY_ESCAPE);
    ASSERT_TRUE(app().editor.has_value());
    EXPECT_EQ(app().editor->text, typed);
    EXPECT_TRUE(app().editor->unsaved_changes);
    EXPECT_FALSE(app().editor->confirm_close);
    ASSERT_TRUE(holds<dialog::Message>());
    tap(GLFW_KEY_TAB);
    tap(GLFW_KEY_TAB);
    tap(GLFW_KEY_ENTER);
    EXPECT_FALSE(app().dialog.has_value());

    // Escape in the editor then asks; the text is still the one typed.
    tap(GLFW_KEY_ESCAPE);
    ASSERT_TRUE(app().editor.has_value());
    EXPECT_TRUE(app().editor->confirm_close);
    EXPECT_EQ(app().editor->text, typed);
}

TEST_F(QuestionKeys, EscapeInTheEditorsTextNeverPutsBackTheTextItHadWhenItTookTheKeyboard) {
    std::ofstream(left_ / "notes.txt") << "first line\n";
    start();
    open_in_editor(app(), PaneSide::Left, left_ / "notes.txt");
    ASSERT_TRUE(app().editor.has_value());
    for (int i = 0; i < 20 && !text_field_has_keyboard(); ++i) ui().tick();
    ui().type_text("typed ");
    ui().ticks(2);
    const std::string typed = app().editor->text;
    // A dialog of the slot drawn with no keyboard of its own (the text area keeps it):
    // the dispatcher leaves Escape to the toolkit, whose text area would revert its edit.
    ui().key_press(GLFW_KEY_ESCAPE);
    app().dialog = dialog::Message{"Search", "x"};
    ui().tick();
    app().dialog.reset();
    ui().ticks(2);
    ASSERT_TRUE(app().editor.has_value());
    EXPECT_EQ(app().editor->text, typed);
}

TEST_F(QuestionKeys, TheHostKeyQuestionIsInFrontOfTheConnectionWindowAndAnsweredFromTheKeyboard) {
    start();
    ui().key_press(GLFW_KEY_N, kModCtrl, "n");
    ui().ticks(2);
    ASSERT_TRUE(app().connect_form.has_value());
    ASSERT_TRUE(text_field_has_keyboard()) << "the host field has the keyboard";
    app().connect_form->host_key_prompt = HostKeyPrompt{HostKeyNew{"ssh-ed25519", "SHA256:x"}};
    ui().ticks(3);
    EXPECT_FALSE(text_field_has_keyboard());
    ui().type_text("typed");
    ui().tick();
    EXPECT_TRUE(app().connect_form->host.empty()) << "the question has the keys";
    const std::initializer_list<std::string_view> buttons = {
        "host_key_new/dialog_header:New host key/close", "host_key_new/button:Accept", "host_key_new/button:Reject"};
    tap(GLFW_KEY_ENTER);
    EXPECT_TRUE(app().connect_form->host_key_prompt.has_value());
    expect_tabs(buttons, {{false, "host_key_new/dialog_header:New host key/close"},
                          {false, "host_key_new/button:Accept"},
                          {false, "host_key_new/button:Reject"}});
    tap(GLFW_KEY_ENTER);
    EXPECT_FALSE(app().connect_form->host_key_prompt.has_value());
}

}  // namespace
}  // namespace tf
