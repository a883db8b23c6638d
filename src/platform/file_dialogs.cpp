/*
 * Routes the folder picker and the save dialog to a test's hook when one is set. Otherwise the
 * save dialog runs on a detached helper thread, and its answer comes back through a channel whose
 * receiving end the caller gets at once.
 */
#include "platform/file_dialogs.h"

#include "platform/test_hook.h"
#include "platform/thread.h"
#include "util/lang.h"
#include "util/repaint.h"

namespace tf::platform {
namespace {

detail::TestHook<FolderPickerHook> g_folder_hook;
detail::TestHook<SaveFilePickerHook> g_save_hook;

}  // namespace

void set_folder_picker_for_tests(FolderPickerHook hook) { g_folder_hook.set(std::move(hook)); }

void set_save_file_picker_for_tests(SaveFilePickerHook hook) { g_save_hook.set(std::move(hook)); }

std::optional<FolderPick> detail::pick_folder_through_hook(const std::string& title,
                                                           const std::filesystem::path& start) {
    return g_folder_hook.call(title, start);
}

Receiver<SaveFilePick> detail::ask_save_file_on_helper(const SaveFileRequest& request,
                                                       SaveFilePick (*run)(const SaveFileRequest&)) {
    if (auto hooked = g_save_hook.call(request)) return std::move(*hooked);
    auto [tx, rx] = make_channel<SaveFilePick>();
    // The thread may outlive this call, so it holds its own copy of the request. The answer is
    // sent before the repaint is requested, so that the frame it brings can find it.
    const bool started = spawn_detached_thread(
        [request, tx, run]() {
            tx.send(run(request));
            request_repaint();
        },
        256 * 1024);
    // No thread will answer now, so this sender does.
    if (!started) {
        SaveFilePick failed;
        failed.kind = SaveFilePick::Kind::Failed;
        failed.error = std::string(tr("impossible de lancer le dialogue", "cannot start the dialog"));
        tx.send(std::move(failed));
    }
    return std::move(rx);
}

}  // namespace tf::platform
