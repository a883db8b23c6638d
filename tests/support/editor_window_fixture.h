#pragma once
// The editor window drawn headless through a real ImGui context fed synthetic input, over
// the interactions App fixture: the keyboard dispatcher and the editor window run every
// frame; items are found in the UI probe.
#include <GLFW/glfw3.h>

#include "app/actions/open_entry.h"
#include "editor/editor_window.h"
#include "shell/keyboard.h"
#include "support/interactions_support.h"
#include "support/ui_driver.h"
#include "ui/ui_probe.h"

namespace tf::test {

namespace fs = std::filesystem;

class EditorWindowFixture : public itest::InteractionTest {
protected:
    void SetUp() override {
        itest::InteractionTest::SetUp();
        ui::probe_enable(true);
        ui.set_frame_body([this] {
            keyboard_shortcuts(app);
            editor_window_step(app);
        });
    }
    void TearDown() override {
        ui::probe_enable(false);
        itest::InteractionTest::TearDown();
    }
    void open(const fs::path& p, std::string_view bytes) {
        test::write_file(p, bytes);
        open_in_editor(app, PaneSide::Left, p);
        ASSERT_TRUE(app.editor.has_value()) << (alert() ? alert()->message : "");
        ui.ticks(3);
    }
    const ui::ProbeFrame& frame() const { return ui::probe_last_frame(); }
    const ui::ProbeItem* item(std::string_view name) const { return frame().find(name); }
    std::string text_of(std::string_view name) const {
        const ui::ProbeItem* it = item(name);
        return it && it->text ? *it->text : std::string("<none: ") + std::string(name) + ">";
    }
    void click(std::string_view name) {
        const ui::ProbeItem* it = item(name);
        ASSERT_NE(it, nullptr) << name;
        ui.click(it->center());
        ui.tick();
    }
    // Waits (in frames) until the text area has the keyboard.
    bool wait_for_text_focus() {
        for (int i = 0; i < 20; ++i) {
            const ui::ProbeItem* it = item("text_area:editor_text");
            if (it && it->selected == true && !app.editor->select_request) return true;
            ui.tick();
        }
        return false;
    }

    // Replaces the whole text the way a user does: select all, then type.
    void retype(std::string_view text) {
        ASSERT_TRUE(wait_for_text_focus());
        ui.key_press(GLFW_KEY_A, kModCtrl, "a");
        ui.tick();
        ui.type_text(text);
        ui.ticks(2);
        ASSERT_EQ(app.editor->text, text);
    }

    test::UiDriver ui;
};

}  // namespace tf::test
