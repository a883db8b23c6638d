#pragma once
// Starting the real program for smoke tests: its binary, on a given X display, with HOME
// and the XDG configuration and data folders in a test's own folder (root/home,
// root/config, root/data), software rendering, and its error output in root/stderr.txt.
#include <filesystem>
#include <string>

#include "process.h"
#include "support/test_paths.h"

namespace tf::test {

inline ChildOptions program_options(const std::filesystem::path& root, const std::string& display) {
    ChildOptions o;
    o.argv = {tf::test::binary_dir().string() + "/tarnwickfiler"};
    o.env = {{"DISPLAY", display},
             {"WAYLAND_DISPLAY", std::nullopt},
             {"HOME", (root / "home").string()},
             {"XDG_CONFIG_HOME", (root / "config").string()},
             {"XDG_DATA_HOME", (root / "data").string()},
             {"LIBGL_ALWAYS_SOFTWARE", "1"}};
    o.stderr_file = (root / "stderr.txt").string();
    return o;
}

}  // namespace tf::test
