/*
 * Walks two folder trees one after the other on a detached worker and turns them into one sorted
 * list of rows, sent to the receiver in a Done message. Each walk fills a map ordered by
 * compare_rel_paths, and the merge steps through both maps with that same comparison, so the two
 * must stay in agreement. The case rule then joins or blocks rows whose names collide. One file
 * counter runs through both walks, and the cancel flag is read during and after each.
 */
#include "compare/compare_scan.h"

#include <algorithm>
#include <exception>
#include <unordered_map>

#include "platform/dir_walk.h"
#include "platform/file_ops.h"
#include "platform/name_case.h"
#include "util/name_claims.h"

namespace tf {

// Folders stay together with their contents: "a/b" sorts before "a-b" because "a" is compared with
// "a-b" first, while a plain byte comparison would put '-' before '/'.
std::strong_ordering compare_rel_paths(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    for (;;) {
        const bool a_end = i >= a.size(), b_end = j >= b.size();
        // After its last component an index stands one past the size, hence >= in the end tests.
        // The path that runs out first is the lesser, so "a" comes before "a/b".
        if (a_end || b_end)
            return a_end == b_end ? std::strong_ordering::equal
                                  : (a_end ? std::strong_ordering::less : std::strong_ordering::greater);
        const std::size_t ai = std::min(a.find('/', i), a.size());
        const std::size_t bj = std::min(b.find('/', j), b.size());
        const std::string_view ca = a.substr(i, ai - i), cb = b.substr(j, bj - j);
        if (auto c = ca.compare(cb); c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
        i = ai + 1;
        j = bj + 1;
    }
}

CompareStatus compare_status(const std::optional<FileStamp>& left, const std::optional<FileStamp>& right) {
    if (left && !right) return CompareStatus::LeftOnly;
    if (!left) return CompareStatus::RightOnly;
    if (left->size != right->size) return CompareStatus::Different;
    // Without a time on both sides, equal sizes alone make the files Same.
    if (!left->modified || !right->modified) return CompareStatus::Same;
    const auto diff = static_cast<std::int64_t>(*left->modified) - static_cast<std::int64_t>(*right->modified);
    // The bound is exclusive: a gap of 29,999,999 units is Same, 30,000,000 is Different,
    // whichever side is later.
    return (diff < 0 ? -diff : diff) < kCompareTimeTolerance ? CompareStatus::Same : CompareStatus::Different;
}

CompareNameRule compare_name_rule_of(const std::filesystem::path& left_root, const std::filesystem::path& right_root) {
    return {platform::folder_names_ignore_case(left_root), platform::folder_names_ignore_case(right_root)};
}

void apply_compare_name_rule(std::vector<CompareScanRow>& rows, const CompareNameRule& rule) {
    if (!rule.left_ignores_case && !rule.right_ignores_case) return;
    struct Group {
        std::vector<std::size_t> rows;
        std::size_t left_only = 0, right_only = 0;
    };
    // Groups hold indices into `rows`, in ascending order. They go stale once rows are moved, so
    // the grouping is built again after the merged rows are taken out.
    auto groups_of = [&]() {
        std::unordered_map<std::string, Group> groups;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            Group& g = groups[name_lookup_key(rows[i].rel_path, true)];
            g.rows.push_back(i);
            if (rows[i].status == CompareStatus::LeftOnly) ++g.left_only;
            if (rows[i].status == CompareStatus::RightOnly) ++g.right_only;
        }
        return groups;
    };
    // A left file and a right file that one side takes for the same file: one row.
    std::vector<bool> merged(rows.size(), false);
    for (const auto& [key, g] : groups_of()) {
        // Only an unambiguous pair is joined. With "A.txt" and "a.txt" both on the left and
        // "A.TXT" on the right, nothing tells which left file is meant, so all three rows stay and
        // are blocked below.
        if (g.rows.size() != 2 || g.left_only != 1 || g.right_only != 1) continue;
        const bool left_first = rows[g.rows[0]].status == CompareStatus::LeftOnly;
        CompareScanRow& l = rows[left_first ? g.rows[0] : g.rows[1]];
        CompareScanRow& r = rows[left_first ? g.rows[1] : g.rows[0]];
        l.right = r.right;
        l.right_rel_path = std::move(r.rel_path);
        l.status = compare_status(l.left, l.right);
        // Only marked here: erasing the row now would shift the indices the other groups still
        // hold.
        merged[left_first ? g.rows[1] : g.rows[0]] = true;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (merged[i]) continue;
        if (kept != i) rows[kept] = std::move(rows[i]);
        ++kept;
    }
    rows.resize(kept);
    // Rows that remain one name on a side without case: none of them copies onto that side.
    for (const auto& [key, g] : groups_of()) {
        if (g.rows.size() < 2) continue;
        for (std::size_t i : g.rows) {
            // If "A.txt" and "a.txt" exist only on the left and the right side ignores case, both
            // copies would land on one file, so both rows are blocked to the right. Copies to the
            // left stay open unless that side ignores case too.
            rows[i].blocked_to_right = rows[i].blocked_to_right || rule.right_ignores_case;
            rows[i].blocked_to_left = rows[i].blocked_to_left || rule.left_ignores_case;
        }
    }
}

void compare_scan_tree(const std::filesystem::path& root, StampMap& map, const Sender<CompareMessage>& sender,
                       std::uint64_t& counter, const std::atomic<bool>& cancel, FolderIds* folders) {
    platform::WalkVisitor v;
    v.entry = [&](const platform::WalkEntry& e) {
        if (e.kind == platform::WalkKind::Folder && e.enters && folders != nullptr)
            folders->insert_or_assign(std::string(e.rel), platform::FileId{e.device, e.inode});
        if (e.kind != platform::WalkKind::File) return;
        map.insert_or_assign(std::string(e.rel),
                             FileStamp{e.size, file_time_from_unix(e.mtime_seconds, e.mtime_nanoseconds)});
        // The counter comes from the caller: 60 files on the left and 40 on the right give one
        // Progress, at 100.
        if (++counter % kCompareProgressEvery == 0) sender.send(compare_msg::Progress{counter});
    };
    platform::walk_dir(root, {.with_status = true, .cancel = &cancel}, v);
}

void compare_scan_thread(Sender<CompareMessage> sender, std::filesystem::path left_root,
                         std::filesystem::path right_root, zembops::CancelFlag cancel, CompareNameRule rule) {
    // An exception ends the worker without Done: the window then sees the channel closed.
    try {
        std::uint64_t counter = 0;
        StampMap left, right;
        CompareFolderIds folders;
        compare_scan_tree(left_root, left, sender, counter, *cancel, &folders.left);
        // A cancelled walk leaves a partial map. Merging it would show files not reached yet as
        // missing on that side, so an empty Done goes out instead.
        if (cancel->load()) {
            sender.send(compare_msg::Done{});
            return;
        }
        compare_scan_tree(right_root, right, sender, counter, *cancel, &folders.right);
        if (cancel->load()) {
            sender.send(compare_msg::Done{});
            return;
        }
        std::vector<CompareScanRow> rows;
        rows.reserve(std::max(left.size(), right.size()));
        // Both maps are in path order: merge them.
        auto l = left.begin();
        auto r = right.begin();
        while (l != left.end() || r != right.end()) {
            CompareScanRow row;
            // A side that has run out counts as the greater, so the other one is taken and no end
            // iterator is read. Left {a, c} and right {b, c} give a LeftOnly, b RightOnly and one
            // row for c, where both branches below run.
            const auto order = l == left.end()    ? std::strong_ordering::greater
                               : r == right.end() ? std::strong_ordering::less
                                                  : compare_rel_paths(l->first, r->first);
            if (order <= 0) {
                row.rel_path = l->first;
                row.left = l->second;
                ++l;
            }
            if (order >= 0) {
                row.rel_path = r->first;
                row.right = r->second;
                ++r;
            }
            row.status = compare_status(row.left, row.right);
            rows.push_back(std::move(row));
        }
        apply_compare_name_rule(rows, rule);
        sender.send(compare_msg::Done{std::move(rows), std::move(folders)});
    } catch (const std::exception&) {}
}

CompareScanRun start_compare_scan(const std::filesystem::path& left_root, const std::filesystem::path& right_root) {
    auto [tx, rx] = make_channel<CompareMessage>();
    CompareScanRun run{std::move(rx), zembops::make_cancel_flag()};
    // The name rule is looked up inside the worker, not on the calling thread. The worker holds
    // its own copies of the sender and of the cancel handle, so it does not depend on this
    // function's locals.
    if (!platform::spawn_detached_thread(
            [tx, left_root, right_root, cancel = run.cancel]() {
                compare_scan_thread(tx, left_root, right_root, cancel, compare_name_rule_of(left_root, right_root));
            },
            std::size_t{1} << 20))
        tx.send(compare_msg::Done{});
    return run;
}

}  // namespace tf
