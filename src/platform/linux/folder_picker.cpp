/*
 * Asks for a folder by running zenity as a child process and turns its exit code and output into a
 * FolderPick. A hook is asked first, and its answer skips the process. A pick returned with its
 * kind untouched means that nothing was chosen.
 */
#include "platform/folder_picker.h"

#include <fmt/format.h>

#include "platform/file_dialogs.h"
#include "platform/process.h"
#include "util/lang.h"

namespace tf::platform {
FolderPick pick_folder(const std::string& title, const std::filesystem::path& start) {
    if (auto hooked = detail::pick_folder_through_hook(title, start)) return std::move(*hooked);
    // Title and option share one argument, so a title that starts with '-' is not read as an
    // option.
    std::vector<std::string> argv = {"zenity", "--file-selection", "--directory", "--title=" + title};
    // A trailing '/' makes zenity open inside the folder rather than select it.
    if (!start.empty() && !start.native().starts_with("\\")) {
        std::string s = start.native();
        if (!s.ends_with('/')) s += '/';
        argv.push_back("--filename=" + s);
    }
    auto r = run_process(argv);
    FolderPick pick;
    if (!r) {
        pick.kind = FolderPick::Kind::Failed;
        pick.error = fmt::format("zenity: {}", r.error().text);
        return pick;
    }
    if (r->exit_code == 0) {
        // zenity ends the printed path with a newline, which is not part of the folder's name.
        std::string out = r->out;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        if (!out.empty()) {
            pick.kind = FolderPick::Kind::Picked;
            pick.folder = out;
            return pick;
        }
        return pick;  // nothing chosen
    }
    if (r->exit_code == 1 || r->exit_code == 5) return pick;  // cancelled, closed or timed out
    pick.kind = FolderPick::Kind::Failed;
    std::string err = r->err;
    while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) err.pop_back();
    // zenity's own error text wins; the exit code is reported only when that text is empty.
    pick.error = err.empty() ? fmt::format("zenity: {} {}", tr("code de sortie", "exit code"), r->exit_code) : err;
    return pick;
}

}  // namespace tf::platform
