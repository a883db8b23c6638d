/*
 * Works through a list of paths in order, trying the trash for each one unless permanent deletion
 * was asked for or chosen along the way. A refused path blocks the worker on the control channel
 * until an answer arrives, and an "all" answer sets a flag that later turns of the loop read.
 * Progress, questions and the closing message go out through the reporter, while the trash records
 * gather in one list that is sent at the end.
 */
#include "zembops/delete_job.h"

#include <optional>

#include "platform/remove_tree.h"
#include "zembops/job_start.h"

namespace zembops {
namespace {

// The answer to an open trash question; nullopt when the job must stop (a cancel, or
// the GUI gone). Every other control is ignored while waiting.
std::optional<TrashChoice> wait_for_trash_answer(tf::Receiver<JobControl>& control) {
    for (;;) {
        JobControl c;
        if (control.recv(c) == tf::RecvStatus::Closed) return std::nullopt;
        if (auto* answer = std::get_if<ctl::TrashAnswer>(&c)) return answer->choice;
        if (std::holds_alternative<ctl::Cancel>(c)) return std::nullopt;
    }
}

}  // namespace

tf::Result<void> delete_path_permanently(const Path& path) { return tf::platform::remove_tree_no_follow(path); }

void delete_job(const std::vector<Path>& paths, bool permanent, JobReporter& reporter,
                tf::Receiver<JobControl>& control, const DeleteHooks& hooks) {
    const std::uint64_t total = paths.size();
    std::uint64_t files_done = 0;
    std::uint64_t error_count = 0;
    bool all_permanent = false;
    bool skip_all = false;
    std::vector<TrashedItem> trashed;
    // One mover for the whole job: the trash folders and each item's folder are opened once.
    std::optional<tf::platform::TrashMover> mover;

    // A skipped path enters neither count: of 5 paths with 3 trashed, 1 skipped and 1 failing its
    // permanent removal, the job finishes with 3 done and 1 error.
    auto delete_for_good = [&](const Path& path) {
        if (auto done = delete_path_permanently(path); done) {
            ++files_done;
            reporter.progress(path, files_done, total, 0, 0);
        } else {
            ++error_count;
            reporter.item_error(path, done.error().text);
        }
    };

    reporter.started(total, 0);
    for (const auto& path : paths) {
        // Control is polled only between paths, so a removal already under way runs to its end
        // before a cancel takes effect.
        if (poll_job_control(control)) {
            reporter.cancelled();
            return;
        }
        if (permanent || all_permanent) {
            delete_for_good(path);
            continue;
        }
        // Built at the first path that needs it, so a wholly permanent job, or one with the hook
        // set, never creates a mover.
        if (!hooks.move_to_trash && !mover) mover.emplace();
        auto moved = hooks.move_to_trash ? hooks.move_to_trash(path) : mover->move(path);
        if (moved) {
            trashed.push_back(std::move(*moved));
            ++files_done;
            reporter.progress(path, files_done, total, 0, 0);
            continue;
        }
        if (skip_all) continue;
        reporter.send(msg::TrashFailed{path, moved.error().text});
        const auto choice = wait_for_trash_answer(control);
        // The empty test must come first, since dereferencing an empty optional is undefined.
        if (!choice || *choice == TrashChoice::CancelAll) {
            reporter.cancelled();
            return;
        }
        switch (*choice) {
            case TrashChoice::DeletePermanentlyAll:
                all_permanent = true;
                delete_for_good(path);
                break;
            case TrashChoice::DeletePermanently: delete_for_good(path); break;
            case TrashChoice::SkipAll: skip_all = true; break;
            case TrashChoice::Skip:
            case TrashChoice::CancelAll: break;
        }
    }
    // Where the trash tells what became of the items only as a whole, one look for all.
    if (mover) mover->complete(trashed);
    if (!trashed.empty()) reporter.send(msg::TrashedItems{std::move(trashed)});
    reporter.finished(files_done, error_count);
}

JobHandle start_delete_job(std::vector<Path> paths, bool permanent, DeleteHooks hooks) {
    return launch_job(job_handle_title(JobKind::Delete, permanent),
                      [paths = std::move(paths), permanent, hooks = std::move(hooks)](
                          JobReporter& reporter, tf::Receiver<JobControl>& control) {
                          delete_job(paths, permanent, reporter, control, hooks);
                      });
}

}  // namespace zembops
