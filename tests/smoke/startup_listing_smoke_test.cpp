// The real program's start never waits for its folders' rows: its frames show "Listing…"
// in each pane while the listings are under way, then the rows once they are in, with no
// input. A test hook holds every listing back until a gate file exists, so the frames of
// the start come before the rows whatever the machine's speed.
#include <signal.h>

#include <gtest/gtest.h>

#include "support/program_probe.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace tf::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

std::string placeholder(const json& f, const std::string& pane) {
    const std::string name = "pane_area/" + pane + "/placeholder/placeholder_title";
    for (const auto& it : f["items"])
        if (it["name"] == name) return it.value("text", "");
    return {};
}

TEST(StartupListingSmoke, TheFramesShowListingThenTheRowsWithoutInput) {
    TempDir tmp;
    const fs::path root = tmp.path();
    for (const char* d : {"home", "tmp", "data", "left/sub", "right"}) fs::create_directories(root / d);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) std::ofstream(root / "left" / name) << "x";
    std::ofstream(root / "right" / "r.txt") << "x";
    write_program_config(root / "left", root / "right", root / "cfg/TarnwickFiler/TarnwickFiler/config/config.json");
    const fs::path probe = root / "probe.jsonl";
    const fs::path gate = root / "gate";
    Xvfb x(1600, 1000);
    ChildOptions o = program_options(x.display(), root, probe);
    o.env["TARNWICKFILER_TEST_LISTING_GATE"] = gate.string();
    // A start path naming a file: its row is selected once the rows are in.
    o.argv.push_back((root / "left" / "b.txt").string());
    Child app(o);

    json f;
    const bool listing = wait_probe_frame(
        probe,
        [](const json& fr) {
            return placeholder(fr, "pane_left") == "Listing\u2026" && placeholder(fr, "pane_right") == "Listing\u2026";
        },
        &f, 60s);
    ASSERT_TRUE(listing) << f.dump() << read_file(o.stderr_file);
    for (const std::string& row : probe_pane_rows(f, "pane_left")) EXPECT_EQ(row, "..");

    std::ofstream(gate) << "";
    const bool rows = wait_probe_frame(
        probe,
        [](const json& fr) {
            return probe_pane_rows(fr, "pane_left").size() == 5 && probe_pane_rows(fr, "pane_right").size() == 2;
        },
        &f, 60s);
    ASSERT_TRUE(rows) << f.dump() << read_file(o.stderr_file);
    EXPECT_EQ(probe_pane_rows(f, "pane_left"), (std::vector<std::string>{"..", "sub", "a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(probe_cursor_row(f, "pane_left"), "b.txt");
    EXPECT_EQ(placeholder(f, "pane_left"), "");

    app.signal(SIGTERM);
    EXPECT_EQ(app.wait_for(30s), 0) << read_file(o.stderr_file);
}

}  // namespace
}  // namespace tf::test
