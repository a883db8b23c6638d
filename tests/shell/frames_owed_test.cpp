// The frames the interface owes without input, headless: after the trigger the driver draws
// a frame only when the frame before owes it (at once, or after the delay it owes), as the
// window host does when no event comes, and the last frame drawn shows the final state: an
// alert raised by a window's button, an alert whose wrapped message settles its size over
// several frames, and the hover preview that shows once its delay has passed.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "app/actions/search_actions.h"
#include "search/search_state.h"
#include "shell/shell_fixture.h"
#include "ui/frames_owed.h"
#include "ui/key_events.h"

namespace tf {
namespace {

using namespace std::chrono_literals;

class OwedFrames : public shell_test::ShellTest {
protected:
    // Draws while the last frame owes one; the number of frames drawn, `limit` when the
    // frames never stop being owed.
    int draw_while_owed(int limit = 40) {
        for (int n = 0; n < limit; ++n) {
            const ui::FramesOwed owed = ui::take_frames_owed();
            if (owed.next) ui().tick();
            else if (owed.after) ui().tick_after(std::chrono::duration<float>(*owed.after).count());
            else return n;
        }
        return limit;
    }
    // The frames of the start and the trigger are the host's, drawn for their input: what
    // they owe is not counted.
    void forget_owed() { (void)ui::take_frames_owed(); }
    const ui::ProbeItem* shown(std::string_view name) {
        const ui::ProbeItem* it = maybe(name);
        return it != nullptr && it->visible ? it : nullptr;
    }
};

TEST_F(OwedFrames, AnAlertRaisedByAWindowsButtonShowsWithNoInputAfterTheClick) {
    start();
    open_search_here(app());
    ui().tick();
    ui().key_press(GLFW_KEY_ESCAPE);  // the folder field lets the keyboard go
    ui().tick();
    app().search->content = "(";
    app().search->regular_expression = true;
    ui().tick();
    forget_owed();
    ASSERT_TRUE(click("search_window/button:Search"));
    ASSERT_TRUE(app().dialog.has_value()) << "the button raised no alert";
    // The alert is drawn from the frame after the click on, hidden in its first frame while
    // the toolkit measures it.
    EXPECT_EQ(shown("modal/message"), nullptr);
    const int frames = draw_while_owed();
    EXPECT_LT(frames, 10);
    const ui::ProbeItem* message = shown("modal/message");
    ASSERT_NE(message, nullptr) << "no frame showed the alert";
    EXPECT_NE(message->text.value_or("").find("regular expression"), std::string::npos) << *message->text;
    EXPECT_NE(shown("modal/button:OK"), nullptr);
}

TEST_F(OwedFrames, AnAlertWithAWrappedMessageSettlesItsSizeWithNoInput) {
    start();
    std::string text;
    for (int i = 0; i < 12; ++i) text += "A message long enough to be wrapped over several lines of the alert. ";
    show_alert(app(), "Wrapped", text);
    ui().tick();
    forget_owed();
    const int frames = draw_while_owed();
    EXPECT_LT(frames, 12);
    const ui::ProbeItem* message = shown("modal/message");
    ASSERT_NE(message, nullptr);
    const ImVec4 settled = message->rect;
    // More frames change nothing: the last frame owed was the final picture, an alert far
    // lower than the window with its message wrapped at the alert's width.
    ui().ticks(5);
    const ui::ProbeItem* later = shown("modal/message");
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->rect.x, settled.x);
    EXPECT_EQ(later->rect.y, settled.y);
    EXPECT_EQ(later->rect.z, settled.z);
    EXPECT_EQ(later->rect.w, settled.w);
    EXPECT_LT(settled.w, ui().io().DisplaySize.y * 0.5f);
    EXPECT_GT(settled.w, 3 * ImGui::GetTextLineHeight());
    EXPECT_EQ(draw_while_owed(), 0);
}

TEST_F(OwedFrames, TheHoverPreviewShowsOnceItsDelayHasPassedWithNoInput) {
    std::ofstream(left_ / "notes.txt") << "first line";
    start();
    ui().ticks(2);
    const ui::ProbeItem* row = item("pane_area/pane_left/details/row:notes.txt");
    ASSERT_NE(row, nullptr);
    // The pointer comes to rest on the row: the host draws a few frames for the move.
    ui().mouse_move(row->center());
    ui().ticks(3);
    EXPECT_EQ(shown("hover_preview/preview_text"), nullptr);
    const ui::FramesOwed owed = ui::take_frames_owed();
    ASSERT_TRUE(owed.after.has_value()) << "nothing asks for the frame that ends the delay";
    EXPECT_GT(*owed.after, 300ms);
    EXPECT_LE(*owed.after, 500ms);
    ui().tick_after(std::chrono::duration<float>(*owed.after).count());
    const int frames = draw_while_owed();
    EXPECT_LT(frames, 6);
    const ui::ProbeItem* text = shown("hover_preview/preview_text");
    ASSERT_NE(text, nullptr) << "no frame showed the preview";
    EXPECT_EQ(text->text, "first line");
}

// With nothing changing, nothing is owed: the host waits for an event.
TEST_F(OwedFrames, AStillInterfaceOwesNoFrame) {
    std::ofstream(left_ / "notes.txt") << "first line";
    start();
    ui().ticks(3);
    forget_owed();
    ui().tick();
    EXPECT_EQ(ui::take_frames_owed(), ui::FramesOwed{});
}

}  // namespace
}  // namespace tf
