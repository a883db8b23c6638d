/*
 * Runs file operations as calls on the link: the request is made inside the link's run(), and
 * outside listing a failure passes through the call's judge, so that it reads as a time-out once
 * the watchdog fired. Transfers add hooks that renew the reply limit, ask the job whether to stop,
 * and park the call during a pause. Removing a tree is the exception, made of many separate calls.
 */
#include "remote/sftp_backend.h"

#include <functional>

#include "remote/remote_tree.h"
#include "remote/sftp_listing.h"
#include "remote/sftp_ops.h"
#include "remote/sftp_transfer.h"
#include "remote/transfer_control.h"

namespace tf {
namespace {

using SessionTransfer = std::function<TransferOutcome(sftp_session, const SftpTransferHooks&)>;

// A transfer under the call: the reply limit starts again with every reply. When the job
// is paused in the stop check the transfer first comes to rest, then the call is parked:
// no limit runs and the link's keeper answers the server until the job resumes or
// cancels. A failure after the limit fired reads as the time-out.
TransferOutcome run_transfer(SftpCall& call, const SharedJobControl& control, const SessionTransfer& transfer) {
    SftpTransferHooks hooks;
    hooks.stop = [&](const TransferRest& rest) {
        const bool stop = transfer_cancel_requested(control, [&] {
            if (rest) rest();
            call.park();
        });
        // Runs after every check, parked or not: without a pause it has nothing to wait for and
        // just renews the limit; after one it keeps the transfer off the session until the keeper
        // has finished reading.
        call.unpark();
        return stop;
    };
    hooks.replied = [&] { call.renew(); };
    TransferOutcome out = transfer(call.sftp(), hooks);
    // Only a failed outcome has its text replaced; the others pass unchanged.
    if (out.kind == TransferOutcome::Kind::Failed)
        out.error = call.judge(Error{std::move(out.error), std::nullopt}).text;
    return out;
}

}  // namespace

Result<std::vector<RemoteEntry>> SftpBackend::list_dir(const std::string& path) {
    // The listing gets the call itself, not just its session, together with the limits given at
    // construction.
    return link_->run([&](SftpCall& call) { return sftp_list_folder(call, path, listing_); });
}

Result<void> SftpBackend::create_dir(const std::string& path) {
    return link_->run([&](SftpCall& call) { return call.judge(sftp_create_dir(call.sftp(), path)); });
}

Result<void> SftpBackend::remove_file(const std::string& path) {
    return link_->run([&](SftpCall& call) { return call.judge(sftp_remove_file(call.sftp(), path)); });
}

Result<void> SftpBackend::remove_dir(const std::string& path) {
    return link_->run([&](SftpCall& call) { return call.judge(sftp_remove_dir(call.sftp(), path)); });
}

Result<void> SftpBackend::rename(const std::string& from, const std::string& to) {
    return link_->run([&](SftpCall& call) { return call.judge(sftp_rename_entry(call.sftp(), from, to)); });
}

TransferOutcome SftpBackend::download_into(const std::string& remote_path, const DownloadSink& sink,
                                           const std::shared_ptr<ProgressCounter>& progress,
                                           const SharedJobControl& control) {
    return link_->run([&](SftpCall& call) {
        return run_transfer(call, control, [&](sftp_session sftp, const SftpTransferHooks& hooks) {
            return sftp_download_file(sftp, remote_path, sink, progress.get(), hooks);
        });
    });
}

TransferOutcome SftpBackend::upload(const std::filesystem::path& local_path, const std::string& remote_path,
                                    const std::shared_ptr<ProgressCounter>& progress, const SharedJobControl& control) {
    return link_->run([&](SftpCall& call) {
        return run_transfer(call, control, [&](sftp_session sftp, const SftpTransferHooks& hooks) {
            return sftp_upload_file(sftp, local_path, remote_path, progress.get(), hooks);
        });
    });
}

// Wraps the caller's run so that outcomes reported file by file are judged too; run_transfer sees
// only the outcome of the whole run.
TransferOutcome SftpBackend::upload_run(UploadRun& run, const SharedJobControl& control) {
    // Each file's failure reads as the time-out once the limit fired.
    struct Judged final : UploadRun {
        UploadRun& run;
        SftpCall& call;
        Judged(UploadRun& r, SftpCall& c) : run(r), call(c) {}
        std::optional<UploadRunFile> next() override { return run.next(); }
        void finished(const TransferOutcome& outcome) override {
            if (outcome.kind != TransferOutcome::Kind::Failed) return run.finished(outcome);
            run.finished(TransferOutcome{outcome.kind, call.judge(Error{outcome.error, std::nullopt}).text});
        }
    };
    return link_->run([&](SftpCall& call) {
        // Made inside the call because it keeps a reference to it, and the call ends when run()
        // returns.
        Judged judged(run, call);
        return run_transfer(call, control, [&](sftp_session sftp, const SftpTransferHooks& hooks) {
            return sftp_upload_files(sftp, judged, hooks);
        });
    });
}

Result<void> SftpBackend::remove_tree(const std::string& path, bool is_dir) {
    // Not wrapped in link_->run(): each listing and removal of the walk takes the link's lock
    // itself, and that lock is not recursive, so an outer call would deadlock. Each step thus has
    // its own reply limit, and other calls may come in between two steps.
    return remote_remove_tree(*this, path, is_dir);
}

}  // namespace tf
