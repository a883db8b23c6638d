#include "compare/compare_scan.h"

#include <algorithm>
#include <exception>

#include "platform/dir_walk.h"
#include "platform/file_ops.h"

namespace tf {

std::strong_ordering compare_rel_paths(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    for (;;) {
        const bool a_end = i >= a.size(), b_end = j >= b.size();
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
    if (!left->modified || !right->modified) return CompareStatus::Same;
    const auto diff = static_cast<std::int64_t>(*left->modified) - static_cast<std::int64_t>(*right->modified);
    return (diff < 0 ? -diff : diff) < kCompareTimeTolerance ? CompareStatus::Same : CompareStatus::Different;
}

void compare_scan_tree(const std::filesystem::path& root, StampMap& map, const Sender<CompareMessage>& sender,
                       std::uint64_t& counter, const std::atomic<bool>& cancel) {
    platform::WalkVisitor v;
    v.entry = [&](const platform::WalkEntry& e) {
        if (e.kind != platform::WalkKind::File) return;
        map.insert_or_assign(std::string(e.rel),
                             FileStamp{e.size, file_time_from_unix(e.mtime_seconds, e.mtime_nanoseconds)});
        if (++counter % kCompareProgressEvery == 0) sender.send(compare_msg::Progress{counter});
    };
    platform::walk_dir(root, {.with_status = true, .cancel = &cancel}, v);
}

void compare_scan_thread(Sender<CompareMessage> sender, std::filesystem::path left_root,
                         std::filesystem::path right_root, zembops::CancelFlag cancel) {
    // An exception ends the worker without Done: the window then sees the channel closed.
    try {
        std::uint64_t counter = 0;
        StampMap left, right;
        compare_scan_tree(left_root, left, sender, counter, *cancel);
        if (cancel->load()) {
            sender.send(compare_msg::Done{});
            return;
        }
        compare_scan_tree(right_root, right, sender, counter, *cancel);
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
        sender.send(compare_msg::Done{std::move(rows)});
    } catch (const std::exception&) {}
}

CompareScanRun start_compare_scan(const std::filesystem::path& left_root, const std::filesystem::path& right_root) {
    auto [tx, rx] = make_channel<CompareMessage>();
    CompareScanRun run{std::move(rx), zembops::make_cancel_flag()};
    if (!platform::spawn_detached_thread(
            [tx, left_root, right_root, cancel = run.cancel]() {
                compare_scan_thread(tx, left_root, right_root, cancel);
            },
            std::size_t{1} << 20))
        tx.send(compare_msg::Done{});
    return run;
}

}  // namespace tf
