#include "app/job_dispatch.h"

#include <algorithm>

#include <fmt/format.h>

#include "app/app.h"
#include "archive/copy_out_job.h"
#include "pane/navigation.h"
#include "pane/selection.h"
#include "remote/remote_jobs.h"
#include "util/lang.h"
#include "util/lossy_utf8.h"
#include "util/path_compare.h"
#include "zembops/job_start.h"
#include "zembops/scheduler.h"

namespace tf {
namespace {

enum class TabKind { Local, Archive, Remote };

// Inside an archive wins over remote: a remote tab browsing an archive is an archive tab.
TabKind kind_of(const Tab& tab) {
    if (tab.archive) return TabKind::Archive;
    if (tab.remote) return TabKind::Remote;
    return TabKind::Local;
}

bool contains_path(const std::vector<std::filesystem::path>& paths, const std::filesystem::path& p) {
    return std::any_of(paths.begin(), paths.end(), [&](const auto& q) { return paths_equal(q, p); });
}

void refuse(App& app, std::string_view text) {
    show_alert(app, std::string(tr("Action impossible", "Action not allowed")), std::string(text));
}

// `base` joined with the '/'-separated names of `rel` (empty and "." names skipped);
// nullopt when a name is ".." so that an archive's member never lands outside `base`.
std::optional<std::filesystem::path> join_member_names(std::filesystem::path base, std::string_view rel) {
    std::size_t at = 0;
    while (at <= rel.size()) {
        const std::size_t end = std::min(rel.find('/', at), rel.size());
        const std::string_view name = rel.substr(at, end - at);
        if (name == "..") return std::nullopt;
        if (!name.empty() && name != ".") base /= std::string(name);
        at = end + 1;
    }
    return base;
}

void enqueue_upload(App& app, const Tab& destination, std::vector<std::filesystem::path> sources) {
    const RemoteTabState& remote = *destination.remote;
    std::string title = fmt::format("{} {}", tr("Envoyer vers", "Send to"), remote_display_url(remote.location));
    enqueue_job(app, zembops::JobKind::Upload, std::move(title), {}, zembops::journal_info::None{},
                spawn_upload_job(remote.location, std::move(sources), remote_join_path(remote, destination.path)));
}

// The listing entries of the remote tab that are among `sources`, in listing order.
std::vector<RemoteSourceItem> remote_source_items(const Tab& source,
                                                  const std::vector<std::filesystem::path>& sources) {
    const RemoteTabState& remote = *source.remote;
    std::vector<RemoteSourceItem> items;
    for (const RowView e : source.entries)
        if (!e.is_parent && contains_path(sources, e.path()))
            items.push_back(
                RemoteSourceItem{remote_join_path(remote, e.path()), std::string(e.name), e.size, e.is_dir});
    return items;
}

void enqueue_download(App& app, const Tab& source, const std::vector<std::filesystem::path>& sources,
                      const std::filesystem::path& destination) {
    const RemoteTabState& remote = *source.remote;
    std::string title =
        fmt::format("{} {}", tr("Recevoir depuis", "Receive from"), remote_display_url(remote.location));
    enqueue_job(app, zembops::JobKind::Download, std::move(title), {}, zembops::journal_info::None{},
                spawn_download_job(remote.location, remote_source_items(source, sources), destination,
                                   app.config.verify_after_copy));
}

void enqueue_archive_copy(App& app, const Tab& source, const std::vector<std::filesystem::path>& sources,
                          const std::filesystem::path& destination) {
    const std::filesystem::path& archive_file = source.archive->archive_path;
    std::vector<ArchiveCopyItem> items = archive_copy_items(source, sources, destination);
    std::vector<std::string> keys = zembops::disk_keys_of({archive_file, destination});
    std::string title = fmt::format("{} {}", tr("Extraire vers", "Extract to"), lossy_utf8(destination.native()));
    enqueue_job(app, zembops::JobKind::Extract, std::move(title), std::move(keys), zembops::journal_info::None{},
                [archive_file, destination, items = std::move(items)]() mutable {
                    return spawn_extract_job(archive_file, destination, std::move(items));
                });
}

}  // namespace

void enqueue_job(App& app, zembops::JobKind kind, std::string title, std::vector<std::string> disk_keys,
                 zembops::JobJournalInfo journal_info, zembops::StartFn start) {
    zembops::enqueue_job(app.job_queue, kind, std::move(title), std::move(disk_keys), std::move(journal_info),
                         std::move(start));
}

void enqueue_copy_move_job(App& app, bool is_move, std::vector<std::filesystem::path> sources,
                           std::filesystem::path destination) {
    std::vector<std::filesystem::path> keyed = sources;
    keyed.push_back(destination);
    std::vector<std::string> keys = zembops::disk_keys_of(keyed);
    const std::string verb(is_move ? tr("Deplacer", "Move") : tr("Copier", "Copy"));
    std::string title = fmt::format("{} {} {}", verb, tr("vers", "to"), lossy_utf8(destination.native()));
    zembops::JobJournalInfo info;
    if (is_move) info = zembops::journal_info::Move{sources, destination, {}};
    else info = zembops::journal_info::Copy{sources, destination};
    const bool verify = !is_move && app.config.verify_after_copy;
    auto start = zembops::start_fn_copy_move(std::move(sources), std::move(destination), is_move, verify);
    enqueue_job(app, is_move ? zembops::JobKind::Move : zembops::JobKind::Copy, std::move(title), std::move(keys),
                std::move(info), std::move(start));
}

std::vector<ArchiveCopyItem> archive_copy_items(const Tab& tab, const std::vector<std::filesystem::path>& sources,
                                                const std::filesystem::path& destination) {
    std::vector<ArchiveCopyItem> out;
    if (!tab.archive) return out;
    const ArchiveTabState& archive = *tab.archive;
    for (const RowView e : tab.entries) {
        if (e.is_parent || !contains_path(sources, e.path())) continue;
        if (e.name.empty() || e.name == "." || e.name == ".." || e.name.find('/') != std::string_view::npos) continue;
        const std::string inner = relative_slash_path(archive.virtual_root, e.path());
        const std::filesystem::path target = destination / e.name;
        out.push_back(ArchiveCopyItem{inner, target, e.is_dir});
        if (!e.is_dir) continue;
        std::string_view trimmed(inner);
        while (!trimmed.empty() && trimmed.front() == '/') trimmed.remove_prefix(1);
        while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
        const std::string prefix = std::string(trimmed) + "/";
        for (const ArchiveIndexEntry& m : archive.index) {
            if (m.name.size() <= prefix.size() || !m.name.starts_with(prefix)) continue;
            auto member_target = join_member_names(target, std::string_view(m.name).substr(prefix.size()));
            if (!member_target) continue;
            out.push_back(ArchiveCopyItem{m.name, std::move(*member_target), m.is_dir});
        }
    }
    return out;
}

void start_copy_move(App& app, bool is_move) {
    const Tab& source = active_tab(app.active_pane());
    const Tab& destination = active_tab(app.pane(other_side(app.active_side)));
    std::vector<std::filesystem::path> sources = tab_selected_paths(source);
    if (sources.empty()) return;
    if (paths_equal(source.path, destination.path)) {
        refuse(app, tr("La source et la destination sont identiques. Changez le dossier de l'autre panneau.",
                       "Source and destination are the same. Change the other pane's folder."));
        return;
    }
    const std::string_view into_archive =
        tr("Impossible de copier dans une archive (navigation en lecture seule). Utilisez \"Compresser\" pour creer "
           "une archive.",
           "Cannot copy into an archive (read-only browsing). Use \"Compress\" to create an archive.");
    const std::string_view move_not_supported =
        tr("Deplacement non pris en charge entre local et distant/archive. Utilisez Copier (F5) puis supprimez la "
           "source separement.",
           "Move not supported between local and remote/archive. Use Copy (F5) then delete the source separately.");
    const std::string_view between_virtual =
        tr("Copie directe entre deux emplacements distants ou archives non prise en charge. Passez par un dossier "
           "local.",
           "Direct copy between two remote or archive locations is not supported. Go through a local folder.");
    const TabKind from = kind_of(source);
    const TabKind to = kind_of(destination);
    if (from == TabKind::Local) {
        switch (to) {
            case TabKind::Local: enqueue_copy_move_job(app, is_move, std::move(sources), destination.path); return;
            case TabKind::Archive: refuse(app, into_archive); return;
            case TabKind::Remote:
                if (is_move) refuse(app, move_not_supported);
                else enqueue_upload(app, destination, std::move(sources));
                return;
        }
    }
    if (to != TabKind::Local) {
        refuse(app, between_virtual);
        return;
    }
    if (is_move) {
        refuse(app, move_not_supported);
        return;
    }
    if (from == TabKind::Archive) enqueue_archive_copy(app, source, sources, destination.path);
    else enqueue_download(app, source, sources, destination.path);
}

}  // namespace tf
