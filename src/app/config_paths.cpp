#include "app/config_paths.h"

#include <string>
#include <system_error>

#include "platform/file_ops.h"
#include "platform/known_folders.h"
#include "util/path_utf8.h"
#include "util/utf8.h"

namespace tf {
namespace {

// Creates the configuration folder when project folders exist and returns
// <config_dir>/<name>; without them, the relative `fallback`.
std::filesystem::path file_in_config_dir(const char* name, const char* fallback) {
    auto dirs = project_dirs();
    if (!dirs) return std::filesystem::path(fallback);
    // A folder that cannot be made shows when the file in it is written.
    (void)platform::make_dirs(dirs->config_dir);
    return dirs->config_dir / name;
}

}  // namespace

std::optional<ProjectDirs> project_dirs() {
    auto folder = platform::project_config_folder();
    if (!folder) return std::nullopt;
    return ProjectDirs{*folder};
}

std::filesystem::path config_file_path() { return file_in_config_dir("config.json", "tarnwickfiler_config.json"); }

std::filesystem::path default_pane_path() {
    if (auto home = platform::profile_folder()) return *home;
    return std::filesystem::path(".");
}

std::string default_pane_path_text() {
    std::string text = path_utf8(default_pane_path());
    if (!is_valid_utf8(text)) return ".";
    return text;
}

}  // namespace tf
