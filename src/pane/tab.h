#pragma once
// Panes and tabs: the records the rest of the pane model works on,
// and the operations that create, name, duplicate and close tabs.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pane/file_entry.h"
#include "pane/listing_rows.h"
#include "pane/local_listing.h"
#include "pane/tab_location.h"
#include "pane/tab_slot.h"
#include "pane/types.h"
#include "util/channel.h"
#include "util/path_compare.h"

namespace tf {

// Where a refusal that needs no acknowledgement goes: the App wires it to
// `set_status_message`. An empty sink drops the text.
using StatusSink = std::function<void(std::string)>;

// The parts of a tab that other subsystems define: the remote part
// (remote/remote_fs.h), the archive part (archive/archive_index.h) and an archive being
// entered (archive/archive_tab.h).
struct RemoteTabState;
struct ArchiveTabState;
struct ArchiveEntering;

// A local listing under way on a worker: its receiving end, the folder asked for and the
// row to select once it is in.
struct LocalListingPending {
    Receiver<SortedListing> receiver;
    std::filesystem::path folder;
    std::optional<std::filesystem::path> select_after;
};

struct Tab {
    // The fields, in its order.
    std::filesystem::path path;
    Listing entries;
    std::string filter;
    std::vector<std::filesystem::path> back;
    std::vector<std::filesystem::path> forward;
    std::string path_text;
    std::optional<std::string> listing_error;
    TabSlot<RemoteTabState> remote;
    TabSlot<ArchiveTabState> archive;
    PathSet selection;
    std::size_t cursor = 0;
    SortOrder sort_order = SortOrder::Asc;
    bool focus_filter = false;
    bool scroll_to_cursor = false;
    bool pinned = false;
    SortColumn sort_column = SortColumn::Name;

    // Beyond the stored record:
    // the location `entries` and `path_text` were last installed for; absent before the
    // first listing. An install writes `path_text` only when the folder changed.
    std::optional<std::filesystem::path> listed_path;
    // Grows by one at every install that replaces `entries` (the filter cache's key).
    std::uint64_t listing_generation = 0;
    // Present from entering an archive until its index arrived (or the tab left it).
    TabSlot<ArchiveEntering> entering_archive;
    // The local listing still under way after the wait of a reload (tab_take_local_listing).
    std::optional<LocalListingPending> local_listing;
    // Files may have changed since the listing (a job ended): listed again when next shown.
    bool listing_stale = false;

    // Neither remote nor archive: a local folder. What the tab allows is asked of
    // location(); this says only which kind it is.
    bool is_local() const { return !remote && !archive; }
    // What the tab shows: its archive part, else its remote part, else a local folder.
    const TabLocation& location() const;
    // Drops the parts that showed another kind: the tab shows a local folder again.
    void leave_location();
};

struct Pane {
    std::vector<Tab> tabs;  // never empty
    std::size_t active = 0;
};

inline Tab& active_tab(Pane& p) { return p.tabs[p.active]; }
inline const Tab& active_tab(const Pane& p) { return p.tabs[p.active]; }

// A fresh local tab on the path, listed once with the given show_hidden flag.
Tab tab_new(std::filesystem::path path, bool show_hidden);
// A pane whose only tab is tab_new(path, show_hidden).
Pane new_pane(std::filesystem::path path, bool show_hidden);
// The caption of the tab in the tab strip.
std::string tab_title(const Tab& tab);
// Appends tab_new(active tab's path) and makes it active (Ctrl+T, the "+" button).
void duplicate_active_tab(Pane& pane, bool show_hidden);
// Closes one tab: out of range or last tab ignored; a pinned tab refused with a status text.
void close_tab(Pane& pane, std::size_t index, const StatusSink& status);

}  // namespace tf
