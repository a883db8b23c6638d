// The real program under a private X server on a fixture folder, in both themes and both
// languages: the UI probe of its fifth frame holds the rows of both panes in order, the
// column headers, the tab titles and the sidebar's sections; the screenshots are kept as
// artefacts (build/tests/views_program_*.png).
#include <gtest/gtest.h>
#include <signal.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>

#include "app/config_paths.h"
#include "support/process.h"
#include "support/test_paths.h"
#include "support/xvfb.h"
#include "views_support.h"

namespace tf::views_test {
namespace {

using namespace std::chrono_literals;

// Fixture that only writes two folders with known contents. No App is made in this process: the
// folders reach the program through its configuration file, and the results come back through the
// files it writes.
class ViewsProgram : public ViewsTest {
protected:
    void SetUp() override {
        ViewsTest::SetUp();
        left_ = mkdir("Projects");
        mkdir("Projects/docs");
        mkdir("Projects/src");
        file("Projects/README.md", "# hi\n");
        file("Projects/budget.xlsx", std::string(5300, 'x'));
        file("Projects/report.pdf", std::string(70000, 'r'));
        right_ = mkdir("Downloads");
        file("Downloads/notes.txt", "hello");
    }

    // The probe file holds one JSON document per line, a line for each frame. With fewer than five
    // lines the result is null, and a malformed fifth line gives a discarded value instead of an
    // exception; the caller's is_object() check catches both.
    nlohmann::json frame5(const std::string& probe_file) {
        std::ifstream in(probe_file);
        std::string line;
        for (int n = 1; std::getline(in, line); ++n)
            if (n == 5) return nlohmann::json::parse(line, nullptr, false);
        return {};
    }

    std::filesystem::path left_, right_;
};

TEST_F(ViewsProgram, RowsHeadersAndTabsInBothThemesAndLanguages) {
    // The headers and the sidebar title change with the language; the rows and tab titles are
    // expected to be the same in both cases.
    struct Case {
        const char* theme;
        const char* lang;
        std::vector<std::string> headers;
        const char* favorites_title;
        const char* artefact;
    };
    // Two runs show each theme and each language once, not all four pairs.
    for (const Case& c :
         {Case{"Dark", "En", {"Name", "Ext.", "Size", "Modified"}, "Favorites", "views_program_dark_en.png"},
          Case{"Light", "Fr", {"Nom", "Ext.", "Taille", "Modifie"}, "Favoris", "views_program_light_fr.png"}}) {
        SCOPED_TRACE(c.artefact);
        // Each case has its own directory, so the screenshot of the first run cannot end the wait
        // of the second.
        const std::filesystem::path run = root_ / c.artefact;
        std::filesystem::create_directories(run);
        nlohmann::ordered_json cfg = {{"theme", c.theme},
                                      {"favorites", {left_.string()}},
                                      {"left_path", left_.string()},
                                      {"right_path", right_.string()},
                                      {"lang", c.lang},
                                      {"hide_about_on_startup", true}};
        // This path is worked out in the test's process, while the child finds its own from the
        // environment set below. The two must agree, or the program starts without these settings.
        const std::filesystem::path config = config_file_path();
        std::filesystem::create_directories(config.parent_path());
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the child starts.
        std::ofstream(config) << cfg.dump(2);

        // Declared before the child, so the X server outlives the program drawing on it.
        test::Xvfb x(1600, 1000);
        test::ChildOptions o;
        o.argv = {tf::test::binary_dir().string() + "/tarnwickfiler"};
        // WAYLAND_DISPLAY is given no value, so that the desktop session running the test does not
        // draw the program away from the private X server. LIBGL_ALWAYS_SOFTWARE makes Mesa render
        // without a graphics card.
        o.env = {{"DISPLAY", x.display()},
                 {"WAYLAND_DISPLAY", std::nullopt},
                 {"HOME", (root_ / "home").string()},
                 {"XDG_CONFIG_HOME", (root_ / "cfg").string()},
                 {"XDG_DATA_HOME", (root_ / "data").string()},
                 {"XDG_DATA_DIRS", "/usr/local/share:/usr/share"},
                 {"LIBGL_ALWAYS_SOFTWARE", "1"},
                 {"TZ", "UTC"},
                 {"TARNWICK_UI_PROBE", (run / "probe.jsonl").string()},
                 {"TARNWICKFILER_TEST_SCREENSHOT", (run / "shot.png").string()}};
        o.stderr_file = (run / "stderr.txt").string();
        {
            // The screenshot's appearance tells that the program has drawn; only then is it asked
            // to stop. Exit code 0 requires it to handle SIGTERM and end by itself. The probe is
            // read after this block, when no more lines are being written.
            test::Child app(o);
            ASSERT_TRUE(test::wait_for_file((run / "shot.png").string(), 60s)) << test::read_file(o.stderr_file);
            app.signal(SIGTERM);
            EXPECT_EQ(app.wait_for(30s), 0) << test::read_file(o.stderr_file);
        }
        // The error code is not checked: a failed copy of the artefact does not fail the test.
        std::error_code ec;
        std::filesystem::copy_file(run / "shot.png", tf::test::binary_dir().string() + "/tests/" + c.artefact,
                                   std::filesystem::copy_options::overwrite_existing, ec);

        const nlohmann::json frame = frame5((run / "probe.jsonl").string());
        ASSERT_TRUE(frame.is_object());
        std::vector<std::string> left_rows, right_rows, titles, headers;
        bool favorites_title = false;
        for (const auto& it : frame["items"]) {
            const std::string name = it["name"];
            // Accepts an item directly under the prefix and drops its children: "row:docs" counts,
            // but a name going on with "/" after "docs" does not. Without this the parts drawn
            // inside a row would be taken for rows.
            auto top = [&](const std::string& prefix) {
                return name.starts_with(prefix) && name.find('/', prefix.size()) == std::string::npos;
            };
            if (top("pane_area/pane_left/details/row:")) left_rows.push_back(it["text"]);
            if (top("pane_area/pane_right/details/row:")) right_rows.push_back(it["text"]);
            // Both panes add to one list, so the expected titles also check that the left pane's
            // items come first.
            if (top("pane_area/pane_left/tab_strip/tab:") || top("pane_area/pane_right/tab_strip/tab:"))
                titles.push_back(it["text"]);
            if (top("pane_area/pane_left/details/header/sort_header:")) headers.push_back(it["text"]);
            if (name == std::string("sidebar/section_title:") + c.favorites_title) favorites_title = true;
        }
        // Folders come before files, and case is ignored: in byte order "README.md" would stand
        // before "budget.xlsx".
        EXPECT_EQ(left_rows, (std::vector<std::string>{"..", "docs", "src", "budget.xlsx", "README.md", "report.pdf"}));
        EXPECT_EQ(right_rows, (std::vector<std::string>{"..", "notes.txt"}));
        EXPECT_EQ(titles, (std::vector<std::string>{"Projects", "Downloads"}));
        EXPECT_EQ(headers, c.headers);
        EXPECT_TRUE(favorites_title);
    }
}

}  // namespace
}  // namespace tf::views_test
