/*
 * Writes local files that take their final name only once their bytes are complete, and sends a
 * run of uploads one by one. Both download overloads and write_local_file open a pending file,
 * fill it and finish in put_in_place; an earlier error drops it uncommitted. The backend's
 * download_into and upload move the bytes, while upload_run takes files from the run and hands
 * their outcomes back.
 */
#include "remote/remote_fs.h"

#include <span>

#include "platform/dest_tree.h"
#include "platform/file_ops.h"
#include "remote/transfer_control.h"
#include "util/path_utf8.h"

namespace tf {
namespace {

// A new local file: unnamed in its folder until put in place (see RemoteFs::download).
struct NewLocalFile {
    std::filesystem::path folder;
    platform::DestTree tree;
    platform::PendingFile file;
};

Result<NewLocalFile> new_local_file(const std::filesystem::path& path) {
    NewLocalFile out;
    // A bare name such as "a.txt" has an empty parent path, so the current folder stands in for
    // it.
    out.folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const std::string name = path_utf8(path.filename());
    out.tree = platform::DestTree(out.folder);
    auto file = out.tree.create_file(std::span(&name, 1));
    if (!file) return std::unexpected(file.error());
    out.file = std::move(*file);
    return out;
}

// Synced, then under its name, and the name synced in its folder.
Result<void> put_in_place(NewLocalFile& f) {
    // The bytes are synced before the name is given: in the other order a power cut could leave
    // the name on an incomplete file.
    if (auto synced = f.file.sync(); !synced) return synced;
    if (auto put = f.file.commit(); !put) return put;
    (void)platform::sync_folder(f.folder);  // the file is in place; the flush only hastens it
    return {};
}

}  // namespace

namespace {

// The remote file's bytes into `file`, put in place once complete; `folder` is where it goes.
TransferOutcome download_to(RemoteFs& fs, const std::string& remote_path, NewLocalFile& local,
                            const std::shared_ptr<ProgressCounter>& progress, const SharedJobControl& control) {
    TransferOutcome out = fs.download_into(
        remote_path, [&](const char* data, std::size_t size) { return local.file.write_all(data, size); }, progress,
        control);
    // Dropped uncommitted, the file goes with everything written into it.
    if (out.kind != TransferOutcome::Kind::Completed) return out;
    if (auto put = put_in_place(local); !put) return TransferOutcome{TransferOutcome::Kind::Failed, put.error().text};
    return out;
}

}  // namespace

TransferOutcome RemoteFs::download(const std::string& remote_path, const std::filesystem::path& local_path,
                                   const std::shared_ptr<ProgressCounter>& progress, const SharedJobControl& control) {
    auto local = new_local_file(local_path);
    if (!local) return TransferOutcome{TransferOutcome::Kind::Failed, local.error().text};
    return download_to(*this, remote_path, *local, progress, control);
}

TransferOutcome RemoteFs::download(const std::string& remote_path, platform::DestTree& tree,
                                   std::span<const std::string> parts, const std::shared_ptr<ProgressCounter>& progress,
                                   const SharedJobControl& control) {
    // The tree member stays default here: the file is created through the caller's tree, and
    // folder serves only the flush in put_in_place.
    NewLocalFile local;
    std::filesystem::path folder = tree.root();
    // Joins all but the last name: {"a", "b", "c.txt"} gives root/a/b. The test adds to i because
    // size() - 1 would wrap round on empty parts.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) folder /= path_from_utf8(parts[i]);
    local.folder = std::move(folder);
    auto file = tree.create_file(parts);
    if (!file) return TransferOutcome{TransferOutcome::Kind::Failed, file.error().text};
    local.file = std::move(*file);
    return download_to(*this, remote_path, local, progress, control);
}

Result<void> write_local_file(const std::filesystem::path& path, std::string_view bytes) {
    auto local = new_local_file(path);
    if (!local) return std::unexpected(local.error());
    if (auto w = local->file.write_all(bytes.data(), bytes.size()); !w) return w;
    return put_in_place(*local);
}

TransferOutcome RemoteFs::upload_run(UploadRun& run, const SharedJobControl& control) {
    for (;;) {
        // Asked before next(), so a stop seen here leaves no file handed out without an outcome.
        if (transfer_cancel_requested(control)) return TransferOutcome{TransferOutcome::Kind::Cancelled, {}};
        std::optional<UploadRunFile> file = run.next();
        if (!file) return {};
        // Starts as Failed with the refusal; only an empty refusal lets upload run and replace it.
        TransferOutcome out{TransferOutcome::Kind::Failed, std::move(file->refusal)};
        if (out.error.empty()) out = upload(file->local_path, file->remote_path, file->progress, control);
        if (out.kind == TransferOutcome::Kind::Cancelled) return out;
        // Failed outcomes come here too, so one bad file does not end the run.
        run.finished(out);
    }
}

}  // namespace tf
