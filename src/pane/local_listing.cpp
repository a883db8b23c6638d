/*
 * Lists one local folder into a Listing and offers that work as two thread bodies which send their
 * outcome through a channel. Both go through list_local_folder, so hidden entries and errors are
 * treated alike whether or not the rows are then sorted. A std::exception thrown while listing or
 * sorting becomes an error result, so the receiver still gets its one message.
 */
#include "pane/local_listing.h"

#include <cerrno>

#include "pane/sort.h"
#include "platform/dir_listing.h"
#include "util/lang.h"
#include "util/lossy_utf8.h"
#include "util/path_compare.h"
#include "util/repaint.h"

namespace tf {

std::string text_folder_gone() { return std::string(tr("Ce dossier n'existe plus", "This folder no longer exists")); }

Result<Listing> list_local_folder(const std::filesystem::path& folder, bool show_hidden) {
    if (is_virtual_path(folder)) return std::unexpected(os_error(ENOENT));
    Listing rows(folder);
    std::string name;
    auto res = platform::read_dir_entries(folder, [&](const platform::DirEntryInfo& e) {
        const bool hidden = (!e.name.empty() && e.name.front() == '.') || e.hidden_mark;
        if (hidden && !show_hidden) return;
        name.clear();
        // The shown name may lose bytes that are not valid UTF-8; e.name goes to add() beside it,
        // so the row's path keeps the exact bytes.
        append_lossy_utf8(name, e.name);
        const bool is_dir = e.kind == platform::DirEntryKind::Directory;
        const std::string extension = is_dir ? std::string() : extension_of_name(name);
        rows.add(e.name, name, extension, is_dir ? 0 : e.size,
                 file_time_from_unix(e.mtime_seconds, e.mtime_nanoseconds), is_dir,
                 e.kind == platform::DirEntryKind::Symlink, hidden);
    });
    if (!res) {
        // A missing folder says so, with the system's number as every system error has it.
        if (res.error().os_code == ENOENT) {
            // The last match is cut out with all that follows: "... (os error 2)" becomes "This
            // folder no longer exists (os error 2)".
            const std::size_t number = res.error().text.rfind(" (os error ");
            std::string text = text_folder_gone();
            if (number != std::string::npos) text += res.error().text.substr(number);
            return std::unexpected(Error{std::move(text), ENOENT});
        }
        return std::unexpected(std::move(res.error()));
    }
    rows.shrink_to_fit();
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
        // A failed listing has no rows to sort, and its error is sent as it is.
        if (out.rows) sort_entries(*out.rows, column, order);
    } catch (const std::exception& e) {
        out.rows = std::unexpected(Error{e.what(), {}});
    }
    // Sent before the repaint request, so the frame it brings can find the result.
    sender.send(std::move(out));
    request_repaint();
}

}  // namespace tf
