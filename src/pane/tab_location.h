#pragma once
// What a tab shows: a local folder, a folder inside an archive or a folder on a server.
// The pane model, the actions and the job dispatch ask the tab's location
// (`Tab::location()`) what they need instead of asking the tab its kind. Each kind
// implements it beside its own subsystem (local folders in pane/local_folder.cpp, archives
// in archive/archive_tab.cpp, servers in remote/remote_tab.cpp), and the kind's part of the
// tab (`Tab::archive`, `Tab::remote`) holds its state. Whoever gives a tab such a part
// (entering an archive, a connection) wires the kind in.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "util/channel.h"
#include "util/error.h"
#include "zembops/job.h"

namespace tf {

struct Tab;

// What a location lets the user do with its entries.
struct LocationAllows {
    bool write = false;        // new folders in it (new files: only with local_paths)
    bool rename = false;       // renaming its entries
    bool remove = false;       // deleting its entries
    bool trash = false;        // a deletion may go to the trash; otherwise every deletion is final
    bool copy_in = false;      // copying local files into it
    bool copy_out = false;     // copying its entries into a local folder
    bool local_paths = false;  // its paths are local files, which local file calls may take
};

// A job a location asks the queue for (the arguments of enqueue_job).
struct LocationJob {
    zembops::JobKind kind{};
    std::string title;
    std::vector<std::string> disk_keys;
    zembops::JobJournalInfo journal_info;
    zembops::StartFn start;
};

// An alert's title and text.
struct LocationAlert {
    std::string title;
    std::string text;
};

// How a local copy made on a worker ends: the copy's path, or why there is none.
using LocalCopyOutcome = std::variant<std::filesystem::path, LocationAlert>;

// A local copy under way on a worker; `if_silent` is the alert for a worker that ends
// without an answer.
struct LocalCopyPending {
    Receiver<LocalCopyOutcome> receiver;
    LocationAlert if_silent;
};

// A local copy of one entry: the file itself or a copy made at once (its path), a copy
// under way, or why there is none.
using LocalCopy = std::variant<std::filesystem::path, LocalCopyPending, LocationAlert>;

class TabLocation {
public:
    virtual ~TabLocation() = default;

    // Listing (the calls of pane/listing.h go through these).
    // Lists the tab's folder again (tab_reload_listing).
    virtual void reload(Tab& tab, bool show_hidden) const = 0;
    // Takes in a listing of its own finished on a worker; true when rows were installed.
    virtual bool take_listing(Tab& tab) const;
    // True while a listing of its own runs on a worker.
    virtual bool listing_pending(const Tab& tab) const;
    // Selects `path` alone, with the cursor on it, once the tab's listing is in (by
    // default at once).
    virtual void select_after_listing(Tab& tab, const std::filesystem::path& path) const;
    // Files may have changed (a job ended); `shown`: the tab is its pane's active tab. By
    // default listed again at once.
    virtual void files_changed(Tab& tab, bool shown, bool show_hidden) const;

    // Navigation.
    // True when the tab may go to `path`; a move elsewhere is ignored.
    virtual bool holds(const Tab& tab, const std::filesystem::path& path) const;
    // Where the parent step leads when it leaves the location (from an archive's root: the
    // folder holding the archive); none while the step stays inside.
    virtual std::optional<std::filesystem::path> exit_folder(const Tab& tab) const;

    // What it allows, and the changes it makes. Each change is asked only when allows()
    // has it; otherwise it fails with the refusal text.
    virtual LocationAllows allows() const = 0;
    // Why nothing can be created, renamed or deleted in it.
    virtual std::string read_only_text() const;
    // Why nothing can be copied into it.
    virtual std::string copy_in_refusal_text() const;
    // Why a new name cannot stand in its folders, beyond the rules of every name.
    virtual std::optional<std::string> name_refusal(std::string_view name) const;
    virtual Result<void> make_folder(const Tab& tab, const std::filesystem::path& path) const;
    virtual Result<void> rename(const Tab& tab, const std::filesystem::path& from,
                                const std::filesystem::path& to) const;
    // The job deleting the paths, to the trash unless `permanent` (where there is one).
    virtual Result<LocationJob> delete_job(const Tab& tab, const std::vector<std::filesystem::path>& paths,
                                           bool permanent) const;
    // The job copying local files into the tab's folder (a local destination takes the
    // copy or move of the job dispatch instead).
    virtual Result<LocationJob> copy_in_job(const Tab& tab, std::vector<std::filesystem::path> sources) const;
    // The job copying entries of the tab into a local folder, checked afterwards when
    // `verify` (a local source takes the copy or move of the job dispatch instead).
    virtual Result<LocationJob> copy_out_job(const Tab& tab, const std::vector<std::filesystem::path>& sources,
                                             const std::filesystem::path& destination, bool verify) const;
    // A local copy of the entry for opening or editing it, made in the private temporary
    // subfolder `temp_folder`.
    virtual LocalCopy local_copy(const Tab& tab, const std::filesystem::path& entry, const char* temp_folder) const = 0;

    // Display texts.
    // The location text of the path bar.
    virtual std::string location_text(const Tab& tab) const = 0;
    // The caption of the tab in the tab strip, and the name of the icon beside it.
    virtual std::string caption(const Tab& tab) const = 0;
    virtual std::string_view caption_icon() const = 0;
    // Where an entry lives, as the editor shows it under the file's name.
    virtual std::string entry_place_text(const Tab& tab, const std::filesystem::path& entry) const = 0;
};

// The local folder a tab shows when it is not given another kind.
const TabLocation& local_folder_location();

// "this operation is only possible in a local folder"
std::string text_local_folder_only();

// The file name of a local copy of `entry`: its last name as text, when that is a safe
// local file name (a name from an archive or a server is checked before it names a local
// file); otherwise the alert.
[[nodiscard]] std::expected<std::string, LocationAlert> local_copy_name(const std::filesystem::path& entry);

}  // namespace tf
