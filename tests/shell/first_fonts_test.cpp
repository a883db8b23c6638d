// A start as the window host makes it: the first fonts built at once, every font on a worker.
// The main window's first frames draw with the first fonts alone, in both languages, with
// the About window shown at start or not; the palette opened right after a start waits at
// most for that worker and builds nothing on the GUI thread.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "shell/palette.h"
#include "shell_fixture.h"
#include "ui/fonts.h"

namespace tf {
namespace {

class FirstFonts : public shell_test::ShellTest {
protected:
    // Ticks until the atlas of every font is in place (a bound for "does not hang").
    bool tick_until_every_font() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (!fonts_first_fonts_only()) return true;  // already in place
            ui().tick();
            EXPECT_FALSE(fonts_frame_incomplete());
            if (ui().every_font_atlas_arrived_last_tick()) return true;
            std::this_thread::yield();
        }
        return false;
    }
};

TEST_F(FirstFonts, TheMainWindowsFirstFramesNeedNoOtherFont) {
    struct Case {
        const char* name;
        Lang lang;
        bool about_at_start;
    };
    const Case cases[] = {
        {"English, no About window", Lang::En, false},
        {"French, the About window at start", Lang::Fr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app_.reset();
        ui_.reset();
        fonts_reset();
        test::WorkerGate gate;
        AppConfig cfg = config();
        cfg.lang = c.lang;
        cfg.hide_about_on_startup = !c.about_at_start;
        start(cfg, test::staged_font_options(gate));  // two frames
        ui().ticks(2);
        EXPECT_EQ(app().dialog.has_value(), c.about_at_start);
        EXPECT_TRUE(fonts_first_fonts_only()) << "a first frame waited for the atlas of every font";
        EXPECT_FALSE(fonts_frame_incomplete());
        EXPECT_EQ(ui().atlas_builds(), 0);
        gate.release();
        EXPECT_TRUE(tick_until_every_font()) << "the atlas of every font never arrived";
        EXPECT_EQ(ui().atlas_builds(), 0);
    }
}

TEST_F(FirstFonts, ThePaletteOpenedRightAfterAStartBuildsNothing) {
    fonts_reset();
    test::WorkerGate gate;
    start(config(), test::staged_font_options(gate));
    ASSERT_TRUE(fonts_first_fonts_only());
    open_command_palette(app());
    ui().tick();
    // Its frame asks for fonts only the atlas of every font has: not shown, and the next
    // one waits for the worker.
    EXPECT_TRUE(fonts_frame_incomplete());
    EXPECT_TRUE(fonts_requested_sizes().empty());
    gate.release();
    ui().tick();
    EXPECT_TRUE(ui().every_font_atlas_arrived_last_tick());
    EXPECT_FALSE(fonts_frame_incomplete());
    ui().ticks(2);
    EXPECT_FALSE(fonts_frame_incomplete());
    EXPECT_NE(maybe("command_palette/header/result_count"), nullptr);
    EXPECT_EQ(ui().atlas_builds(), 0);
}

}  // namespace
}  // namespace tf
