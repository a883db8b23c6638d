#include "pane/local_listing.h"

#include <cerrno>

#include "pane/sort.h"
#include "platform/dir_listing.h"
#include "util/repaint.h"
#include "util/lossy_utf8.h"
#include "util/path_compare.h"

namespace tf {

Result<std::vector<FileEntry>> list_local_folder(const std::filesystem::path& folder, bool show_hidden) {
    if (is_virtual_path(folder)) return std::unexpected(os_error(ENOENT));
    std::vector<FileEntry> rows;
    auto res = platform::read_dir_entries(folder, [&](const platform::DirEntryInfo& e) {
        const bool hidden = !e.name.empty() && e.name.front() == '.';
        if (hidden && !show_hidden) return;
        FileEntry row;
        row.name = lossy_utf8(e.name);
        row.hidden = hidden;
        row.is_link = e.kind == platform::DirEntryKind::Symlink;
        row.is_dir = e.kind == platform::DirEntryKind::Directory;
        if (!row.is_dir) {
            row.size = e.size;
            row.extension = extension_of_name(row.name);
        }
        row.modified = file_time_from_unix(e.mtime_seconds, e.mtime_nanoseconds);
        row.path = path_join(folder, e.name);
        rows.push_back(std::move(row));
    });
    if (!res) return std::unexpected(std::move(res.error()));
    return rows;
}

void listing_thread(Sender<ListingResult> sender, std::filesystem::path folder, bool show_hidden) {
    try {
        sender.send(list_local_folder(folder, show_hidden));
    } catch (const std::exception& e) {
        sender.send(std::unexpected(Error{e.what(), {}}));
    }
}

void sorted_listing_thread(Sender<SortedListing> sender, std::filesystem::path folder, bool show_hidden,
                           SortColumn column, SortOrder order) {
    SortedListing out;
    out.column = column;
    out.order = order;
    try {
        out.rows = list_local_folder(folder, show_hidden);
        if (out.rows) sort_entries(*out.rows, column, order);
    } catch (const std::exception& e) {
        out.rows = std::unexpected(Error{e.what(), {}});
    }
    sender.send(std::move(out));
    request_repaint();
}

}  // namespace tf
