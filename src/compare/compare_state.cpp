/*
 * Keeps the state of a compare on the caller's side: it starts the scan, checksum and copy workers
 * and takes in their messages without blocking. take_compare_messages is the hub, to be called
 * again and again; it empties each channel, then chains the jobs: an ended copy starts a new scan,
 * and an ended scan starts the checksums when the criterion is SHA-256. Each job is held in an
 * optional beside a flag that says it runs, and the two are set and cleared together. Rows carry
 * relative paths, which compare_join turns into full ones for hashing, copying and sidecars.
 */
#include "compare/compare_state.h"

#include <fmt/format.h>

#include <map>

#include "platform/dir_walk.h"
#include "platform/file_ops.h"
#include "util/lang.h"
#include "util/lossy_utf8.h"
#include "util/path_compare.h"

namespace tf {
namespace {

std::string internal_connection_error() {
    return std::string(tr("Erreur interne de connexion.", "Internal connection error."));
}

bool on_both_sides(const CompareRow& row) { return row.left.has_value() && row.right.has_value(); }

std::string hex12(const zembops::Digest& d) { return zembops::hex_lower(d).substr(0, 12); }

// Returns true when the scan ended this frame.
bool take_scan(CompareState& s) {
    // Takes all that is waiting in one call, so a burst of Progress messages does not lag behind
    // by one frame each. The loop ends on an empty channel or once the job is reset.
    while (s.scan) {
        CompareMessage m;
        const RecvStatus st = s.scan->receiver.try_recv(m);
        if (st == RecvStatus::Empty) return false;
        // Closed before a Done means the worker ended on an exception. The result is false, so no
        // checksum run starts on a scan that gave no rows.
        if (st == RecvStatus::Closed) {
            s.scan.reset();
            s.scanning = false;
            s.internal_error = internal_connection_error();
            return false;
        }
        if (auto* p = std::get_if<compare_msg::Progress>(&m)) {
            s.files_scanned = p->files;
            continue;
        }
        auto& done = std::get<compare_msg::Done>(m);
        s.rows = compare_rows_from_scan(std::move(done.rows));
        // Kept with the rows they were recorded with: the copy items built later take their folder
        // identities from here.
        s.folder_ids = std::move(done.folders);
        s.scanning = false;
        s.scan.reset();
        return true;
    }
    return false;
}

// Returns true when the copy ended this frame.
bool take_sync(CompareState& s) {
    while (s.sync) {
        SyncCopyMessage m;
        const RecvStatus st = s.sync->receiver.try_recv(m);
        if (st == RecvStatus::Empty) return false;
        if (st == RecvStatus::Closed) {
            // No rescan follows a copy that broke off this way: false is returned and the rows
            // stay as they were before it.
            s.sync.reset();
            s.syncing = false;
            s.internal_error = internal_connection_error();
            return false;
        }
        if (auto* p = std::get_if<sync_msg::Progress>(&m)) {
            s.sync_copied = p->copied;
            s.sync_total = p->total;
        } else if (auto* e = std::get_if<sync_msg::ItemError>(&m)) {
            // An error on one item does not end the job; errors pile up until the next copy
            // starts.
            s.sync_errors.push_back(SyncError{std::move(e->path), std::move(e->error)});
        } else {
            s.sync.reset();
            s.syncing = false;
            return true;
        }
    }
    return false;
}

void take_hash(CompareState& s) {
    while (s.hash_job) {
        zembops::ChecksumProgress m;
        const RecvStatus st = s.hash_job->progress.try_recv(m);
        if (st == RecvStatus::Empty) return;
        if (st == RecvStatus::Closed) {
            s.hash_job.reset();
            s.hashing = false;
            s.internal_error = internal_connection_error();
            return;
        }
        if (auto* p = std::get_if<zembops::checksum_msg::Progress>(&m)) {
            s.hash_files_done = p->files_done;
            s.hash_files_total = p->files_total;
            s.hash_bytes_done = p->bytes_done;
            s.hash_bytes_total = p->bytes_total;
            continue;
        }
        // Results are matched to rows by full path, not by position. A file without a digest is
        // left out, so its row gets an empty hash.
        std::map<std::filesystem::path, zembops::Digest, PathLess> found;
        for (auto& r : std::get<zembops::checksum_msg::Done>(m).results)
            if (r.digest) found.insert_or_assign(std::move(r.path), *r.digest);
        auto lookup = [&](const std::filesystem::path& p) -> std::optional<zembops::Digest> {
            const auto it = found.find(p);
            if (it == found.end()) return std::nullopt;
            return it->second;
        };
        for (CompareRow& row : s.rows) {
            // The path must be built just as compare_state_spawn_checksum builds it, or the lookup
            // misses. Rows found on one side only were not sent to the worker and end up with no
            // hash.
            row.left_hash = lookup(compare_join(s.left_root, compare_left_rel(row)));
            row.right_hash = lookup(compare_join(s.right_root, compare_right_rel(row)));
        }
        s.hashing = false;
        s.hash_job.reset();
    }
}

}  // namespace

Error compare_roots_refused() {
    return Error{
        std::string(tr("Les deux panneaux doivent afficher deux dossiers locaux differents, l'un hors de l'autre.",
                       "Both panes must show two different local folders, neither inside the other.")),
        std::nullopt};
}

// Only a file missing on one side gets a direction by default. For two differing files neither is
// taken as the right one, so replacing one needs an explicit choice.
SyncAction default_sync_action(CompareStatus status) {
    switch (status) {
        case CompareStatus::LeftOnly: return SyncAction::ToRight;
        case CompareStatus::RightOnly: return SyncAction::ToLeft;
        case CompareStatus::Same:
        case CompareStatus::Different: break;
    }
    return SyncAction::Nothing;
}

// For display only: bytes that are not valid UTF-8 do not survive the conversion, so the result
// must not be used to open the file.
std::string compare_shown_path(const CompareRow& row) {
    return lossy_utf8(path_utf8(platform::walked_path(row.rel_path)));
}

// A copy needs a source file and a target name that belongs to no other row. A RightOnly row, for
// instance, refuses ToRight. Nothing is allowed for each row.
bool sync_action_allowed(const CompareRow& row, SyncAction action) {
    switch (action) {
        case SyncAction::ToRight: return row.left.has_value() && !row.blocked_to_right;
        case SyncAction::ToLeft: return row.right.has_value() && !row.blocked_to_left;
        case SyncAction::Nothing: break;
    }
    return true;
}

std::vector<CompareRow> compare_rows_from_scan(std::vector<CompareScanRow> rows) {
    std::vector<CompareRow> out;
    out.reserve(rows.size());
    for (CompareScanRow& r : rows) {
        CompareRow row;
        row.rel_path = std::move(r.rel_path);
        row.left = r.left;
        row.right = r.right;
        row.status = r.status;
        row.right_rel_path = std::move(r.right_rel_path);
        row.blocked_to_right = r.blocked_to_right;
        row.blocked_to_left = r.blocked_to_left;
        const SyncAction action = default_sync_action(r.status);
        // The check reads the stamps and blocked flags, so those are filled in first. A LeftOnly
        // row blocked to the right starts with Nothing instead of ToRight.
        row.action = sync_action_allowed(row, action) ? action : SyncAction::Nothing;
        out.push_back(std::move(row));
    }
    return out;
}

std::filesystem::path compare_join(const std::filesystem::path& root, std::string_view rel_path) {
    // Joining an empty path would add a trailing separator to the root, which is wrong where the
    // root is itself a file.
    if (rel_path.empty()) return root;
    std::filesystem::path rel = path_from_utf8(rel_path);
    return root / rel.make_preferred();
}

namespace {

// The identities in `seen` of the folders a file at `rel` lies in: its side's root, then
// each folder below it down to the file's own.
std::vector<std::optional<platform::FileId>> folder_ids_of(const FolderIds& seen, std::string_view rel) {
    // For "a/b/f.txt" the result holds the identities of "", "a" and "a/b", in that order; the
    // file's own name is not looked up. A folder the scan did not record stays as an empty entry,
    // so positions still match the depth.
    std::vector<std::optional<platform::FileId>> out;
    // With no identities at all the list is empty, which differs from a list of empty entries.
    if (seen.empty()) return out;
    const auto id_of = [&](std::string_view folder) -> std::optional<platform::FileId> {
        auto it = seen.find(std::string(folder));
        return it == seen.end() ? std::nullopt : std::optional(it->second);
    };
    out.push_back(id_of(""));
    for (std::size_t slash = rel.find('/'); slash != std::string_view::npos; slash = rel.find('/', slash + 1))
        out.push_back(id_of(rel.substr(0, slash)));
    return out;
}

}  // namespace

std::vector<SyncCopyItem> collect_sync_copy_items(const std::vector<CompareRow>& rows,
                                                  const std::filesystem::path& left_root,
                                                  const std::filesystem::path& right_root,
                                                  const CompareFolderIds& folders) {
    std::vector<SyncCopyItem> items;
    for (const CompareRow& row : rows) {
        // The action is checked again here because it can have been changed since the rows were
        // built; a refused one is skipped without an error.
        if (row.action == SyncAction::Nothing || !sync_action_allowed(row, row.action)) continue;
        const auto left = compare_join(left_root, compare_left_rel(row));
        const auto right = compare_join(right_root, compare_right_rel(row));
        // An item names source, target, source root, the identities of the source's folders, and
        // target root. The identities come from the side that is read, so both branches must swap
        // them together with the paths.
        if (row.action == SyncAction::ToRight)
            items.push_back({left, right, left_root, folder_ids_of(folders.left, compare_left_rel(row)), right_root});
        else
            items.push_back({right, left, right_root, folder_ids_of(folders.right, compare_right_rel(row)), left_root});
    }
    return items;
}

// Uses the same filter as collect_sync_copy_items, so `copies` equals the number of items a copy
// would get. A LeftOnly and a Different row both set to ToRight give 2 copies and 1 replacement.
SyncActionCounts count_sync_actions(const std::vector<CompareRow>& rows) {
    SyncActionCounts c;
    for (const CompareRow& row : rows) {
        if (row.action == SyncAction::Nothing || !sync_action_allowed(row, row.action)) continue;
        ++c.copies;
        if ((row.action == SyncAction::ToRight && row.right) || (row.action == SyncAction::ToLeft && row.left))
            ++c.replacements;
    }
    return c;
}

Result<void> check_compare_roots(const std::filesystem::path& left_root, const std::filesystem::path& right_root) {
    // Links are resolved first, so that the nesting test below compares real locations and not two
    // spellings of one folder.
    const auto l = platform::real_path(left_root);
    const auto r = platform::real_path(right_root);
    if (!l || !r) return std::unexpected(compare_roots_refused());
    const auto li = platform::stat_info(*l);
    const auto ri = platform::stat_info(*r);
    if (!li || !ri || li->type != platform::FileType::Directory || ri->type != platform::FileType::Directory)
        return std::unexpected(compare_roots_refused());
    // Tested both ways, since either root may hold the other; the outer scan would then list the
    // inner tree's files as its own.
    if (path_is_under(*l, *r) || path_is_under(*r, *l)) return std::unexpected(compare_roots_refused());
    return {};
}

CompareState start_compare_state(const std::filesystem::path& left_root, const std::filesystem::path& right_root) {
    CompareState s;
    s.left_root = left_root;
    s.right_root = right_root;
    s.scanning = true;
    s.scan = start_compare_scan(left_root, right_root);
    return s;
}

// The flag is set before the reset because it is reached through the job. The worker is not waited
// for: it stops when it sees the flag, and what it still sends is not read.
void compare_state_stop_scan(CompareState& s) {
    if (s.scan) s.scan->cancel->store(true);
    s.scan.reset();
    s.scanning = false;
}

void compare_state_stop_hash(CompareState& s) {
    if (s.hash_job) s.hash_job->cancel->store(true);
    s.hash_job.reset();
    s.hashing = false;
}

// Only asks the workers to stop. The jobs and their flags stay, so take_compare_messages still
// receives each ending; a stopped scan then replaces the rows with an empty list.
void cancel_compare_workers(CompareState& s) {
    if (s.scan) s.scan->cancel->store(true);
    if (s.hash_job) s.hash_job->cancel->store(true);
    if (s.sync) s.sync->cancel->store(true);
}

// Dropping the old receivers first keeps late messages of an earlier scan or hash run away from
// the new rows. The copy's errors are left alone, so those of the copy that led to this rescan can
// still be shown.
void compare_state_rescan(CompareState& s) {
    compare_state_stop_scan(s);
    compare_state_stop_hash(s);
    s.rows.clear();
    s.folder_ids = {};
    s.scanning = true;
    s.files_scanned = 0;
    s.hashing = false;
    s.sidecars_written.reset();
    s.confirm_apply = false;
    s.internal_error.reset();
    s.scan = start_compare_scan(s.left_root, s.right_root);
}

// Needs the rows of a finished scan. Only files present on both sides are hashed, two paths for
// each such row: 3 pairs make 6 files.
void compare_state_spawn_checksum(CompareState& s) {
    if (s.scanning) return;
    std::vector<std::filesystem::path> paths;
    for (const CompareRow& row : s.rows) {
        if (!on_both_sides(row)) continue;
        paths.push_back(compare_join(s.left_root, compare_left_rel(row)));
        paths.push_back(compare_join(s.right_root, compare_right_rel(row)));
    }
    if (paths.empty()) return;
    // Old digests go before the new run, so that the rows read as Hashing and not as the outcome
    // of the earlier one.
    for (CompareRow& row : s.rows) {
        row.left_hash.reset();
        row.right_hash.reset();
    }
    compare_state_stop_hash(s);
    s.hashing = true;
    s.hash_files_done = 0;
    // Read before `paths` is moved into the worker at the end. The byte total stays 0 until the
    // first Progress brings it.
    s.hash_files_total = paths.size();
    s.hash_bytes_done = 0;
    s.hash_bytes_total = 0;
    s.hash_job = zembops::start_checksum_worker(std::move(paths));
}

bool compare_state_start_sync(CompareState& s) {
    if (s.syncing) return false;
    // The items are a snapshot: changing a row's action while the copy runs does not alter what is
    // copied. False means that a copy is already running or that there is nothing to copy.
    std::vector<SyncCopyItem> items = collect_sync_copy_items(s.rows, s.left_root, s.right_root, s.folder_ids);
    if (items.empty()) return false;
    s.syncing = true;
    s.sync_copied = 0;
    s.sync_total = items.size();
    s.sync_errors.clear();
    s.internal_error.reset();
    s.sync = start_sync_copy(std::move(items));
    return true;
}

bool take_compare_messages(CompareState& s) {
    // take_scan must stand on the left of the &&, so that scan messages are taken under each
    // criterion and not just under SHA-256.
    const bool scan_ended = take_scan(s) && s.criterion == CompareCriterion::Sha256;
    const bool copy_ended = take_sync(s);
    take_hash(s);
    if (copy_ended) compare_state_rescan(s);
    if (scan_ended) compare_state_spawn_checksum(s);  // nothing when the rescan above runs
    return s.scanning || s.hashing || s.syncing;
}

// Counts files, not rows: a pair whose two sidecars are written adds 2. A failed write shows only
// as a lower count.
void compare_state_write_sidecars(CompareState& s) {
    std::uint64_t written = 0;
    for (const CompareRow& row : s.rows) {
        if (row.left_hash && zembops::write_sidecar(compare_join(s.left_root, compare_left_rel(row)), *row.left_hash))
            ++written;
        if (row.right_hash &&
            zembops::write_sidecar(compare_join(s.right_root, compare_right_rel(row)), *row.right_hash))
            ++written;
    }
    s.sidecars_written = written;
}

CompareRowLook compare_row_look(const CompareRow& row, CompareCriterion criterion) {
    if (row.status == CompareStatus::LeftOnly) return CompareRowLook::LeftOnly;
    if (row.status == CompareStatus::RightOnly) return CompareRowLook::RightOnly;
    if (criterion == CompareCriterion::SizeAndDate)
        return row.status == CompareStatus::Same ? CompareRowLook::Identical : CompareRowLook::Different;
    // Past this check both digests exist, which compare_fingerprint relies on when it reads them.
    if (!row.left_hash || !row.right_hash) return CompareRowLook::Hashing;
    if (*row.left_hash == *row.right_hash) return CompareRowLook::Identical;
    // This tells apart a change that size and date can miss: two files of 10 bytes with equal
    // times have status Same, yet differing digests give SameSizeDiffers.
    const bool same_size = row.left && row.right && row.left->size == row.right->size;
    return same_size ? CompareRowLook::SameSizeDiffers : CompareRowLook::ContentDiffers;
}

std::string compare_fingerprint(const CompareRow& row, CompareCriterion criterion) {
    switch (compare_row_look(row, criterion)) {
        case CompareRowLook::Identical:
            // By size and date a row can be Identical without any digest, so the hash is read only
            // under SHA-256. The two differing looks below come from the digest comparison alone
            // and need no such test.
            return criterion == CompareCriterion::Sha256 ? hex12(*row.left_hash) : std::string();
        case CompareRowLook::SameSizeDiffers:
        case CompareRowLook::ContentDiffers:
            return fmt::format("{} != {}", hex12(*row.left_hash), hex12(*row.right_hash));
        default: return {};
    }
}

// A row with both digests counts once, and so does a row where just one file could be hashed.
std::uint64_t rows_with_digest(const std::vector<CompareRow>& rows) {
    std::uint64_t n = 0;
    for (const CompareRow& row : rows)
        if (row.left_hash || row.right_hash) ++n;
    return n;
}

}  // namespace tf
