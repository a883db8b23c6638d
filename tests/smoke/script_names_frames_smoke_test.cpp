// The real program under a private X server, on a folder of names in Greek, Cyrillic and
// emoji (characters its faces draw, outside the first atlas): the first frame that lists
// them draws replacement boxes, so it is marked as not shown, and the frame drawn right
// after it, with the glyphs built, is shown.
#include <gtest/gtest.h>
#include <signal.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "support/program_probe.h"
#include "support/xvfb.h"

namespace tf::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ScriptNamesSmoke, NoFrameWithBoxesForNamesTheFacesDrawIsShown) {
    TempDir tmp;
    const fs::path root = tmp.path();
    for (const char* d : {"home", "tmp", "data", "left", "right"}) fs::create_directories(root / d);
    const std::string greek = "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1.txt";  // Omega...
    const std::string cyrillic = "\xD0\x96\xD1\x83\xD0\xBA.txt";
    const std::string emoji = "\xF0\x9F\xA7\xA1 notes.txt";
    for (const std::string& n : {greek, cyrillic, emoji}) std::ofstream(root / "left" / n) << "x";
    write_program_config(root / "left", root / "right", root / "cfg/TarnwickFiler/TarnwickFiler/config/config.json");
    Xvfb x(1600, 1000);
    const fs::path probe = root / "probe.jsonl";
    const ChildOptions o = program_options(x.display(), root, probe);
    Child app(o);
    auto lists_names = [&](const nlohmann::json& f) {
        int found = 0;
        for (const auto& it : f["items"]) {
            const std::string name = it["name"];
            for (const std::string& n : {greek, cyrillic, emoji})
                found += name == "pane_area/pane_left/details/row:" + n + "/name";
        }
        return found == 3;
    };
    auto not_shown = [](const nlohmann::json& f) {
        for (const auto& it : f["items"])
            if (it["name"] == "frame/not_shown") return true;
        return false;
    };
    // Waits (a generous bound for "does not hang") until a shown frame lists the names.
    ASSERT_TRUE(wait_probe_frame(
        probe, [&](const nlohmann::json& f) { return lists_names(f) && !not_shown(f); }, nullptr, 60s))
        << read_file(o.stderr_file);
    std::vector<nlohmann::json> frames;
    for (const std::string& line : probe_lines(probe)) frames.push_back(nlohmann::json::parse(line, nullptr, false));
    std::size_t first = frames.size();
    for (std::size_t i = 0; i < frames.size() && first == frames.size(); ++i)
        if (frames[i].is_object() && lists_names(frames[i])) first = i;
    ASSERT_LT(first, frames.size());
    ASSERT_TRUE(not_shown(frames[first])) << "the first frame listing the names was shown with boxes";
    ASSERT_LT(first + 1, frames.size());
    EXPECT_TRUE(lists_names(frames[first + 1]));
    EXPECT_FALSE(not_shown(frames[first + 1]));
    // Later frames find every glyph built: none is held back again.
    for (std::size_t i = first + 1; i < frames.size(); ++i) EXPECT_FALSE(not_shown(frames[i])) << i;
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait_for(30s), 0) << read_file(o.stderr_file);
}

}  // namespace
}  // namespace tf::test
