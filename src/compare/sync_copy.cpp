#include "compare/sync_copy.h"

#include <exception>

#include "platform/dest_tree.h"
#include "platform/file_extras.h"
#include "platform/file_ops.h"
#include "util/lang.h"
#include "util/path_utf8.h"

namespace tf {
namespace {

Error plain(std::string_view text) { return Error{std::string(text), std::nullopt}; }

// Opens the source file of `item` from its compared folder down: that folder as given,
// every folder below it inside the one above without following a link, the file itself
// without following one; each folder checked to be the one the compare saw.
Result<platform::ReadFile> open_source_below(const SyncCopyItem& item) {
    namespace pf = platform;
    const auto names = item.source_root.empty() ? std::nullopt : pf::names_below(item.source_root, item.source);
    if (!names) return pf::ReadFile::open(item.source, /*follow_link=*/false);
    const auto seen = [&](std::size_t depth) -> std::optional<pf::FileId> {
        return depth < item.folder_ids.size() ? item.folder_ids[depth] : std::nullopt;
    };
    const auto refused = [](const Error& e) {
        return std::unexpected(pf::is_folder_changed(e) ? sync_folder_replaced_error() : e);
    };
    auto dir = pf::DirHandle::open(item.source_root);
    if (!dir) return std::unexpected(dir.error());
    if (const auto root_id = seen(0)) {
        auto info = dir->info();
        if (!info) return std::unexpected(info.error());
        if (!(info->id == *root_id)) return std::unexpected(sync_folder_replaced_error());
    }
    for (std::size_t i = 0; i + 1 < names->size(); ++i) {
        dir = dir->open_folder((*names)[i], seen(i + 1));
        if (!dir) return refused(dir.error());
    }
    return dir->open_read(names->back(), /*follow_link=*/false);
}

// The folder of the destination of `item`, its missing folders made: from its compared
// folder down, each folder below it made and opened inside the one above without following
// a link, so that a link (or anything but a folder) in the destination tree is never
// written through.
Result<platform::DirHandle> open_destination_folder(const SyncCopyItem& item) {
    namespace pf = platform;
    const auto& destination = item.destination;
    const auto names =
        item.destination_root.empty() ? std::nullopt : pf::names_below(item.destination_root, destination);
    if (!names) {
        (void)pf::make_dirs(destination.parent_path());  // a failure shows in the open below
        return pf::DirHandle::open(destination.parent_path());
    }
    auto dir = pf::DirHandle::open(item.destination_root);
    for (std::size_t i = 0; dir && i + 1 < names->size(); ++i) {
        (void)dir->make_dir((*names)[i]);  // one already there is opened; a failure shows in the open
        dir = dir->open_folder((*names)[i]);
        if (!dir && pf::is_folder_changed(dir.error()))
            return std::unexpected(
                plain(tr("Un dossier de la destination est un lien ou un autre element : il n'est pas suivi, "
                         "rien n'est ecrit.",
                         "A folder at the destination is a link or another item: it is not followed, nothing was "
                         "written.")));
    }
    return dir;
}

// Copies the open source file to the destination of `item`.
Result<void> copy_opened_source(platform::ReadFile source, const SyncCopyItem& item) {
    namespace pf = platform;
    const auto& destination = item.destination;
    pf::ReadFile* const in = &source;
    auto before = in->info();
    if (!before) return std::unexpected(before.error());
    if (before->type != pf::FileType::Regular)
        return std::unexpected(
            plain(tr("N'est pas un fichier ordinaire : non copie.", "Not a regular file: not copied.")));
    auto dir = open_destination_folder(item);
    if (!dir) return std::unexpected(dir.error());
    const std::string name = path_utf8(destination.filename());
    bool replace = false;
    if (auto existing = dir->lstat(name)) {
        if (existing->type != pf::FileType::Regular)
            return std::unexpected(plain(tr("La destination n'est pas un fichier ordinaire : rien n'est ecrit.",
                                            "The destination is not a regular file: nothing was written.")));
        replace = true;
    } else if (!pf::is_not_found(existing.error())) {
        return std::unexpected(existing.error());
    }
    std::filesystem::path tmp = pf::temp_path_beside(destination);
    auto out = dir->create_new(path_utf8(tmp.filename()), before->mode & 0777);
    for (int tries = 0; !out && pf::is_already_exists(out.error()) && tries < 100; ++tries) {
        tmp = pf::temp_path_beside(destination);
        out = dir->create_new(path_utf8(tmp.filename()), before->mode & 0777);
    }
    if (!out) return std::unexpected(out.error());
    const std::string tmp_name = path_utf8(tmp.filename());
    auto drop = [&](Error e) -> Result<void> {
        (void)out->close();                // dropped, its error is the one returned
        (void)dir->remove_file(tmp_name);  // a leftover under a temporary name only
        return std::unexpected(std::move(e));
    };
    auto n = pf::copy_data(*in, *out, before->size);
    if (!n) return drop(n.error());
    (void)out->set_times(before->atime_ns, before->mtime_ns);  // times are carried over when they can be
    if (auto extras = pf::copy_file_extras(*in, *out); !extras) return drop(extras.error());
    if (auto s = out->datasync(); !s) return drop(s.error());
    if (auto c = out->close(); !c) return drop(c.error());
    auto after = in->info();
    if (!after) return drop(after.error());
    if (after->size != before->size || after->mtime_ns != before->mtime_ns || *n != before->size)
        return drop(plain(tr("La source a change pendant la copie ; elle est conservee et la copie abandonnee.",
                             "The source changed during the copy; it was kept and the copy dropped.")));
    auto mv = replace ? dir->rename_replace(tmp_name, name) : dir->rename_noreplace(tmp_name, name);
    if (!mv) {
        (void)dir->remove_file(tmp_name);  // a leftover under a temporary name only
        return std::unexpected(mv.error());
    }
    return {};
}

}  // namespace

Error sync_folder_replaced_error() {
    return plain(
        tr("Un dossier compare a ete remplace (par un lien ou un autre dossier) depuis la comparaison : "
           "rien n'est copie.",
           "A compared folder was replaced (by a link or another folder) since the comparison: nothing was "
           "copied."));
}

Result<void> sync_copy_file(const std::filesystem::path& source, const std::filesystem::path& destination) {
    return sync_copy_file(SyncCopyItem{source, destination, {}});
}

Result<void> sync_copy_file(const SyncCopyItem& item) {
    auto in = open_source_below(item);
    if (!in) return std::unexpected(in.error());
    return copy_opened_source(std::move(*in), item);
}

void copy_batch_thread(Sender<SyncCopyMessage> sender, std::vector<SyncCopyItem> items, zembops::CancelFlag cancel) {
    std::uint64_t copied = 0;
    for (const auto& item : items) {
        if (cancel && cancel->load()) break;
        Result<void> r;
        try {
            r = sync_copy_file(item);
        } catch (const std::exception& e) {
            r = std::unexpected(plain(e.what()));
        }
        if (r) sender.send(sync_msg::Progress{++copied, items.size()});
        else sender.send(sync_msg::ItemError{item.source, r.error().text});
    }
    sender.send(sync_msg::Done{});
}

SyncCopyRun start_sync_copy(std::vector<SyncCopyItem> items) {
    auto [tx, rx] = make_channel<SyncCopyMessage>();
    SyncCopyRun run{std::move(rx), zembops::make_cancel_flag()};
    const auto copy = items;
    if (!platform::spawn_detached_thread(
            [tx, items = std::move(items), cancel = run.cancel]() mutable {
                copy_batch_thread(tx, std::move(items), cancel);
            },
            std::size_t{1} << 20)) {
        for (const auto& item : copy)
            tx.send(sync_msg::ItemError{
                item.source, std::string(tr("Impossible de demarrer la copie.", "Could not start the copy."))});
        tx.send(sync_msg::Done{});
    }
    return run;
}

}  // namespace tf
