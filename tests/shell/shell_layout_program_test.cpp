// The real program under a private X server at narrow and wide window sizes, in both
// languages and at two zoom levels: every item drawn in a pane lies inside that pane, and
// no two texts of the function-key bar overlap. What it draws is read from its probe file.
#include <signal.h>

#include <fmt/format.h>

#include "support/program_probe.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace tf::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Runs the real program on a private display and judges its layout from the frames it writes to a
// probe file. Each run follows the same order: write the configuration, remove the old probe file,
// start the program, wait for a frame that meets a condition, check the rectangles of items found
// by name, then end the program with SIGTERM and expect exit code 0. The small helpers turn JSON
// items into rectangles and compare them. One test goes through sizes, languages and scales with a
// new process for each; the other changes the zoom by keys within one process.
struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
};

// The item must hold a "rect" array of four numbers in the order x, y, width, height; the lookup
// on a const object does not cope with a missing key.
Rect rect_of(const json& it) { return {it["rect"][0], it["rect"][1], it["rect"][2], it["rect"][3]}; }

bool inside(const Rect& a, const Rect& box) {
    // Allows half a unit on each side for rounding: in a box from 0 to 100, an item ending at
    // 100.5 passes and one ending at 100.6 fails.
    const double e = 0.5;
    return a.x >= box.x - e && a.y >= box.y - e && a.x + a.w <= box.x + box.w + e && a.y + a.h <= box.y + box.h + e;
}

bool overlap(const Rect& a, const Rect& b) {
    // The comparisons are strict, so rectangles that only touch do not overlap: one ending at x =
    // 50 and another starting at 50 are apart.
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Gives the first item of that name, or null. The pointer leads into `f`, so the frame must
// outlive it and stay unchanged.
const json* find_item(const json& f, const std::string& name) {
    for (const auto& it : f["items"])
        if (it["name"] == name) return &it;
    return nullptr;
}

TEST(ShellLayoutProgram, PaneItemsStayInTheirPaneAndBarTextsApart) {
    TempDir tmp;
    const std::filesystem::path root = tmp.path();
    for (const char* d : {"home", "tmp", "data", "left/a folder with a long name as well", "right"})
        std::filesystem::create_directories(root / d);
    for (const char* name :
         {"a rather long file name that needs room.txt", "second file with a long name.pdf", "notes.txt"})
        std::ofstream(root / "left" / name) << "some text";
    const std::filesystem::path config = root / "cfg/TarnwickFiler/TarnwickFiler/config/config.json";
    const std::filesystem::path probe = root / "probe.jsonl";
    // A screen with room for the widest size: a window that does not fit is made smaller
    // once shown, and the frames then no longer have the asked size.
    Xvfb x(1680, 1050);
    struct Size {
        int w, h;
    };
    for (const Size size : {Size{760, 560}, Size{800, 560}, Size{1600, 1000}})
        for (const char* lang : {"En", "Fr"})
            for (const double scale : {1.0, 1.5}) {
                SCOPED_TRACE(fmt::format("{}x{} {} {}", size.w, size.h, lang, scale));
                write_program_config(root / "left", root / "right", config);
                // The helper's configuration is the base; only the three values under test are
                // replaced, and this happens before the program starts and reads them.
                json cfg = json::parse(read_file(config));
                cfg["lang"] = lang;
                cfg["scale"] = scale;
                cfg["window_size"] = {static_cast<double>(size.w), static_cast<double>(size.h)};
                // The temporary stream closes at the end of this statement, so the whole file is
                // written before the child starts.
                std::ofstream(config) << cfg.dump();
                // Without this, the wait below could accept a frame left by the previous
                // combination.
                std::filesystem::remove(probe);
                const ChildOptions o = program_options(x.display(), root, probe);
                Child app(o);
                // The frame drawn once the left pane lists its folder at the asked size.
                json f;
                ASSERT_TRUE(wait_probe_frame(
                    probe,
                    [&](const json& fr) {
                        const json* bar = find_item(fr, "panel:function_key_bar");
                        // The left folder holds one folder and three files, and the pane shows one
                        // row more than its entries, hence 5. The bar's width shows that the
                        // window has reached the asked size.
                        return probe_pane_rows(fr, "pane_left").size() == 5 && bar != nullptr &&
                               std::abs(rect_of(*bar).w - size.w) < 1.0;
                    },
                    &f, 60s))
                    << read_file(o.stderr_file);
                for (const std::string pane : {"pane_area/pane_left", "pane_area/pane_right"}) {
                    const json* box = find_item(f, pane);
                    ASSERT_NE(box, nullptr) << pane;
                    int items = 0;
                    for (const auto& it : f["items"]) {
                        const std::string name = it["name"];
                        // The added slash leaves out the pane itself and takes only what lies
                        // below it. An item without a "visible" value counts as visible.
                        if (!name.starts_with(pane + "/") || !it.value("visible", true)) continue;
                        ++items;
                        EXPECT_TRUE(inside(rect_of(it), rect_of(*box))) << name;
                    }
                    // Guards against an empty pass: if no name matched the prefix, the loop above
                    // would check nothing.
                    EXPECT_GT(items, 10) << pane;
                }
                const json* bar = find_item(f, "panel:function_key_bar");
                ASSERT_NE(bar, nullptr);
                // These pointers lead into `f`, which must not be assigned again while they are in
                // use.
                std::vector<const json*> texts;
                for (const auto& it : f["items"]) {
                    const std::string name = it["name"];
                    if (!name.starts_with("function_key_bar/") || !it.value("visible", true) || !it.contains("text"))
                        continue;
                    const std::string rest = name.substr(std::string("function_key_bar/").size());
                    // Takes texts directly under the bar, such as "status", and skips deeper ones,
                    // which could lie within a control already taken. The zoom percentage is
                    // nested but stands on its own, so it is let in by name.
                    if (rest.find('/') == std::string::npos || rest == "zoom/button:zoom_percent") texts.push_back(&it);
                }
                EXPECT_GE(texts.size(), 4u);
                for (std::size_t i = 0; i < texts.size(); ++i) {
                    EXPECT_TRUE(inside(rect_of(*texts[i]), rect_of(*bar))) << (*texts[i])["name"];
                    // Starting at i + 1 compares each pair once and never a text with itself; four
                    // texts give six pairs.
                    for (std::size_t j = i + 1; j < texts.size(); ++j)
                        EXPECT_FALSE(overlap(rect_of(*texts[i]), rect_of(*texts[j])))
                            << (*texts[i])["name"] << " / " << (*texts[j])["name"];
                }
                app.signal(SIGTERM);
                // Waiting for the exit also keeps two runs from sharing the configuration and
                // probe files.
                EXPECT_EQ(app.wait_for(30s), 0) << read_file(o.stderr_file);
            }
}

// Every toolbar command stays reachable in each pane: all twelve buttons whole inside the
// pane, or the ones drawn whole and the menu button of the others.
void expect_toolbars_reachable(const json& f) {
    for (const std::string pane : {"pane_area/pane_left", "pane_area/pane_right"}) {
        const json* box = find_item(f, pane);
        ASSERT_NE(box, nullptr) << pane;
        const std::string prefix = pane + "/toolbar/button:";
        int buttons = 0;
        bool menu = false;
        for (const auto& it : f["items"]) {
            const std::string name = it["name"];
            // A further slash after the prefix marks a part inside a button, which must not be
            // counted as a button.
            if (!name.starts_with(prefix) || name.find('/', prefix.size()) != std::string::npos) continue;
            ++buttons;
            menu = menu || name == prefix + "ellipsis";
            EXPECT_TRUE(it.value("visible", true)) << name;
            EXPECT_TRUE(inside(rect_of(it), rect_of(*box))) << name;
        }
        // Fewer than twelve buttons is fine only when the ellipsis button is there to offer the
        // rest.
        EXPECT_TRUE(buttons == 12 || menu) << pane << ": " << buttons << " buttons, no menu";
    }
}

// A zoom round trip with the keys (100 %, 175 %, 100 %) in the real program: the toolbars
// keep every command reachable at 175 % and the split comes back where it was.
TEST(ShellLayoutProgram, ZoomRoundTripKeepsTheToolbarsReachableAndTheSplit) {
    TempDir tmp;
    const std::filesystem::path root = tmp.path();
    for (const char* d : {"home", "tmp", "data", "left", "right"}) std::filesystem::create_directories(root / d);
    std::ofstream(root / "left" / "notes.txt") << "some text";
    const std::filesystem::path config = root / "cfg/TarnwickFiler/TarnwickFiler/config/config.json";
    const std::filesystem::path probe = root / "probe.jsonl";
    Xvfb x(1680, 1050);
    // Only prepares the files and options; the caller starts the program by building a Child from
    // the result.
    auto start = [&](double scale, int w, int h) {
        write_program_config(root / "left", root / "right", config);
        json cfg = json::parse(read_file(config));
        cfg["scale"] = scale;
        cfg["window_size"] = {static_cast<double>(w), static_cast<double>(h)};
        std::ofstream(config) << cfg.dump();
        std::filesystem::remove(probe);
        return program_options(x.display(), root, probe);
    };
    auto percent = [](const json& f) {
        const json* z = find_item(f, "function_key_bar/zoom/button:zoom_percent");
        return z != nullptr ? z->value("text", std::string()) : std::string();
    };
    auto split = [](const json& f) {
        const json* s = find_item(f, "pane_area/pane_split");
        // A missing split gives -1, so the condition split(fr) > 0 also waits until it is drawn.
        return s != nullptr ? rect_of(*s).x : -1.0;
    };
    {
        const ChildOptions o = start(1.0, 1600, 1000);
        Child app(o);
        json f;
        ASSERT_TRUE(wait_probe_frame(
            probe, [&](const json& fr) { return probe_pane_rows(fr, "pane_left").size() == 2 && split(fr) > 0; }, &f))
            << read_file(o.stderr_file);
        const double before = split(f);
        // Keys go to the focused window, so this waits for the visible window to appear and
        // focuses it; %1 is the first window found.
        run_xdotool({"search", "--sync", "--onlyvisible", "--name", "^TarnwickFiler$", "windowfocus", "--sync", "%1"},
                    x.display());
        // Each press waits for the label to change before the next one, so no press is sent on an
        // outdated reading and the zoom does not run past 175%. Eight presses are the limit; if
        // they are not enough, the wait after the loop fails.
        for (int i = 0; i < 8 && percent(last_probe_frame(probe)) != "175%"; ++i) {
            const std::string was = percent(last_probe_frame(probe));
            run_xdotool({"key", "ctrl+equal"}, x.display());
            ASSERT_TRUE(wait_probe_frame(probe, [&](const json& fr) { return percent(fr) != was; }))
                << "the zoom did not change from " << was;
        }
        // Asks for the new label and a moved split together, so the toolbars are checked in the
        // new layout and the later return to `before` is a real move back.
        ASSERT_TRUE(wait_probe_frame(
            probe, [&](const json& fr) { return percent(fr) == "175%" && split(fr) != before; }, &f))
            << percent(last_probe_frame(probe));
        expect_toolbars_reachable(f);
        run_xdotool({"key", "ctrl+0"}, x.display());
        // The position must come back exactly, with no tolerance. A failure here does not leave
        // the test, so the program is still ended below.
        EXPECT_TRUE(wait_probe_frame(
            probe, [&](const json& fr) { return percent(fr) == "100%" && split(fr) == before; }, &f))
            << "the split is at " << split(last_probe_frame(probe)) << ", was at " << before;
        app.signal(SIGTERM);
        EXPECT_EQ(app.wait_for(30s), 0) << read_file(o.stderr_file);
    }
}

}  // namespace
}  // namespace tf::test
