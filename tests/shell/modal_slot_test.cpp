// The modal dialog slot and the shell's own dialogs: About at start and its option, the
// keyboard shortcuts window and its About button, the alert, and the order of closing and
// applying a confirmed dialog.
#include <GLFW/glfw3.h>

#include <fstream>

#include <gtest/gtest.h>

#include "app/actions/clipboard.h"
#include "dialogs/batch_rename.h"
#include "pane/selection.h"
#include "shell/modal_slot.h"
#include "shell/shell_dialogs.h"
#include "shell_fixture.h"

namespace tf {
namespace {

class ModalSlot : public shell_test::ShellTest {
protected:
    template <class T>
    bool holds() {
        // The slot is an optional around a variant. Testing it first makes an empty slot answer
        // false instead of being dereferenced.
        return app().dialog && std::holds_alternative<T>(*app().dialog);
    }
    // Escape, then a click far outside the window (on the empty right pane).
    void escape_and_click_outside() {
        ui().key_press(GLFW_KEY_ESCAPE);
        ui().ticks(2);
        // The pointer is moved and a frame run before the click, so the interface already knows
        // what lies under it when the button goes down.
        ui().mouse_move(ImVec2(1400, 700));
        ui().tick();
        ui().click(ImVec2(1400, 700));
        ui().tick();
    }
};

TEST_F(ModalSlot, AboutAtStartAndItsOptionSavedAtOnce) {
    AppConfig c = config();
    c.hide_about_on_startup = false;
    start(c);
    ASSERT_TRUE(holds<dialog::About>());
    const ui::ProbeItem* header = item("modal/dialog_header:About TarnwickFiler");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->icon, "info");
    EXPECT_EQ(item("modal/version")->text, "v0.42.0");
    EXPECT_EQ(item("modal/warning")->text, "\u26a0  Experimental software, under development");
    // The licence rows read the same in both languages.
    EXPECT_EQ(item("modal/licence:2/component")->text, "Dear ImGui 1.86");
    EXPECT_EQ(item("modal/licence:2/licence")->text, "MIT");
    EXPECT_EQ(item("modal/licence:14/component")->text, "Polices Geist et Geist Mono");
    EXPECT_EQ(item("modal/licence:15/component")->text, "Icônes Lucide");
    ASSERT_NE(item("modal/licence:17/component"), nullptr);
    EXPECT_EQ(item("modal/licence:17/component")->text, "LibRaw");
    ASSERT_NE(item("modal/licence:18/licence"), nullptr);
    EXPECT_EQ(item("modal/licence:18/licence")->text, "GPL-2.0 ou GPL-3.0");
    ASSERT_NE(item("modal/licence:28/component"), nullptr);
    EXPECT_EQ(item("modal/licence:28/component")->text, "libssh 0.10");
    // Rows are numbered from 1. Row 28 present and row 29 absent together fix the length of the
    // list, so adding or removing a component means changing these numbers.
    EXPECT_EQ(ui::probe_last_frame().find("modal/licence:29/component"), nullptr);
    // Only what the program uses: it draws its icons itself.
    for (int i = 1; i <= 28; ++i) {
        const ui::ProbeItem* row = item("modal/licence:" + std::to_string(i) + "/component");
        ASSERT_NE(row, nullptr) << i;
        const std::string text = row->text.value_or("");
        EXPECT_EQ(text.find("librsvg"), std::string::npos);
        EXPECT_EQ(text.find("cairo"), std::string::npos);
    }
    EXPECT_EQ(item("modal/licences_heading")->text, "Shipped with the application");
    // The list scrolls inside 150 points; the option and Close lie below it.
    const ui::ProbeItem* last = item("modal/licences_note");
    const ui::ProbeItem* option = item("modal/checkbox:hide_about");
    // The note ends the list and the option is drawn under the list, yet the note's y is the
    // larger one: its place is that of the unclipped content, running on past the scrolling area.
    // If the list grew to its full height, the note would sit above the option and this would
    // fail.
    EXPECT_GT(last->rect.y, option->rect.y);
    escape_and_click_outside();
    EXPECT_TRUE(holds<dialog::About>());

    // Three clicks take the option from off to on, off and on again, with the file read after each
    // one. It has to end ticked, because the next start below is built from that file.
    ASSERT_TRUE(click("modal/checkbox:hide_about"));
    EXPECT_TRUE(app().config.hide_about_on_startup);
    EXPECT_TRUE(saved_config().hide_about_on_startup);  // on disk before the window closes
    EXPECT_TRUE(holds<dialog::About>());
    ASSERT_TRUE(click("modal/checkbox:hide_about"));
    EXPECT_FALSE(saved_config().hide_about_on_startup);
    ASSERT_TRUE(click("modal/checkbox:hide_about"));
    EXPECT_TRUE(saved_config().hide_about_on_startup);
    ASSERT_TRUE(click("modal/button:Close"));
    EXPECT_FALSE(app().dialog);

    // The next start honours it; unticking it brings the window back at the start after.
    auto next = app_create(saved_config(), false, std::nullopt);
    EXPECT_FALSE(next->dialog);
    next->config.hide_about_on_startup = false;
    // The third start reads its configuration from disk, so it sees the unticked option only if
    // this save went through; hence the assertion.
    ASSERT_TRUE(save_config(next->config, next->config_save));
    auto third = app_create(saved_config(), false, std::nullopt);
    ASSERT_TRUE(third->dialog);
    EXPECT_TRUE(std::holds_alternative<dialog::About>(*third->dialog));
}

TEST_F(ModalSlot, TheShortcutsWindowAndItsAboutButton) {
    start();
    ui().key_press(GLFW_KEY_F1);
    ui().tick();
    ASSERT_TRUE(holds<dialog::Shortcuts>());
    EXPECT_NE(maybe("modal/shortcut:1/key"), nullptr);  // drawn in the frame of F1
    EXPECT_NE(maybe("modal/dialog_header:Keyboard shortcuts"), nullptr);
    // Each of the 35 rows puts two items in the probe, its key and its text, which makes 70. A row
    // that lacks one of them changes the count.
    EXPECT_EQ(ui::probe_last_frame().find_all_prefix("modal/shortcut:").size(), 35u * 2u);
    EXPECT_EQ(item("modal/shortcut:1/key")->text, "Ctrl+K");
    EXPECT_EQ(item("modal/shortcut:1/key")->font, "monospace");
    EXPECT_EQ(item("modal/shortcut:35/key")->text, "Ctrl +/\u2212/0");
    // The escapes are an ellipsis here and a true minus sign in the row above, not three dots and
    // a hyphen. The comparison is exact, so the look-alikes would fail.
    EXPECT_EQ(item("modal/shortcut:34/key")->text, "Ctrl+Shift+1\u20269");
    EXPECT_EQ(item("modal/shortcut:18/text")->text, "Quick preview");

    // With the flag at 0 the labels are French, at 1 English. The window stays open across the
    // change, so one tick must be enough to redraw it in the other language.
    ui_language_flag = 0;
    ui().tick();
    EXPECT_EQ(item("modal/shortcut:18/text")->text, "Aperçu rapide");
    EXPECT_EQ(item("modal/shortcut:2/text")->text, "Annuler la derniere operation (journal)");
    EXPECT_EQ(item("modal/shortcut:4/key")->text, "Ctrl+Tab / Ctrl+Maj+Tab");
    EXPECT_NE(maybe("modal/dialog_header:Raccourcis clavier"), nullptr);
    EXPECT_EQ(item("modal/button:about")->text, "À propos");
    // This button's probe name follows its translated label, whereas the About button keeps the
    // name "about" and only its text changes. That is why the flag goes back to 1 before
    // "modal/button:Close" is looked up.
    EXPECT_NE(maybe("modal/button:Fermer"), nullptr);
    ui_language_flag = 1;
    ui().tick();

    // F1 again, Escape and a click outside do nothing.
    ui().key_press(GLFW_KEY_F1);
    ui().tick();
    escape_and_click_outside();
    EXPECT_TRUE(holds<dialog::Shortcuts>());

    // The slot has room for one dialog, so About takes the place of the shortcuts window and
    // nothing is kept to return to.
    ASSERT_TRUE(click("modal/button:about"));
    EXPECT_TRUE(holds<dialog::About>());
    ui().ticks(2);
    EXPECT_NE(maybe("modal/dialog_header:About TarnwickFiler"), nullptr);
    ASSERT_TRUE(click("modal/button:Close"));
    EXPECT_FALSE(app().dialog);  // not back to the shortcuts window
}

TEST_F(ModalSlot, AnAlertReplacesTheOpenDialogAndOkClosesIt) {
    start();
    // Writing the slot directly opens the dialog without going through a menu or a key. The ticks
    // after it let the dialog be drawn before the probe is read.
    app().dialog = dialog::Rename{left_ / "x", "x", PaneSide::Left};
    ui().ticks(2);
    EXPECT_NE(maybe("modal/dialog_header:Rename"), nullptr);
    show_alert(app(), "Cannot rename", "");
    ui().ticks(2);
    ASSERT_TRUE(holds<dialog::Message>());
    const ui::ProbeItem* header = item("modal/dialog_header:Cannot rename");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->icon, "triangle-alert");
    EXPECT_EQ(header->tint, ui::theme_palette(true)[ui::kSlotDanger]);
    EXPECT_EQ(item("modal/message")->text, "");
    escape_and_click_outside();
    EXPECT_TRUE(holds<dialog::Message>());
    ASSERT_TRUE(click("modal/button:OK"));
    EXPECT_FALSE(app().dialog);
}

TEST_F(ModalSlot, TheAlertOfAFailedConfirmationStaysOpen) {
    // Both files must exist before the rename, as the clash of a.txt with b.txt is what makes it
    // fail. Each stream is a temporary, closed at the end of its statement, so the contents are
    // written by then.
    std::ofstream(left_ / "a.txt") << "a";
    std::ofstream(left_ / "b.txt") << "b";
    start();
    app().dialog = dialog::Rename{left_ / "a.txt", "b.txt", PaneSide::Left};
    ui().ticks(2);
    ASSERT_TRUE(click("modal/button:Rename"));
    // The rename dialog closed first, then applying the request raised the alert.
    ASSERT_TRUE(holds<dialog::Message>());
    ui().ticks(2);
    EXPECT_NE(maybe("modal/button:OK"), nullptr);
    EXPECT_TRUE(std::filesystem::exists(left_ / "a.txt"));
    // The contents tell a refused rename from an overwrite: had a.txt replaced b.txt, this would
    // read "a".
    EXPECT_EQ(test::read_file(left_ / "b.txt"), "b");
}

TEST_F(ModalSlot, TheBatchRenameDialogFitsASmallScreenWithItsButtonsInView) {
    for (int i = 0; i < 60; ++i) std::ofstream(left_ / ("photo " + std::to_string(i) + ".jpg")) << "x";
    for (const ImVec2 display : {ImVec2(1024, 700), ImVec2(1024, 560), ImVec2(1600, 1000)}) {
        SCOPED_TRACE(display.y);
        // Each screen size gets a new application and a new driver, so no dialog or layout carries
        // over from the size before.
        app_.reset();
        ui_.reset();
        test::UiDriver::Options o;
        o.display_size = display;
        start(config(), o);
        Tab& tab = active_tab(app().pane(PaneSide::Left));
        tab_select_all(tab);
        request_batch_rename(app());
        ASSERT_TRUE(holds<dialog::BatchRename>());
        ui().ticks(3);
        // An assertion that fails in here leaves only the lambda, and the test goes on to the next
        // button. In the rectangle, w is the height: on the 560 point screen, a button at y 530
        // and 30 high ends at 560 and passes, while one at 531 fails.
        auto whole_on_screen = [&](std::string_view name) {
            const ui::ProbeItem* it = item(name);
            ASSERT_NE(it, nullptr) << name;
            EXPECT_TRUE(it->visible) << name;
            EXPECT_GE(it->rect.w, 26.0f) << name << " is cut";
            EXPECT_GE(it->rect.y, 0.0f) << name;
            EXPECT_LE(it->rect.y + it->rect.w, display.y) << name << " is below the screen's edge";
        };
        whole_on_screen("modal/button:Apply");
        whole_on_screen("modal/button:Cancel");
        // With the conflict warning beside them too: every number removed, every name the same.
        // The find field has the keyboard from the dialog's first frame: the pattern is typed.
        BatchRenameState& state = std::get<dialog::BatchRename>(*app().dialog).state;
        // As a regular expression the pattern strips every run of digits: "photo 7.jpg" and "photo
        // 42.jpg" both become "photo .jpg", which raises the conflict. Taken as plain text, it
        // would match none of these names. The state is a reference into the open dialog, so it
        // must not be used once Cancel has emptied the slot.
        state.regular_expression = true;
        ui().type_text("[0-9]+");
        ui().ticks(3);
        EXPECT_EQ(state.find, "[0-9]+");
        ASSERT_NE(maybe("modal/label:Some names conflict (duplicates or an existing file): fix before applying."),
                  nullptr);
        whole_on_screen("modal/button:Apply");
        whole_on_screen("modal/button:Cancel");
        // Cancel answers at once.
        ASSERT_TRUE(click("modal/button:Cancel"));
        EXPECT_FALSE(app().dialog.has_value());
    }
}

// The titles come from the dialog value and the language flag alone, so no shell is started. One
// type can have two titles: the last field of ConfirmDelete picks permanent deletion or the
// recycle bin, that of SessionName a new session or a rename, and Message shows the title it was
// given.
TEST_F(ModalSlot, WindowTitlesOfEveryVariant) {
    ui_language_flag = 1;
    EXPECT_EQ(modal_dialog_title(dialog::About{}), "About TarnwickFiler");
    EXPECT_EQ(modal_dialog_title(dialog::ConfirmDelete{{}, PaneSide::Left, true}), "Permanent deletion");
    EXPECT_EQ(modal_dialog_title(dialog::ConfirmDelete{{}, PaneSide::Left, false}), "Move to recycle bin");
    EXPECT_EQ(modal_dialog_title(dialog::Message{"Oops", "m"}), "Oops");
    EXPECT_EQ(modal_dialog_title(dialog::Shortcuts{}), "Help - Keyboard shortcuts");
    EXPECT_EQ(modal_dialog_title(dialog::SessionName{"s", 0, false}), "Rename session");
    ui_language_flag = 0;
    EXPECT_EQ(modal_dialog_title(dialog::About{}), "À propos de TarnwickFiler");
    EXPECT_EQ(modal_dialog_title(dialog::Properties{}), "Proprietes");
    EXPECT_EQ(modal_dialog_title(dialog::BatchRename{}), "Renommage par lot");
    EXPECT_EQ(modal_dialog_title(dialog::SessionName{"s", 0, true}), "Nouvelle session");
}

}  // namespace
}  // namespace tf
