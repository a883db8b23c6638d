#include "zembops/copy_move.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "platform/file_extras.h"
#include "platform/file_ops.h"
#include "platform/path_resolve.h"
#include "util/lang.h"
#include "util/lossy_utf8.h"
#include "util/path_compare.h"
#include "util/path_utf8.h"
#include "zembops/checksum/pair_hash.h"
#include "zembops/path_text.h"
#include "zembops/transfer_plan.h"

namespace zembops {

using tf::tr;

namespace fsx = tf::platform;

namespace {

std::string s(std::string_view v) { return std::string(v); }

std::string text_folder_in_the_way() {
    return s(tr("Un dossier du meme nom existe a la destination : il n'est pas remplace par un fichier.",
                "A folder of that name exists at the destination: it is not replaced by a file."));
}
std::string text_link_in_the_way() {
    return s(tr("Un lien symbolique occupe la place du dossier a la destination : il n'est pas suivi.",
                "A symbolic link stands where the folder goes at the destination: it is not followed."));
}
std::string text_not_a_folder_in_the_way() {
    return s(tr("Un element qui n'est pas un dossier occupe la place du dossier a la destination.",
                "An item that is not a folder stands where the folder goes at the destination."));
}
std::string text_parent_failed() {
    return s(tr("Son dossier de destination n'a pas pu etre cree.", "Its destination folder could not be created."));
}
std::string text_special() {
    return s(tr("Peripherique, tube nomme ou socket : non copie.", "Device, FIFO or socket: not copied."));
}
std::string text_special_move() {
    return s(tr("Peripherique, tube nomme ou socket : ne peut pas changer de systeme de fichiers.",
                "Device, FIFO or socket: cannot be moved to another file system."));
}
std::string text_not_regular() {
    return s(tr("N'est pas un fichier ordinaire : non copie.", "Not a regular file: not copied."));
}
std::string text_source_changed() {
    return s(tr("La source a change pendant la copie ; elle est conservee et la copie abandonnee.",
                "The source changed during the copy; it was kept and the copy dropped."));
}
std::string text_size_mismatch() {
    return s(tr("La taille de la copie ne correspond pas a celle de la source.",
                "The size of the copy does not match the source's."));
}
std::string text_source_not_removed(const tf::Error& e) {
    return fmt::format(
        "{}{}",
        tr("Copie faite, mais la source n'a pas pu etre supprimee : ", "Copied, but the source could not be removed: "),
        e.text);
}

tf::Error plain_error(std::string text) { return tf::Error{std::move(text), std::nullopt}; }

// "/a/b/" -> "/a/b"; "x/.." and "x/." are resolved so that the name is a real one.
Path normalized_source(const Path& src) {
    Path p = src;
    if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    if (p.filename() == "." || p.filename() == "..") {
        p = fsx::weakly_resolved_path(p);
    }
    return p;
}

struct Worker {
    const TransferRequest& req;
    JobReporter& r;
    tf::Receiver<JobControl>& control;
    const TransferHooks& hooks;

    bool replace_all = false;
    bool skip_all = false;
    std::uint64_t files_done = 0;
    std::uint64_t bytes_done = 0;
    std::uint64_t files_total = 0;
    std::uint64_t bytes_total = 0;
    std::set<Path> created_dirs;      // destination folders this job made
    std::set<Path> blocked_dirs;      // destination folders that could not be had
    std::set<Path> keep_sources;      // source folders that must survive the cleanup
    std::set<Path> no_cleanup_roots;  // refused top-level folders
    std::vector<MovedPair> moved;
    std::vector<std::pair<Path, Path>> verify_list;
    bool use_unnamed = fsx::unnamed_files_linkable();  // decided once per job
    TransferPlan plan;
    std::vector<std::uint8_t> folder_blocked;  // by plan folder: its destination could not be had
    std::string name;                          // the name of the item at work

    enum class Answer { Go, Skip, Stop };

    // The source folders, opened the way the plan reached them, and the destination
    // folders, opened from the destination's top down, each checked to be the folder the
    // job made or met there.
    PlanFolders src{plan, PlanFolders::Side::Source};
    PlanFolders dst{plan, PlanFolders::Side::Destination};
    using DirPtr = std::shared_ptr<const fsx::DirHandle>;

    // A source item: its open folder and its name there.
    struct SourceAt {
        std::shared_ptr<const fsx::DirHandle> dir;
        std::string name;
    };
    // The source of `it` in its open folder; none when that folder could not be had or is
    // no longer the one planned (reported once for the folder, whose content stays).
    std::optional<SourceAt> source_of(const PlanItem& it) {
        auto dir = src.get(it.folder);
        if (!dir) {
            report_source_failure();
            return std::nullopt;
        }
        return SourceAt{std::move(dir), std::string(plan.source_name(it))};
    }
    // After src.get() gave none: the folder that could not be had, unless told already.
    void report_source_failure() {
        if (auto failed = src.take_failure()) {
            const Path& where = plan.folders[failed->pair].source;
            keep_sources.insert(where);
            error(where, failed->error.text);
        }
    }

    // The open destination folder of `pair`; none when it could not be had or is no longer
    // the folder the job made or met there. That is told once for the folder, whose content
    // is left out; a folder of top-level items is told for each item `it` that goes there.
    DirPtr dest_folder(std::uint32_t pair, const PlanItem& it) {
        auto dir = dst.get(pair);
        if (dir) return dir;
        if (auto failed = dst.take_failure()) {
            const PlanFolder& f = plan.folders[failed->pair];
            if (f.parent == kNoPlanFolder) {
                error(plan.source(it), failed->error.text);
            } else {
                keep_sources.insert(f.source);
                error(f.destination, failed->error.text);
            }
        }
        return nullptr;
    }

    bool under_blocked(const Path& dst) const {
        if (blocked_dirs.empty()) return false;
        for (Path p = dst.parent_path();; p = p.parent_path()) {
            if (blocked_dirs.contains(p)) return true;
            if (!p.has_relative_path()) return false;
        }
    }

    void error(const Path& p, std::string text) {
        send_held_progress();
        r.item_error(p, std::move(text));
    }

    // The files copied the quick way tell their progress at a pace: the last one done is
    // held (its plan item, so that no path is built for the others) until the pace lets a
    // message go, or until any other message goes first.
    static constexpr auto kProgressInterval = std::chrono::milliseconds(5);
    ProgressPace pace{kProgressInterval};
    const PlanItem* held_progress = nullptr;
    const std::function<void()> before_pause = [this] { send_held_progress(); };

    void send_held_progress() {
        if (held_progress == nullptr) return;
        const PlanItem& it = *std::exchange(held_progress, nullptr);
        r.progress(plan.source(it), files_done, files_total, bytes_done, bytes_total);
    }

    void record_moved(const TransferItem& item, const Path& dest) {
        if (!req.is_move) return;
        if (item.top_level || !created_dirs.contains(dest.parent_path())) moved.push_back(MovedPair{item.source, dest});
    }

    // The conflict question; `dest` may change by a Rename answer, `replace` tells how the
    // final rename goes.
    Answer settle_destination(const TransferItem& item, const fsx::DirHandle& dd, Path& dest, bool& replace) {
        const std::optional<fsx::FileId>& sid = item.source_id;
        replace = false;
        for (;;) {
            auto d = dd.lstat(tf::path_utf8(dest.filename()));
            if (!d) return Answer::Go;  // free (an unreadable destination shows at the copy)
            if (sid && d->id == *sid) {
                error(item.source, text_same_item());
                return Answer::Skip;
            }
            if (d->type == fsx::FileType::Directory) {
                error(item.source, text_folder_in_the_way());
                return Answer::Skip;
            }
            if (skip_all) return Answer::Skip;
            if (replace_all) {
                replace = true;
                return Answer::Go;
            }
            flush_pending();  // what moved before the question is complete
            send_held_progress();
            r.send(msg::Conflict{dest});
            for (;;) {
                JobControl c;
                if (control.recv(c) == tf::RecvStatus::Closed) return Answer::Stop;
                if (std::holds_alternative<ctl::Replace>(c)) {
                    replace = true;
                    return Answer::Go;
                }
                if (std::holds_alternative<ctl::ReplaceAll>(c)) {
                    replace_all = true;
                    replace = true;
                    return Answer::Go;
                }
                if (std::holds_alternative<ctl::Skip>(c)) return Answer::Skip;
                if (std::holds_alternative<ctl::SkipAll>(c)) {
                    skip_all = true;
                    return Answer::Skip;
                }
                if (std::holds_alternative<ctl::CancelAll>(c) || std::holds_alternative<ctl::Cancel>(c))
                    return Answer::Stop;
                if (auto* rn = std::get_if<ctl::Rename>(&c)) {
                    if (!is_valid_new_name(rn->new_name)) {
                        r.send(msg::Conflict{dest});  // refused: the question is asked again
                        continue;
                    }
                    dest = dest.parent_path() / tf::path_from_utf8(rn->new_name);
                    break;  // test the new destination; an existing one is a new conflict
                }
                // TrashAnswer, Pause, Resume: keep waiting
            }
        }
    }

    // Copies the regular file `src` to `dest`. The copy is written as an unnamed file in
    // the destination folder and linked under its name only once complete (never over an
    // item: EEXIST); a replacing copy is linked under a hidden name and renamed over the
    // target. Where the folder cannot hold unnamed files, the copy goes to a hidden
    // temporary name, renamed into place at the end. The source is compared (size,
    // modification and change times) before and after: a change drops the copy. `sync`
    // puts the data on the disk before the name appears. Any failure removes what was
    // created.
    // A file named in an open folder (at `folder`); `whole` is its path when the caller
    // holds it.
    struct FileAt {
        const fsx::DirHandle& dir;
        const Path& folder;
        const std::string& name;
        const Path* whole = nullptr;
        Path path() const { return whole != nullptr ? *whole : path_in(folder, name); }
    };

    tf::Result<void> copy_file_into(const SourceAt& src, bool follow, const fsx::DirHandle& dd, const Path& dest,
                                    bool replace, bool sync) {
        const Path folder = dest.parent_path();
        const std::string dest_name = tf::path_utf8(dest.filename());
        return copy_file_into(*src.dir, src.name, follow, FileAt{dd, folder, dest_name, &dest}, replace, sync);
    }

    // The source is the file `src_name` of the open folder `sd`.
    tf::Result<void> copy_file_into(const fsx::DirHandle& sd, const std::string& src_name, bool follow,
                                    const FileAt& dest, bool replace, bool sync) {
        auto in = sd.open_read(src_name, follow);
        if (!in) return std::unexpected(in.error());
        auto before = in->info();
        if (!before) return std::unexpected(before.error());
        if (before->type != fsx::FileType::Regular) return std::unexpected(plain_error(text_not_regular()));
        const fsx::DirHandle* const dd = &dest.dir;
        const std::string& name = dest.name;
        const std::uint32_t mode = before->mode & 0777;

        std::optional<fsx::WriteFile> out;
        if (use_unnamed) {
            auto u = dd->create_unnamed(mode);
            if (u) out = std::move(*u);
            else if (!fsx::is_unnamed_unsupported(u.error())) return std::unexpected(u.error());
        }
        const bool unnamed = out.has_value();
        std::string tmp_name;  // the hidden name, when one exists
        auto hidden_name = [&](auto&& make) -> tf::Result<void> {
            for (int tries = 0;; ++tries) {
                tmp_name = tf::path_utf8(fsx::temp_path_beside(dest.path()).filename());
                auto made = make(tmp_name);
                if (made || !fsx::is_already_exists(made.error()) || tries >= 100) {
                    if (!made) tmp_name.clear();
                    return made;
                }
            }
        };
        if (!unnamed) {
            auto made = hidden_name([&](const std::string& n) -> tf::Result<void> {
                auto f = dd->create_new(n, mode);
                if (!f) return std::unexpected(f.error());
                out = std::move(*f);
                return {};
            });
            if (!made) return std::unexpected(made.error());
        }
        auto drop = [&](tf::Error e) -> tf::Result<void> {
            (void)out->close();                                      // dropped, its error is the one returned
            if (!tmp_name.empty()) (void)dd->remove_file(tmp_name);  // a leftover under a temporary name only
            return std::unexpected(std::move(e));
        };
        auto n = fsx::copy_data(*in, *out, before->size);
        if (!n) return drop(n.error());
        (void)out->set_times(before->atime_ns, before->mtime_ns);  // times are carried over when they can be
        if (auto extras = fsx::copy_file_extras(*in, *out); !extras) return drop(extras.error());
        if (sync)
            if (auto sres = out->datasync(); !sres) return drop(sres.error());
        if (hooks.after_data_copied) {
            send_held_progress();  // a test sees every message sent before its hook
            if (auto h = hooks.after_data_copied(dest.path()); !h) return drop(h.error());
        }
        auto after = in->info();
        if (!after) return drop(after.error());
        if (after->size != before->size || after->mtime_ns != before->mtime_ns || after->ctime_ns != before->ctime_ns)
            return drop(plain_error(text_source_changed()));
        if (before->size > 0 && *n != before->size) return drop(plain_error(text_size_mismatch()));

        if (unnamed && !replace) {
            if (auto l = dd->link_unnamed(*out, name); !l) return drop(l.error());
            if (auto c = out->close(); !c) {
                (void)dd->remove_file(name);  // the close error is the one returned
                return std::unexpected(c.error());
            }
            return {};
        }
        if (unnamed) {
            auto linked = hidden_name([&](const std::string& t) { return dd->link_unnamed(*out, t); });
            if (!linked) return drop(linked.error());
        }
        if (auto c = out->close(); !c) return drop(c.error());
        auto mv = replace ? dd->rename_replace(tmp_name, name) : dd->rename_noreplace(tmp_name, name);
        if (!mv) {
            (void)dd->remove_file(tmp_name);  // a leftover under a temporary name only
            return std::unexpected(mv.error());
        }
        return {};
    }

    tf::Result<void> copy_link(const SourceAt& src, const fsx::DirHandle& dd, const Path& dest, bool replace) {
        auto target = src.dir->read_link(src.name);
        if (!target) return std::unexpected(target.error());
        const auto temp_name = [&] { return tf::path_utf8(fsx::temp_path_beside(dest).filename()); };
        std::string tmp = temp_name();
        auto mk = dd.make_symlink(*target, tmp);
        for (int tries = 0; !mk && fsx::is_already_exists(mk.error()) && tries < 100; ++tries) {
            tmp = temp_name();
            mk = dd.make_symlink(*target, tmp);
        }
        if (!mk) return std::unexpected(mk.error());
        const std::string name = tf::path_utf8(dest.filename());
        auto mv = replace ? dd.rename_replace(tmp, name) : dd.rename_noreplace(tmp, name);
        if (!mv) {
            (void)dd.remove_file(tmp);  // a leftover under a temporary name only
            return std::unexpected(mv.error());
        }
        return {};
    }

    tf::Result<void> remove_moved_source(const TransferItem& item, const SourceAt& at) {
        if (hooks.remove_source) return hooks.remove_source(item.source);
        return at.dir->remove_file(at.name);
    }

    bool do_copy(const TransferItem& item, const SourceAt& at, const fsx::DirHandle& dd, const Path& dest,
                 bool replace) {
        switch (item.kind) {
            case ItemKind::Special: error(item.source, text_special()); return false;
            case ItemKind::Link:
                if (auto res = copy_link(at, dd, dest, replace); !res) {
                    error(item.source, res.error().text);
                    return false;
                }
                return true;
            default:
                return copy_outcome(item, dest,
                                    copy_file_into(at, item.follow_source, dd, dest, replace,
                                                   /*sync=*/replace || req.verify));
        }
    }

    // A file's copy done (queued for verification when asked) or failed (reported).
    bool copy_outcome(const TransferItem& item, const Path& dest, const tf::Result<void>& copied) {
        if (!copied) {
            error(item.source, copied.error().text);
            return false;
        }
        if (req.verify) verify_list.emplace_back(item.source, dest);
        return true;
    }

    tf::Result<void> rename_source(const TransferItem& item, const SourceAt& at, const fsx::DirHandle& dd,
                                   const Path& to, bool replace) {
        if (hooks.rename) return hooks.rename(item.source, to, replace);
        return fsx::rename_between(*at.dir, at.name, dd, tf::path_utf8(to.filename()), replace);
    }

    enum class Outcome { Failed, Done, Pending };

    // A copy across file systems whose source goes once its copy is on the disk. Where the
    // system can flush a file system whole, the files of a batch are copied without a flush
    // each and the batch ends with one flush of each file system it wrote on; elsewhere each
    // file is flushed and a batch is one folder's, whose entries are flushed.
    struct PendingRemoval {
        TransferItem item;
        SourceAt source;
        Path dest;
        DirPtr dest_dir;
    };
    std::vector<PendingRemoval> pending;
    const bool whole_flush = fsx::file_system_sync_available();
    std::map<Path, DirPtr> pending_folders;  // the destination folders of the batch, open
    std::uint64_t pending_bytes = 0;
    // A batch's sources stay until it ends, their folders open: its bounds.
    static constexpr std::size_t kBatchFiles = 2048;
    static constexpr std::size_t kBatchFolders = 64;
    static constexpr std::uint64_t kBatchBytes = std::uint64_t{512} << 20;
    bool batch_ends_before(const Path& folder) const {
        if (pending.empty()) return false;
        if (!whole_flush) return pending.front().dest.parent_path() != folder;
        return pending.size() >= kBatchFiles || pending_bytes >= kBatchBytes ||
               (!pending_folders.contains(folder) && pending_folders.size() >= kBatchFolders);
    }
    // One flush of each file system the batch wrote on.
    tf::Result<void> sync_batch_file_systems() const {
        std::set<std::uint64_t> devices;
        for (const auto& [folder, dir] : pending_folders) {
            auto info = dir->info();
            if (!info) return std::unexpected(info.error());
            if (!devices.insert(info->id.device).second) continue;
            if (auto synced = dir->sync_file_system(); !synced) return synced;
        }
        return {};
    }
    std::set<Path> created_synced;  // created folders whose entry in the parent is on the disk

    void count_done(const TransferItem& item) {
        held_progress = nullptr;  // the counts sent now hold it
        ++files_done;
        bytes_done += item.size;
        r.progress(item.source, files_done, files_total, bytes_done, bytes_total);
        pace.sent();
    }
    void count_done_paced(const PlanItem& it) {
        ++files_done;
        bytes_done += it.size;
        held_progress = &it;
        if (pace.due()) send_held_progress();
    }

    // Puts the batch on the disk (its file systems whole, or its folder and the entries of
    // the folders this job created above it), then removes the batch's sources.
    void flush_pending() {
        if (pending.empty()) return;
        tf::Result<void> synced;
        if (whole_flush) {
            synced = sync_batch_file_systems();
        } else {
            const Path folder = pending.front().dest.parent_path();
            synced = pending.front().dest_dir->sync();
            for (Path d = folder; synced && created_dirs.contains(d) && !created_synced.contains(d);
                 d = d.parent_path()) {
                synced = fsx::sync_folder(d.parent_path());
                if (synced) created_synced.insert(d);
            }
        }
        std::vector<PendingRemoval> batch = std::move(pending);
        pending.clear();
        pending_folders.clear();
        pending_bytes = 0;
        for (const auto& p : batch) {
            if (!synced) {
                error(p.item.source, text_source_not_removed(synced.error()));
                continue;
            }
            if (auto rm = remove_moved_source(p.item, p.source); !rm) {
                error(p.item.source, text_source_not_removed(rm.error()));
                continue;
            }
            record_moved(p.item, p.dest);
            count_done(p.item);
        }
    }

    Outcome do_move(const TransferItem& item, const SourceAt& at, const DirPtr& dd, const Path& dest, bool replace) {
        auto mv = rename_source(item, at, *dd, dest, replace);
        if (mv) {
            record_moved(item, dest);
            return Outcome::Done;
        }
        if (!fsx::is_cross_device(mv.error())) {
            error(item.source, mv.error().text);
            return Outcome::Failed;
        }
        // Another file system: copy, check, put in place; the source goes once the
        // destination folder is on the disk.
        tf::Result<void> copied;
        if (item.kind == ItemKind::Special) {
            error(item.source, text_special_move());
            return Outcome::Failed;
        }
        if (item.kind == ItemKind::Link) copied = copy_link(at, *dd, dest, replace);
        else copied = copy_file_into(at, false, *dd, dest, replace, /*sync=*/!whole_flush);
        if (!copied) {
            error(item.source, copied.error().text);
            return Outcome::Failed;
        }
        if (batch_ends_before(dest.parent_path())) flush_pending();
        pending.push_back(PendingRemoval{item, at, dest, dd});
        pending_folders.emplace(dest.parent_path(), dd);
        pending_bytes += item.size;
        return Outcome::Pending;
    }

    // false: the folder could not be had, nothing goes into it. The folder is made (or met)
    // inside its open parent, opened once without following a link, and its identity kept:
    // each later open checks that it is still this folder. A folder just made holds
    // nothing; one that holds anything was put in its place meanwhile.
    bool do_folder(const PlanItem& it, const TransferItem& item) {
        const Path& dst_path = item.destination;
        auto block = [&](std::string text) {
            error(dst_path, std::move(text));
            blocked_dirs.insert(dst_path);
            keep_sources.insert(item.source);
            return false;
        };
        if (under_blocked(dst_path)) return block(text_parent_failed());
        if (item.top_level) (void)fsx::make_dirs(dst_path.parent_path());  // a failure shows below
        const DirPtr parent = dest_folder(it.folder, it);
        if (!parent) {
            // Told for the folder above (or for this item): the content is left out without
            // an error for each of its items.
            dst.give_up(it.content);
            keep_sources.insert(item.source);
            return true;
        }
        const std::string name(plan.destination_name(it));
        auto mk = parent->make_dir(name);
        const bool made = mk.has_value();
        if (!made) {
            if (!fsx::is_already_exists(mk.error())) return block(mk.error().text);
            auto m = parent->lstat(name);
            if (m && m->type == fsx::FileType::Symlink) return block(text_link_in_the_way());
            if (!m || m->type != fsx::FileType::Directory) return block(text_not_a_folder_in_the_way());
        }
        {
            auto self = parent->open_folder(name);
            if (!self) return block(self.error().text);
            auto info = self->info();
            if (!info) return block(info.error().text);
            if (made) {
                auto entries = self->list();
                if (!entries) return block(entries.error().text);
                if (!entries->empty()) return block(fsx::folder_changed_error().text);
            }
            dst.expect(it.content, info->id);
        }
        if (made) {
            created_dirs.insert(dst_path);
            record_moved(item, dst_path);
        }
        return true;
    }

    // A small file copied while no answer holds for every conflict goes to its name without
    // a look at the destination first: the link that puts it there never replaces, so a
    // taken name shows as EEXIST, and only then is the destination looked at (and the
    // question asked). A large file is not read twice for a conflict: it looks first.
    bool goes_straight_to_its_name(ItemKind kind, std::uint64_t size) const {
        return !req.is_move && kind == ItemKind::File && size <= kStraightToNameBytes && !replace_all && !skip_all;
    }
    static constexpr std::uint64_t kStraightToNameBytes = std::uint64_t{1} << 20;

    // false: the job was stopped. A file met in a walked folder is copied on the open
    // folders of its pair and its name; every other item, and a file whose name is taken,
    // goes the way of whole paths.
    bool process(const PlanItem& it) {
        if (hooks.before_item) {
            send_held_progress();
            hooks.before_item(plan.expanded(it));
        }
        bool tried_straight = false;
        if (!it.top_level && it.kind == ItemKind::File && !req.is_move) {
            if (folder_blocked[it.folder]) {
                error(plan.source(it), text_parent_failed());
                return true;
            }
            if (goes_straight_to_its_name(it.kind, it.size)) {
                const PlanFolder& f = plan.folders[it.folder];
                const auto dir = src.get(it.folder);
                if (!dir) {
                    report_source_failure();
                    return true;
                }
                const DirPtr dd = dest_folder(it.folder, it);
                if (!dd) return true;
                name.assign(plan.source_name(it));  // a walked item keeps its name
                auto copied = copy_file_into(*dir, name, false, FileAt{*dd, f.destination, name}, false,
                                             /*sync=*/req.verify);
                if (copied) {
                    if (req.verify) verify_list.emplace_back(plan.source(it), plan.destination(it));
                    count_done_paced(it);
                    return true;
                }
                if (!fsx::is_already_exists(copied.error())) {
                    error(plan.source(it), copied.error().text);
                    return true;
                }
                // The name is taken: the copy was dropped; the destination is looked at below.
                tried_straight = true;
            }
        }
        const TransferItem item = plan.expanded(it);
        if (item.kind == ItemKind::Folder) {
            if (!do_folder(it, item)) folder_blocked[it.content] = 1;
            return true;
        }
        return process(it, item, tried_straight);
    }

    bool process(const PlanItem& it, const TransferItem& item, bool tried_straight) {
        if (item.kind == ItemKind::Refused) {
            error(item.source, item.refusal);
            keep_sources.insert(item.source);
            if (item.top_level) no_cleanup_roots.insert(item.source);
            return true;
        }
        if (under_blocked(item.destination)) {
            error(item.source, text_parent_failed());
            return true;
        }
        if (!req.is_move && item.kind == ItemKind::Special) {  // never opened: it could block
            error(item.source, text_special());
            return true;
        }
        const std::optional<SourceAt> at = source_of(it);
        if (!at) return true;
        if (item.top_level) (void)fsx::make_dirs(item.destination.parent_path());  // a failure shows below
        const DirPtr dd = dest_folder(it.folder, it);
        if (!dd) return true;
        Path dest = item.destination;
        bool replace = false;
        if (!tried_straight && goes_straight_to_its_name(item.kind, item.size)) {
            auto copied = copy_file_into(*at, item.follow_source, *dd, dest, false, /*sync=*/req.verify);
            if (copied || !fsx::is_already_exists(copied.error())) {
                if (copy_outcome(item, dest, copied)) count_done(item);
                return true;
            }
            // The name is taken: the copy was dropped; the destination is looked at below.
        }
        switch (settle_destination(item, *dd, dest, replace)) {
            case Answer::Stop: return false;
            case Answer::Skip: return true;
            case Answer::Go: break;
        }
        if (req.is_move) {
            if (do_move(item, *at, dd, dest, replace) == Outcome::Done) count_done(item);
        } else if (do_copy(item, *at, *dd, dest, replace)) {
            count_done(item);
        }
        return true;
    }

    // After a move: every source folder of the plan that is empty now goes, the deepest
    // first, each opened as the plan reached it and checked to be the folder it saw, so a
    // link or another folder put in its place is never entered nor removed. Folders that
    // must stay (with sources left in them) and those above them stay. A folder left is no
    // error.
    void remove_emptied_sources() {
        dst.close_all();
        src.close_all();  // a folder held open cannot go everywhere
        for (std::size_t i = plan.folders.size(); i-- > 0;) {
            const PlanFolder& f = plan.folders[i];
            if (f.parent == kNoPlanFolder || keep_sources.contains(f.source)) continue;
            const auto parent = src.get(f.parent);
            if (!parent) continue;
            const std::string folder_name(
                std::string_view(plan.folders[f.parent].names).substr(f.name_at, f.name_size));
            {
                auto self =
                    parent->open_folder(folder_name, f.has_source_id ? std::optional(f.source_id) : std::nullopt);
                if (!self) continue;
                auto entries = self->list();
                if (!entries || !entries->empty()) continue;
            }
            (void)parent->remove_dir(folder_name);  // a folder left is no error
        }
        src.close_all();
    }

    void verify_pass() {
        send_held_progress();
        PairHasher hasher;
        auto could_not_verify = [&](const tf::Error& e) {
            return fmt::format("{}{}", tr("Verification impossible : ", "Could not verify: "), e.text);
        };
        for (const auto& [src, dst] : verify_list) {
            if (poll_job_control(control)) return;  // every copy is done: Finished follows
            r.progress(
                tf::path_from_utf8(fmt::format("{}{}", tr("Verification : ", "Verifying: "), tf::path_utf8(dst))),
                files_done, files_total, bytes_done, bytes_total);
            // The hash reads the destination from the device, not from the cache.
            if (auto flushed = fsx::flush_and_drop_cache(dst); !flushed) {
                error(dst, could_not_verify(flushed.error()));
                continue;
            }
            if (hooks.before_verify) hooks.before_verify(src, dst);
            const bool at_once =
                hooks.hash_side_by_side ? hooks.hash_side_by_side(src, dst) : hasher.side_by_side(src, dst);
            const auto digests = hasher.hash(src, dst, at_once);
            if (!digests.source) error(dst, could_not_verify(digests.source.error()));
            if (!digests.destination) error(dst, could_not_verify(digests.destination.error()));
            if (digests.source && digests.destination && *digests.source != *digests.destination)
                error(dst, s(tr("Verification echouee : l'empreinte SHA-256 de la destination ne correspond pas a "
                                "celle de la source apres copie.",
                                "Verification failed: the SHA-256 checksum of the destination does not match the "
                                "source's after copying.")));
        }
    }

    void run() {
        plan = make_transfer_plan(req);
        folder_blocked.assign(plan.folders.size(), 0);
        for (const auto& it : plan.items) {
            if (it.is_dir) continue;
            ++files_total;
            bytes_total += it.size;
        }
        r.started(files_total, bytes_total);
        for (const auto& item : plan.items) {
            if (poll_job_control(control, before_pause) || !process(item)) {
                flush_pending();
                send_held_progress();
                r.cancelled();
                return;
            }
        }
        flush_pending();
        send_held_progress();
        if (req.is_move) {
            remove_emptied_sources();
            r.send(msg::MovedItems{std::move(moved)});
        }
        if (req.verify && !verify_list.empty()) verify_pass();
        r.finished(files_done, r.errors_sent());
    }
};

}  // namespace

bool is_valid_new_name(const std::string& name, tf::PathSyntax syntax) {
    if (name.empty() || name == "." || name == "..") return false;
    using namespace std::string_view_literals;
    if (syntax == tf::PathSyntax::Slash) return name.find_first_of("/\0"sv) == std::string::npos;
    // A system of drives: '\' and '/' separate, ':' names a stream of another file, and the
    // wildcards and redirections are refused by its calls. A name ending in a dot or a space
    // is cut by the system's path rules (the item would get another name than the one
    // typed), and a device name (NUL, nul.txt) opens the device: no item is made at all.
    if (name.find_first_of("\\/:*?\"<>|\0"sv) != std::string::npos) return false;
    if (name.back() == '.' || name.back() == ' ') return false;
    return !tf::is_drive_system_special_name(name);
}

std::string invalid_new_name_text(const std::string& name, tf::PathSyntax syntax) {
    const char* fr =
        syntax == tf::PathSyntax::Slash
            ? "\u00ab {} \u00bb n'est pas un nom valide : un nom ne peut etre ni . ni .. ni contenir /"
            : "\u00ab {} \u00bb n'est pas un nom valide : un nom ne peut contenir ni \\ / : * ? \" < > | ni "
              "finir par un point ou une espace, ni etre un nom de peripherique comme CON ou NUL";
    const char* en = syntax == tf::PathSyntax::Slash
                         ? "\"{}\" is not a valid name: a name cannot be . or .. nor hold /"
                         : "\"{}\" is not a valid name: a name cannot hold \\ / : * ? \" < > | nor end with a "
                           "dot or a space, nor be a device name such as CON or NUL";
    return fmt::format(fmt::runtime(tr(fr, en)), tf::lossy_utf8(name));
}

TransferRequest transfer_request(bool is_move, const std::vector<Path>& sources, const Path& destination, bool verify) {
    TransferRequest req;
    req.is_move = is_move;
    req.verify = verify && !is_move;
    for (const auto& src : sources) {
        Path p = normalized_source(src);
        if (!p.has_filename()) continue;
        req.roots.push_back(TransferRoot{p, destination / p.filename()});
    }
    return req;
}

TransferRequest move_back_request(const std::vector<MovedPair>& pairs) {
    TransferRequest req;
    req.is_move = true;
    for (const auto& p : pairs) req.roots.push_back(TransferRoot{p.destination, p.source});
    return req;
}

void transfer_job(const TransferRequest& request, JobReporter& reporter, tf::Receiver<JobControl>& control,
                  const TransferHooks& hooks) {
    Worker w{request, reporter, control, hooks};
    w.run();
}

JobHandle start_transfer_request(TransferRequest request, TransferHooks hooks) {
    std::string title =
        s(request.is_move ? tr("Deplacement en cours", "Move in progress") : tr("Copie en cours", "Copy in progress"));
    auto req = std::make_shared<TransferRequest>(std::move(request));
    auto hk = std::make_shared<TransferHooks>(std::move(hooks));
    return launch_job(std::move(title),
                      [req, hk](JobReporter& r, tf::Receiver<JobControl>& c) { transfer_job(*req, r, c, *hk); });
}

JobHandle start_transfer_job(bool is_move, std::vector<Path> sources, Path destination, bool verify) {
    return start_transfer_request(transfer_request(is_move, sources, destination, verify));
}

JobHandle start_move_back_job(std::vector<MovedPair> pairs) { return start_transfer_request(move_back_request(pairs)); }

namespace {

// The empty folders below the open folder `dir` (at `path`) go, the deepest first; true
// when `dir` itself is empty after that.
bool remove_empty_below(const fsx::DirHandle& dir, const Path& path, const std::set<Path>& keep) {
    auto entries = dir.list();
    if (!entries) return false;
    std::vector<std::string> subdirs;
    bool others = false;
    for (const auto& e : *entries) {
        if (e.type == fsx::FileType::Directory) subdirs.push_back(e.name);
        else others = true;
    }
    std::sort(subdirs.begin(), subdirs.end());
    bool all_gone = !others;
    for (const auto& name : subdirs) {
        const Path sub = path_in(path, name);
        bool empty = false;
        {
            auto child = dir.open_folder(name);
            if (child) empty = remove_empty_below(*child, sub, keep);
        }  // closed before its removal
        // A folder left is no error.
        if (!empty || keep.contains(sub) || !dir.remove_dir(name)) all_gone = false;
    }
    return all_gone;
}

}  // namespace

tf::Result<void> remove_empty_dirs_except(const Path& path, const std::set<Path>& keep) {
    auto m = fsx::lstat_info(path);
    if (!m || m->type != fsx::FileType::Directory) return {};
    const Path p = normalized_source(path);
    const Path parent_path = p.has_parent_path() ? p.parent_path() : Path(".");
    auto parent = fsx::DirHandle::open(parent_path);
    if (!parent) return std::unexpected(parent.error());
    const std::string name = tf::path_utf8(p.filename());
    bool empty = false;
    {
        auto self = parent->open_folder(name, m->id);
        if (!self) return std::unexpected(self.error());
        empty = remove_empty_below(*self, path, keep);
    }
    if (empty && !keep.contains(path)) (void)parent->remove_dir(name);  // a folder left is no error
    return {};
}

tf::Result<void> remove_empty_dirs(const Path& path) { return remove_empty_dirs_except(path, {}); }

}  // namespace zembops
