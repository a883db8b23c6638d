// The shell at narrow and wide window sizes, in both languages and at two zoom levels:
// every item drawn in a pane lies inside that pane, the toolbar's buttons stay whole, and
// no two texts of the function-key bar overlap.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "shell/zoom_step.h"
#include "shell_fixture.h"
#include "ui/draw.h"
#include "ui/style.h"
#include "util/lang.h"

namespace tf {
namespace {

bool inside(const ui::ProbeItem& it, const ui::ProbeItem& box) {
    const float e = 0.5f;
    return it.rect.x >= box.rect.x - e && it.rect.y >= box.rect.y - e &&
           it.rect.x + it.rect.z <= box.rect.x + box.rect.z + e && it.rect.y + it.rect.w <= box.rect.y + box.rect.w + e;
}

bool overlap(const ui::ProbeItem& a, const ui::ProbeItem& b) {
    return a.rect.x < b.rect.x + b.rect.z && b.rect.x < a.rect.x + a.rect.z && a.rect.y < b.rect.y + b.rect.w &&
           b.rect.y < a.rect.y + a.rect.w;
}

// The part of `name` after `scope` + "/", or nothing when it does not lie there.
std::optional<std::string_view> under(std::string_view name, std::string_view scope) {
    const std::size_t at = name.find(scope);
    if (at == std::string_view::npos || (at > 0 && name[at - 1] != '/')) return std::nullopt;
    const std::string_view rest = name.substr(at + scope.size());
    if (!rest.starts_with('/')) return std::nullopt;
    return rest.substr(1);
}

class ShellLayout : public shell_test::ShellTest {};

TEST_F(ShellLayout, PaneItemsStayInTheirPaneAndBarTextsApart) {
    for (const char* name :
         {"a rather long file name that needs room.txt", "second file with a long name.pdf", "notes.txt"})
        test::write_file(left_ / name, "some text");
    std::filesystem::create_directories(left_ / "a folder with a long name as well");
    drives_ = {{left_.string(), "data", 2ull << 40, 1536ull << 20, false}};
    struct Size {
        float w, h;
    };
    for (const Size size : {Size{760, 560}, Size{800, 560}, Size{1600, 1000}})
        for (const Lang lang : {Lang::En, Lang::Fr})
            for (const float scale : {1.0f, 1.5f}) {
                SCOPED_TRACE(testing::Message()
                             << size.w << "x" << size.h << (lang == Lang::En ? " en " : " fr ") << scale);
                app_.reset();
                ui_.reset();
                AppConfig c = config();
                c.lang = lang;
                c.scale = scale;
                ui_language_flag = lang == Lang::En ? 1 : 0;
                test::UiDriver::Options o;
                o.display_size = ImVec2(size.w, size.h);
                o.scale = scale;
                start(c, o);
                set_status_message(app(), std::string(tr("Copie dans le presse-papiers", "Copied to clipboard")));
                ui().ticks(3);
                const ui::ProbeFrame& f = ui::probe_last_frame();

                for (const std::string_view pane : {"pane_area/pane_left", "pane_area/pane_right"}) {
                    const ui::ProbeItem* box = f.find(pane);
                    ASSERT_NE(box, nullptr) << pane;
                    std::size_t buttons = 0;
                    bool menu_button = false;
                    for (const ui::ProbeItem& it : f.items) {
                        const auto rest = under(it.name, pane);
                        if (!rest || !it.visible) continue;
                        EXPECT_TRUE(inside(it, *box)) << it.name;
                    }
                    for (const ui::ProbeItem& it : f.items) {
                        const auto rest = under(it.name, pane);
                        if (!rest || !rest->starts_with("toolbar/button:") ||
                            rest->find('/', 8) != std::string_view::npos)
                            continue;
                        ++buttons;
                        menu_button = menu_button || *rest == "toolbar/button:ellipsis";
                        // A button is whole, at least 24 x 24 points: what does not fit goes
                        // into the toolbar's menu, never under the pane's edge.
                        EXPECT_TRUE(it.visible) << it.name;
                        EXPECT_GE(it.rect.z, ui::px(24.0f) - 0.5f) << it.name;
                        EXPECT_GE(it.rect.w, ui::px(24.0f) - 0.5f) << it.name;
                    }
                    // Every command is reachable: all twelve buttons, or the menu of the others.
                    EXPECT_TRUE(buttons == 12u || menu_button) << pane;
                }

                const ui::ProbeItem* bar = f.find("panel:function_key_bar");
                ASSERT_NE(bar, nullptr);
                std::vector<const ui::ProbeItem*> texts;
                for (const ui::ProbeItem& it : f.items) {
                    const auto rest = under(it.name, "function_key_bar");
                    if (!rest || !it.visible || !it.text) continue;
                    if (rest->find('/') == std::string_view::npos || *rest == "zoom/button:zoom_percent")
                        texts.push_back(&it);
                }
                EXPECT_GE(texts.size(), 4u);
                EXPECT_NE(f.find("function_key_bar/status"), nullptr);
                for (std::size_t i = 0; i < texts.size(); ++i) {
                    EXPECT_TRUE(inside(*texts[i], *bar)) << texts[i]->name;
                    for (std::size_t j = i + 1; j < texts.size(); ++j)
                        EXPECT_FALSE(overlap(*texts[i], *texts[j])) << texts[i]->name << " / " << texts[j]->name;
                }
            }
}

// A zoom round trip (100 %, 175 %, 100 %) brings the split back where it was: the narrower
// range at 175 % only clamps what is drawn. The smallest window does the same.
TEST_F(ShellLayout, TheSplitComesBackAfterAZoomRoundTrip) {
    start();
    ui().ticks(2);
    const float split = item("pane_area/pane_split")->rect.x;
    while (app().config.scale < 1.749f) ASSERT_TRUE(zoom_step(app(), ZoomDirection::In));
    EXPECT_FLOAT_EQ(app().config.scale, 1.75f);
    ui().ticks(3);
    EXPECT_NE(item("pane_area/pane_split")->rect.x, split);
    ASSERT_TRUE(zoom_step(app(), ZoomDirection::Reset));
    ui().ticks(3);
    EXPECT_FLOAT_EQ(item("pane_area/pane_split")->rect.x, split);
    ui().set_display_size(ImVec2(760, 480));
    ui().ticks(3);
    ui().set_display_size(ImVec2(1440, 880));
    ui().ticks(3);
    EXPECT_FLOAT_EQ(item("pane_area/pane_split")->rect.x, split);
}

// At scale 2 in the smallest window every dialog stays inside the main window; what does
// not fit scrolls inside it, its buttons included (the shortcuts window's Close was off
// the screen).
TEST_F(ShellLayout, DialogsStayInsideTheSmallestWindowAtScaleTwo) {
    AppConfig c = config();
    c.scale = 2.0f;
    test::UiDriver::Options o;
    o.display_size = ImVec2(760, 480);
    o.scale = 2.0f;
    o.other_font_sizes_expected = true;
    start(c, o);
    for (const bool about : {false, true}) {
        SCOPED_TRACE(about ? "About" : "shortcuts");
        if (about) app().dialog = dialog::About{};
        else app().dialog = dialog::Shortcuts{};
        ui().ticks(3);
        const ui::ProbeItem* window = item("modal/window");
        ASSERT_NE(window, nullptr);
        EXPECT_GE(window->rect.x, 0.0f);
        EXPECT_GE(window->rect.y, 0.0f);
        EXPECT_LE(window->rect.x + window->rect.z, 760.0f);
        EXPECT_LE(window->rect.y + window->rect.w, 480.0f);
        // The wheel over the dialog brings its button into view; a click on it closes it.
        const std::string button = "modal/button:Close";
        ui().mouse_move(window->center());
        for (int i = 0; i < 40; ++i) {
            const ui::ProbeItem* b = maybe(button);
            if (b != nullptr && b->visible && b->rect.y + b->rect.w <= window->rect.y + window->rect.w) break;
            ui().mouse_wheel(-1.0f);
            ui().tick();
        }
        ui().ticks(2);
        ASSERT_TRUE(click(button));
        EXPECT_FALSE(app().dialog.has_value());
    }
}

}  // namespace
}  // namespace tf
