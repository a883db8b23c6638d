#pragma once
// The archive kind of tab: a zip or 7z file browsed as a read-only folder tree. Its part
// of the tab is `ArchiveTabState` (archive/archive_index.h); what it shows, allows and
// copies out is its `TabLocation`. Entering an archive reads the member index on a worker
// while the tab already shows the archive's root.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_copy_item.h"
#include "archive/archive_index.h"
#include "archive/archive_read.h"
#include "pane/listing_rows.h"
#include "pane/tab.h"
#include "util/channel.h"
#include "util/error.h"
#include "util/path_compare.h"

namespace tf {

// What a tab showed before it began entering an archive, put back when the index cannot
// be read.
struct TabPlace {
    std::filesystem::path path;
    Listing entries;
    std::string filter;
    std::vector<std::filesystem::path> back;
    std::vector<std::filesystem::path> forward;
    std::string path_text;
    std::optional<std::string> listing_error;
    PathSet selection;
    std::size_t cursor = 0;
    bool focus_filter = false;
    std::optional<std::filesystem::path> listed_path;
};

// An archive being entered: the tab already shows the archive's root with no rows while a
// worker reads the index, which arrives over `receiver`.
struct ArchiveEntering {
    Receiver<ArchiveIndexResult> receiver;
    TabPlace before;
};

// Starts entering the archive file (of `kind`) in the tab, under the virtual root
// \ARCHIVE\<number>: a worker reads the index while the tab shows the archive's root with
// no rows, its history emptied. False when no worker could start (the tab is unchanged).
bool tab_enter_archive(Tab& tab, const std::filesystem::path& archive, ArchiveKind kind, std::uint64_t number,
                       bool show_hidden);

// Takes in the index of a tab entering an archive, without waiting: nullopt while it is
// still read (or the tab enters none); success once the tab shows the archive's root with
// its rows; the error when it could not be read, the tab then showing again what it
// showed before.
std::optional<Result<void>> tab_take_archive_index(Tab& tab, bool show_hidden);

// The rows of an archive folder from the member index: child folders (implied ones too)
// by bytes, then files in index order; unsorted by column and without the parent row.
std::vector<FileEntry> archive_folder_rows(const ArchiveTabState& archive, const std::filesystem::path& tab_path);

// The members a copy out of an archive tab writes: each listing entry of the tab that is
// among `sources`, in listing order, to `destination`/name; below a selected folder every
// member of the archive's index under it, in index order, to the matching place under the
// folder's destination. A member whose name would leave its folder's destination (a ".."
// component) is left out.
std::vector<ArchiveCopyItem> archive_copy_items(const Tab& tab, const std::vector<std::filesystem::path>& sources,
                                                const std::filesystem::path& destination);

}  // namespace tf
