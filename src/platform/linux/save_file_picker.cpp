/*
 * Shows a save dialog by running zenity as a child process and turns its exit code and output into
 * a SaveFilePick. ask_save_file hands the request and run_zenity to a helper; run_zenity builds
 * the command line with save_file_dialog_argv, then sorts the result into picked, failed or
 * neither. A pick left as constructed stands for no choice made.
 */
#include "platform/save_file_picker.h"

#include <fmt/format.h>

#include "platform/file_dialogs.h"
#include "platform/process.h"
#include "util/lang.h"

namespace tf::platform {
namespace {

std::string trim_line_ends(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

SaveFilePick run_zenity(const SaveFileRequest& request) {
    SaveFilePick pick;
    auto r = run_process(save_file_dialog_argv(request));
    if (!r) {
        pick.kind = SaveFilePick::Kind::Failed;
        pick.error = fmt::format("zenity: {}", r.error().text);
        return pick;
    }
    if (r->exit_code == 0) {
        const std::string out = trim_line_ends(r->out);
        // Exit code 0 with nothing but line ends on stdout leaves the pick as constructed, without
        // a path.
        if (!out.empty()) {
            pick.kind = SaveFilePick::Kind::Picked;
            pick.path = out;
        }
        return pick;
    }
    if (r->exit_code == 1 || r->exit_code == 5) return pick;  // cancelled, closed or timed out
    pick.kind = SaveFilePick::Kind::Failed;
    const std::string err = trim_line_ends(r->err);
    // Zenity's own message is preferred; the exit code is named only when stderr is blank.
    pick.error = err.empty() ? fmt::format("zenity: {} {}", tr("code de sortie", "exit code"), r->exit_code) : err;
    return pick;
}

}  // namespace

std::vector<std::string> save_file_dialog_argv(const SaveFileRequest& request) {
    std::vector<std::string> argv = {"zenity", "--file-selection", "--save", "--confirm-overwrite",
                                     "--title=" + request.title};
    std::filesystem::path start;
    // Folder /tmp with name a.txt starts at /tmp/a.txt; with an empty name the join leaves /tmp/,
    // whose trailing slash names the folder itself.
    if (!request.folder.empty()) start = request.folder / request.file_name;
    else if (!request.file_name.empty()) start = request.file_name;
    if (!start.empty()) argv.push_back("--filename=" + start.native());
    return argv;
}

Receiver<SaveFilePick> ask_save_file(const SaveFileRequest& request) {
    return detail::ask_save_file_on_helper(request, run_zenity);
}

}  // namespace tf::platform
