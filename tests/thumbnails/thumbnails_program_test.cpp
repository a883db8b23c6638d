// The real program under a private X server, in the large-icons view, on a folder of
// pictures in every format it decodes plus a damaged and a mismatched one: a frame comes
// where each picture's cell draws its thumbnail, while the two bad files and a text file
// keep their icons.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

#include "app/config_paths.h"
#include "support/files.h"
#include "support/image_fixtures.h"
#include "support/pdf_make.h"
#include "support/process.h"
#include "support/program_probe.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "support/xvfb.h"

namespace tf {
namespace {

using namespace std::chrono_literals;
using test::Pixels;

// The cell names (after "cell:") holding a thumbnail, and those holding an icon, in one
// probe frame.
struct CellKinds {
    std::set<std::string> thumbnails, icons;
};
CellKinds cell_kinds(const nlohmann::json& frame) {
    CellKinds k;
    const std::string prefix = "pane_area/pane_left/grid/cell:";
    for (const auto& it : frame["items"]) {
        const std::string name = it["name"];
        if (!name.starts_with(prefix)) continue;
        const auto slash = name.find('/', prefix.size());
        if (slash == std::string::npos) continue;
        const std::string cell = name.substr(prefix.size(), slash - prefix.size());
        const std::string part = name.substr(slash + 1);
        if (part == "thumbnail") k.thumbnails.insert(cell);
        if (part == "icon" || part == "shell_icon") k.icons.insert(cell);
    }
    return k;
}

// The real program in the large-icons view on `folder` (both panes), under a private X
// server, its probe in `root`.
struct ProgramRun {
    test::TempDir& root;
    test::Xvfb x{1600, 1000};
    test::ChildOptions o;
    std::unique_ptr<test::Child> app;

    ProgramRun(test::TempDir& r, const std::filesystem::path& folder) : root(r) {
        for (const char* d : {"home", "cfg", "data"}) std::filesystem::create_directories(root / d);
        const char* saved_cfg = std::getenv("XDG_CONFIG_HOME");
        const std::optional<std::string> saved = saved_cfg ? std::optional<std::string>(saved_cfg) : std::nullopt;
        ::setenv("XDG_CONFIG_HOME", (root / "cfg").c_str(), 1);
        const std::filesystem::path config = config_file_path();
        if (saved) ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::create_directories(config.parent_path());
        // Fields in the order the configuration stores them.
        nlohmann::ordered_json cfg = {{"theme", "Dark"},
                                      {"left_path", folder.string()},
                                      {"right_path", folder.string()},
                                      {"view_mode", "LargeIcons"},
                                      {"lang", "En"},
                                      {"hide_about_on_startup", true}};
        std::ofstream(config) << cfg.dump(2);

        o.argv = {tf::test::binary_dir().string() + "/tarnwickfiler"};
        o.env = {{"DISPLAY", x.display()},
                 {"WAYLAND_DISPLAY", std::nullopt},
                 {"HOME", (root / "home").string()},
                 {"XDG_CONFIG_HOME", (root / "cfg").string()},
                 {"XDG_DATA_HOME", (root / "data").string()},
                 {"XDG_DATA_DIRS", "/usr/local/share:/usr/share"},
                 {"LIBGL_ALWAYS_SOFTWARE", "1"},
                 {"TARNWICK_UI_PROBE", probe()}};
        o.stderr_file = (root / "stderr.txt").string();
        app = std::make_unique<test::Child>(o);
    }
    std::string probe() const { return (root / "probe.jsonl").string(); }

    // Frames come while loaders deliver (each asks for a repaint); reads them as they are
    // written until one shows a thumbnail in each of the `wanted` cells and no other.
    // The bound only guards against a hang. The last frame's cells.
    CellKinds wait_for_thumbnails(const std::set<std::string>& wanted, bool& seen) {
        CellKinds last;
        seen = false;
        std::size_t consumed = 0;
        const auto deadline = std::chrono::steady_clock::now() + 90s;
        while (!seen && std::chrono::steady_clock::now() < deadline && app->running()) {
            const std::vector<std::string> lines = test::probe_lines(probe());
            for (; consumed < lines.size(); ++consumed) {
                const auto frame = nlohmann::json::parse(lines[consumed], nullptr, false);
                if (!frame.is_object()) continue;
                last = cell_kinds(frame);
                if (last.thumbnails == wanted) {
                    seen = true;
                    break;
                }
            }
            if (!seen) std::this_thread::sleep_for(50ms);
        }
        return last;
    }
};

TEST(ThumbnailsProgram, LargeIconsShowEveryFormat) {
    test::TempDir root;
    const auto pics = root / "pics";
    std::filesystem::create_directories(pics);
    const Pixels p = Pixels::solid(48, 32, 220, 120, 20);
    test::write_file(pics / "a.png", test::png_bytes(p));
    test::write_file(pics / "b.jpg", test::jpeg_bytes(p));
    test::write_file(pics / "c.gif",
                     test::gif_bytes(4, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9}, {{0, 1, 2, 3, 3, 2, 1, 0}}));
    test::write_file(pics / "d.bmp", test::bmp_bytes(p));
    test::write_file(pics / "e.ico", test::ico_bytes({test::ico_bitmap32(Pixels::solid(32, 32, 1, 200, 1))}));
    test::write_file(pics / "f.tga", test::tga_bytes(p));
    test::write_file(pics / "g.tiff", test::tiff_bytes(p));
    test::write_file(pics / "h.webp", test::webp_bytes(p));
    test::write_file(pics / "damaged.png", test::png_bytes(p).substr(0, 50));
    test::write_file(pics / "mismatch.jpg", test::png_bytes(p));
    test::write_file(pics / "notes.txt", "hello");
    const std::set<std::string> good = {"a.png", "b.jpg", "c.gif", "d.bmp", "e.ico", "f.tga", "g.tiff", "h.webp"};

    ProgramRun run(root, pics);
    bool seen = false;
    const CellKinds last = run.wait_for_thumbnails(good, seen);
    const test::ChildOptions& o = run.o;
    test::Child& app = *run.app;
    EXPECT_TRUE(seen) << test::read_file(o.stderr_file);
    EXPECT_EQ(last.thumbnails, good);
    for (const char* kept : {"damaged.png", "mismatch.jpg", "notes.txt"})
        EXPECT_TRUE(last.icons.contains(kept)) << kept;
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait_for(30s), 0) << test::read_file(o.stderr_file);
}

// Pages of PDF files are drawn by the program's PDF module, opened when the first page is
// drawn: the one beside the program is found and mapped, with the PDF reader it links.
TEST(ThumbnailsProgram, PdfPagesComeFromTheModuleBesideTheProgram) {
    test::TempDir root;
    const auto docs = root / "docs";
    std::filesystem::create_directories(docs);
    test::write_file(docs / "letter.pdf", test::one_page_pdf("/MediaBox [0 0 612 792]"));
    test::write_file(docs / "notes.txt", "hello");
    ProgramRun run(root, docs);
    bool seen = false;
    const CellKinds last = run.wait_for_thumbnails({"letter.pdf"}, seen);
    EXPECT_TRUE(seen) << test::read_file(run.o.stderr_file);
    EXPECT_TRUE(last.icons.contains("notes.txt"));
    const std::string maps = test::read_file("/proc/" + std::to_string(run.app->pid()) + "/maps");
    const std::string module =
        std::filesystem::weakly_canonical(tf::test::binary_dir().string() + "/tarnwickfiler_pdf.so").string();
    EXPECT_NE(maps.find(module), std::string::npos) << module;
    EXPECT_NE(maps.find("libpoppler"), std::string::npos);
    run.app->signal(SIGTERM);
    EXPECT_EQ(run.app->wait_for(30s), 0) << test::read_file(run.o.stderr_file);
}

}  // namespace
}  // namespace tf
