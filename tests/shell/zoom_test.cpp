// Zoom: the steps, the limits, the percentage texts, and zoom_step's effects
// (the style and config.json).
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/app.h"
#include "shell/zoom_step.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/ui_driver.h"
#include "support/user_env.h"
#include "ui/style.h"
#include "ui/zoom.h"
#include "util/lang.h"

namespace tf {
namespace {

using Z = ZoomDirection;

// One case for zoom_next_scale: the scale before, the direction asked for and the exact scale
// expected.
struct StepRow {
    float from;
    Z direction;
    float to;
};

TEST(Zoom, StepTable) {
    // A scale within a small tolerance of a step counts as that step: 1.0005 goes out to 0.9, not
    // to 1.0, and 0.9995 goes in to 1.1. Outside the range both directions lead to the nearest
    // limit, so 3.0 gives 2.0 even when zooming in.
    const StepRow rows[] = {
        // Every step in and out.
        {0.5f, Z::In, 0.67f},
        {0.67f, Z::In, 0.75f},
        {0.75f, Z::In, 0.8f},
        {0.8f, Z::In, 0.9f},
        {0.9f, Z::In, 1.0f},
        {1.0f, Z::In, 1.1f},
        {1.1f, Z::In, 1.25f},
        {1.25f, Z::In, 1.5f},
        {1.5f, Z::In, 1.75f},
        {1.75f, Z::In, 2.0f},
        {2.0f, Z::In, 2.0f},
        {2.0f, Z::Out, 1.75f},
        {1.75f, Z::Out, 1.5f},
        {1.5f, Z::Out, 1.25f},
        {1.25f, Z::Out, 1.1f},
        {1.1f, Z::Out, 1.0f},
        {1.0f, Z::Out, 0.9f},
        {0.9f, Z::Out, 0.8f},
        {0.8f, Z::Out, 0.75f},
        {0.75f, Z::Out, 0.67f},
        {0.67f, Z::Out, 0.5f},
        {0.5f, Z::Out, 0.5f},
        // Between steps, near steps, outside the range.
        {1.3f, Z::In, 1.5f},
        {1.3f, Z::Out, 1.25f},
        {1.0005f, Z::In, 1.1f},
        {1.0005f, Z::Out, 0.9f},
        {0.9995f, Z::In, 1.1f},
        {3.0f, Z::In, 2.0f},
        {3.0f, Z::Out, 2.0f},
        {0.3f, Z::Out, 0.5f},
        {0.3f, Z::In, 0.5f},
        {1.999f, Z::In, 2.0f},
        // Reset, from anywhere.
        {1.0f, Z::Reset, 1.0f},
        {0.5f, Z::Reset, 1.0f},
        {2.0f, Z::Reset, 1.0f},
        {1.0005f, Z::Reset, 1.0f},
        {1.0f, static_cast<Z>(7), 1.0f},
    };
    for (const auto& r : rows) {
        // All rows share one expectation, so the trace says which one failed. The direction is
        // printed as a number, which also covers the value 7.
        SCOPED_TRACE(::testing::Message() << r.from << " dir " << static_cast<int>(r.direction));
        // Compared exactly, not nearly: the result has to be the same float as the listed step, so
        // repeated steps cannot drift.
        EXPECT_EQ(zoom_next_scale(r.from, r.direction), r.to);
    }
}

// Zooming in stays enabled at 1.998, just short of the limit, and beyond a limit only the button
// leading further out of range is disabled.
TEST(Zoom, ButtonLimits) {
    EXPECT_TRUE(zoom_in_enabled(1.75f));
    EXPECT_TRUE(zoom_in_enabled(1.998f));
    EXPECT_FALSE(zoom_in_enabled(2.0f));
    EXPECT_FALSE(zoom_in_enabled(3.0f));
    EXPECT_TRUE(zoom_out_enabled(0.67f));
    EXPECT_FALSE(zoom_out_enabled(0.5f));
    EXPECT_FALSE(zoom_out_enabled(0.3f));
}

TEST(Zoom, PercentageTexts) {
    // The language flag is global, so it is restored at the end. Only EXPECT checks are used in
    // between, as a failed ASSERT would return before the restore.
    const auto saved = ui_language_flag.load();
    struct Row {
        float scale;
        long percent;
    };
    // Rounded to the nearest whole percent, so 1.0005 reads 100 and 1.005 reads 101. The value is
    // not limited to the zoom range: 3.0 reads 300.
    for (const Row& r : {Row{0.5f, 50}, Row{0.67f, 67}, Row{0.75f, 75}, Row{0.8f, 80}, Row{0.9f, 90}, Row{1.0f, 100},
                         Row{1.1f, 110}, Row{1.25f, 125}, Row{1.5f, 150}, Row{1.75f, 175}, Row{2.0f, 200},
                         Row{1.0005f, 100}, Row{1.005f, 101}, Row{3.0f, 300}})
        EXPECT_EQ(zoom_percent(r.scale), r.percent) << r.scale;
    ui_language_flag = 1;
    EXPECT_EQ(zoom_percent_text(0.67f), "67%");
    EXPECT_EQ(zoom_percent_text(1.25f), "125%");
    EXPECT_EQ(zoom_in_tooltip(), "Zoom in (Ctrl +)");
    EXPECT_EQ(zoom_reset_tooltip(), "Actual size (Ctrl 0)");
    EXPECT_EQ(zoom_out_tooltip(), "Zoom out (Ctrl \xE2\x88\x92)");
    ui_language_flag = 0;
    // French puts a separator between the number and the percent sign, where English has none.
    EXPECT_EQ(zoom_percent_text(0.67f), "67\xC2\xA0%");
    EXPECT_EQ(zoom_percent_text(1.25f), "125\xC2\xA0%");
    EXPECT_EQ(zoom_in_tooltip(), "Agrandir l'interface (Ctrl +)");
    EXPECT_EQ(zoom_reset_tooltip(), "Taille reelle (Ctrl 0)");
    EXPECT_EQ(zoom_out_tooltip(), "Reduire l'interface (Ctrl \xE2\x88\x92)");
    ui_language_flag = saved;
}

class ZoomStep : public ::testing::Test {
protected:
    std::filesystem::path config_file() const { return user_.config_dir() / "config.json"; }
    // Looks only at whether the file exists, so it proves that nothing was saved only in a test
    // with no earlier successful save.
    bool written() const { return std::filesystem::exists(config_file()); }

    // Must stay declared before user_, whose initialiser uses its path; members are built in
    // declaration order.
    test::TempDir temp_;
    test::UserEnv user_{temp_.path()};
};

TEST_F(ZoomStep, AChangeIsAppliedAndSaved) {
    test::UiDriver ui;
    ui.tick();
    App app;
    app.config.scale = 1.0f;
    EXPECT_TRUE(zoom_step(app, Z::In));
    EXPECT_EQ(app.config.scale, 1.1f);
    EXPECT_FLOAT_EQ(ui_style().zoom, 1.1f);
    ASSERT_TRUE(written());
    EXPECT_NE(test::read_file(config_file()).find("\"scale\": 1.1"), std::string::npos);
    ui.tick();  // the fonts follow at the next frame

    // Two steps, 1.1 to 1.0 and then 1.0 to 0.9.
    EXPECT_TRUE(zoom_step(app, Z::Out));
    EXPECT_TRUE(zoom_step(app, Z::Out));
    EXPECT_EQ(app.config.scale, 0.9f);
    EXPECT_FLOAT_EQ(ui_style().zoom, 0.9f);
    // The float 0.9 is slightly below 0.9 and would print as 0.89999… if widened to double, so
    // this match needs the short decimal form in the file.
    EXPECT_NE(test::read_file(config_file()).find("\"scale\": 0.9"), std::string::npos);
    EXPECT_TRUE(zoom_step(app, Z::Reset));
    EXPECT_EQ(app.config.scale, 1.0f);
    EXPECT_NE(test::read_file(config_file()).find("\"scale\": 1.0"), std::string::npos);
    ui.tick();
}

// The return value tells whether the scale changed; a reset from 1.0 to 1.0 does not count and so
// leaves no file.
TEST_F(ZoomStep, AtOneResetWritesNothing) {
    test::UiDriver ui;
    App app;
    EXPECT_FALSE(zoom_step(app, Z::Reset));
    EXPECT_EQ(app.config.scale, 1.0f);
    EXPECT_FALSE(written());
}

TEST_F(ZoomStep, AtTheLimitsNothingIsWritten) {
    test::UiDriver::Options o;
    o.scale = 2.0f;
    test::UiDriver ui(o);
    App app;
    app.config.scale = 2.0f;
    EXPECT_FALSE(zoom_step(app, Z::In));
    EXPECT_EQ(app.config.scale, 2.0f);
    // Only the config moves to the lower limit while the style stays at 2.0, so the last check
    // would notice the style being applied in either half.
    app.config.scale = 0.5f;
    EXPECT_FALSE(zoom_step(app, Z::Out));
    EXPECT_EQ(app.config.scale, 0.5f);
    EXPECT_FALSE(written());
    EXPECT_FLOAT_EQ(ui_style().zoom, 2.0f);  // apply_style was not called
}

// The reset moves the scale by only 0.0005, too little to count as a change: the config gets the
// exact 1.0, but the style and the file are left alone.
TEST_F(ZoomStep, ANearlyUnchangedScaleIsStoredButNotApplied) {
    test::UiDriver::Options o;
    o.scale = 1.0005f;
    test::UiDriver ui(o);
    ui.tick();
    App app;
    app.config.scale = 1.0005f;
    EXPECT_FALSE(zoom_step(app, Z::Reset));
    EXPECT_EQ(app.config.scale, 1.0f);          // always stored
    EXPECT_FLOAT_EQ(ui_style().zoom, 1.0005f);  // the style keeps the old scale
    EXPECT_FALSE(written());
}

// At 2.0 a step in returns false, but from 3.0 it returns true, because coming back to the limit
// is a real change and is saved.
TEST_F(ZoomStep, AHandEditedScaleIsBroughtBack) {
    test::UiDriver ui;
    App app;
    app.config.scale = 3.0f;
    EXPECT_TRUE(zoom_step(app, Z::In));
    EXPECT_EQ(app.config.scale, 2.0f);
    app.config.scale = 0.3f;
    EXPECT_TRUE(zoom_step(app, Z::Out));
    EXPECT_EQ(app.config.scale, 0.5f);
    EXPECT_TRUE(written());
}

// No UiDriver is created here, so zoom_step has to manage without a GUI context and still reach
// the save.
TEST_F(ZoomStep, WithoutAGuiContextTheScaleIsStillSaved) {
    App app;
    EXPECT_TRUE(zoom_step(app, Z::In));
    EXPECT_EQ(app.config.scale, 1.1f);
    EXPECT_TRUE(written());
}

}  // namespace
}  // namespace tf
