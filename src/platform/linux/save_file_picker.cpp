#include "platform/save_file_picker.h"

#include <mutex>

#include <fmt/format.h>

#include "platform/file_ops.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "util/lang.h"
#include "util/repaint.h"

namespace tf::platform {
namespace {

std::mutex g_mutex;
SaveFilePickerHook g_hook;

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
        if (!out.empty()) {
            pick.kind = SaveFilePick::Kind::Picked;
            pick.path = out;
        }
        return pick;
    }
    if (r->exit_code == 1 || r->exit_code == 5) return pick;  // cancelled, closed or timed out
    pick.kind = SaveFilePick::Kind::Failed;
    const std::string err = trim_line_ends(r->err);
    pick.error = err.empty() ? fmt::format("zenity: {} {}", tr("code de sortie", "exit code"), r->exit_code) : err;
    return pick;
}

}  // namespace

std::vector<std::string> save_file_dialog_argv(const SaveFileRequest& request) {
    std::vector<std::string> argv = {"zenity", "--file-selection", "--save", "--confirm-overwrite",
                                     "--title=" + request.title};
    std::filesystem::path start;
    if (!request.folder.empty()) start = request.folder / request.file_name;
    else if (!request.file_name.empty()) start = request.file_name;
    if (!start.empty()) argv.push_back("--filename=" + start.native());
    return argv;
}

void set_save_file_picker_for_tests(SaveFilePickerHook hook) {
    std::lock_guard lock(g_mutex);
    g_hook = std::move(hook);
}

Receiver<SaveFilePick> ask_save_file(const SaveFileRequest& request) {
    {
        std::lock_guard lock(g_mutex);
        if (g_hook) return g_hook(request);
    }
    auto [tx, rx] = make_channel<SaveFilePick>();
    const bool started = spawn_detached_thread(
        [request, tx]() {
            tx.send(run_zenity(request));
            request_repaint();
        },
        256 * 1024);
    if (!started) {
        SaveFilePick failed;
        failed.kind = SaveFilePick::Kind::Failed;
        failed.error = std::string(tr("impossible de lancer le dialogue", "cannot start the dialog"));
        tx.send(std::move(failed));
    }
    return std::move(rx);
}

}  // namespace tf::platform
