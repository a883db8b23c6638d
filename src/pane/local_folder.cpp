// The local folder kind of tab: a folder of the local disk, listed on a worker.
#include <fmt/format.h>

#include "pane/listing.h"
#include "pane/tab.h"
#include "pane/tab_location.h"
#include "platform/file_ops.h"
#include "util/lang.h"
#include "util/lossy_utf8.h"
#include "util/path_compare.h"
#include "zembops/job_start.h"
#include "zembops/scheduler.h"

namespace tf {
namespace {

class LocalFolder final : public TabLocation {
public:
    void reload(Tab& tab, bool show_hidden) const override { tab_start_local_listing(tab, show_hidden); }

    // A hidden tab waits until it is shown: listing it now would only be done again.
    void files_changed(Tab& tab, bool shown, bool show_hidden) const override {
        if (shown) tab_reload_listing(tab, show_hidden);
        else tab.listing_stale = true;
    }

    LocationAllows allows() const override {
        return LocationAllows{.write = true,
                              .rename = true,
                              .remove = true,
                              .trash = true,
                              .copy_in = true,
                              .copy_out = true,
                              .local_paths = true};
    }

    Result<void> make_folder(const Tab&, const std::filesystem::path& path) const override {
        return platform::make_dir(path);
    }

    // Never over another item; a change of letter case alone goes through.
    Result<void> rename(const Tab&, const std::filesystem::path& from, const std::filesystem::path& to) const override {
        return platform::rename_noreplace(from, to);
    }

    Result<LocationJob> delete_job(const Tab&, const std::vector<std::filesystem::path>& paths,
                                   bool permanent) const override {
        return LocationJob{zembops::JobKind::Delete,
                           fmt::format(fmt::runtime(tr("Supprimer {} element(s)", "Delete {} item(s)")), paths.size()),
                           zembops::disk_keys_of(paths), zembops::journal_info::Delete{permanent, paths},
                           zembops::spawn_delete_job(paths, permanent)};
    }

    // The file itself.
    LocalCopy local_copy(const Tab&, const std::filesystem::path& entry, const char*) const override { return entry; }

    std::string location_text(const Tab& tab) const override { return path_display(tab.path); }

    std::string caption(const Tab& tab) const override {
        if (auto last = path_last_name(tab.path)) return lossy_utf8(*last);
        return path_display(tab.path);
    }

    std::string_view caption_icon() const override { return "folder"; }

    // The folder holding the entry.
    std::string entry_place_text(const Tab&, const std::filesystem::path& entry) const override {
        const auto parent = path_parent(entry);
        return parent ? path_display(*parent) : std::string();
    }
};

}  // namespace

const TabLocation& local_folder_location() {
    static const LocalFolder local;
    return local;
}

}  // namespace tf
