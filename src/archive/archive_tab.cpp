/*
 * Lets a tab browse an archive as folders computed from an in-memory member index. Entering starts
 * a worker, sets the tab's old place aside and shows an empty root; a later poll either installs
 * the index and lists the root again, or puts the old place back. From then on `ArchiveFolder`
 * answers for the tab, and each listing is derived afresh from the index without reading the disk.
 * Copies out start from the rows shown and the same index, while the bytes are read by a queued
 * job or a detached worker that holds its own copies of paths and names and never touches the tab.
 */
#include "archive/archive_tab.h"

#include <algorithm>
#include <exception>

#include <fmt/format.h>

#include "archive/archive_names.h"
#include "archive/copy_out_job.h"
#include "archive/member_copy.h"
#include "pane/listing.h"
#include "pane/navigation.h"
#include "pane/sort.h"
#include "platform/thread.h"
#include "util/lang.h"
#include "util/lossy_utf8.h"
#include "util/repaint.h"
#include "zembops/scheduler.h"

namespace tf {
namespace {

// 1 << 20 = 1,048,576, passed as the stack size for both the index worker and the local copy
// worker.
constexpr std::size_t kWorkerStack = 1u << 20;

std::string t(std::string_view fr, std::string_view en) { return std::string(tr(fr, en)); }

// Moves the fields out, so the tab holds no usable place afterwards; the caller has to give it a
// new one at once, as tab_enter_archive does through reset_to_root.
TabPlace take_place(Tab& tab) {
    TabPlace p;
    p.path = std::move(tab.path);
    p.entries = std::move(tab.entries);
    p.filter = std::move(tab.filter);
    p.back = std::move(tab.back);
    p.forward = std::move(tab.forward);
    p.path_text = std::move(tab.path_text);
    p.listing_error = std::move(tab.listing_error);
    p.selection = std::move(tab.selection);
    p.cursor = tab.cursor;
    p.focus_filter = tab.focus_filter;
    p.listed_path = std::move(tab.listed_path);
    return p;
}

// Mirrors take_place field by field: a field added to `TabPlace` has to appear in both, or it is
// lost when an archive cannot be read.
void put_back(Tab& tab, TabPlace p) {
    tab.path = std::move(p.path);
    tab.entries = std::move(p.entries);
    tab.filter = std::move(p.filter);
    tab.back = std::move(p.back);
    tab.forward = std::move(p.forward);
    tab.path_text = std::move(p.path_text);
    tab.listing_error = std::move(p.listing_error);
    tab.selection = std::move(p.selection);
    tab.cursor = p.cursor;
    tab.focus_filter = p.focus_filter;
    tab.listed_path = std::move(p.listed_path);
    // Counts on rather than returning to an old value, so the restored rows do not pass for a
    // listing that was numbered earlier.
    ++tab.listing_generation;
}

// The steps of a fresh entry into the archive's root.
void reset_to_root(Tab& tab, bool show_hidden) {
    // Needs `tab.archive` to be set already. Runs on entry with an empty index and again when the
    // index arrives; the second run also drops any history gathered in between and returns the tab
    // to the root.
    tab.back.clear();
    tab.forward.clear();
    tab.path = tab.archive->virtual_root;
    tab_list_afresh(tab, show_hidden);
}

bool contains_path(const std::vector<std::filesystem::path>& paths, const std::filesystem::path& p) {
    return std::any_of(paths.begin(), paths.end(), [&](const auto& q) { return paths_equal(q, p); });
}

// `base` joined with the '/'-separated names of `rel` (empty and "." names skipped);
// nullopt when a name is ".." so that an archive's member never lands outside `base`.
std::optional<std::filesystem::path> join_member_names(std::filesystem::path base, std::string_view rel) {
    std::size_t at = 0;
    while (at <= rel.size()) {
        // For "a//b" the pieces are "a", "" and "b": `at` goes 0, 2, 3 and then 5, past the size
        // of 4, which ends the loop. The min turns "no further slash" into the end of the text.
        const std::size_t end = std::min(rel.find('/', at), rel.size());
        const std::string_view name = rel.substr(at, end - at);
        if (name == "..") return std::nullopt;
        if (!name.empty() && name != ".") base /= path_from_utf8(name);
        at = end + 1;
    }
    return base;
}

// The alert of a member copy's outcome, made on its worker.
LocalCopyOutcome copy_outcome(MemberCopyOutcome outcome) {
    if (auto* failed = std::get_if<MemberReadFailed>(&outcome))
        return LocationAlert{t("Extraction impossible", "Cannot extract"), std::move(failed->text)};
    if (auto* unwritten = std::get_if<MemberWriteFailed>(&outcome))
        return LocationAlert{t("Ecriture temporaire impossible", "Cannot write temporary file"),
                             std::move(unwritten->text)};
    // Both failures have returned by now, so the outcome must hold `MemberCopied`; std::get would
    // throw on anything else.
    return std::move(std::get<MemberCopied>(outcome).path);
}

class ArchiveFolder final : public TabLocation {
public:
    // The rows come from the index on this thread; nothing is read from disk and
    // `show_hidden` has no say.
    void reload(Tab& tab, bool) const override {
        Listing rows = Listing::from_entries(tab.path, archive_folder_rows(*tab.archive, tab.path));
        // Sorted before the parent row is inserted, so that row takes no part in the sort.
        sort_entries(rows, tab.sort_column, tab.sort_order);
        // Also at the archive's root, where the row's path is \ARCHIVE: opening it leaves the
        // archive as the parent step does.
        if (auto parent = path_parent(tab.path)) rows.insert_parent(*parent);
        tab_install_rows(tab, std::move(rows), std::nullopt);
    }

    bool holds(const Tab& tab, const std::filesystem::path& path) const override {
        return path_is_under(path, tab.archive->virtual_root);
    }

    // From the root: the folder holding the archive file (its own parent when it has none).
    std::optional<std::filesystem::path> exit_folder(const Tab& tab) const override {
        const ArchiveTabState& archive = *tab.archive;
        // Only the root has an exit; in a deeper folder nullopt tells the caller that the parent
        // is still inside the archive.
        if (!paths_equal(tab.path, archive.virtual_root)) return std::nullopt;
        auto holder = path_parent(archive.archive_path);
        return holder ? std::move(*holder) : archive.archive_path.parent_path();
    }

    LocationAllows allows() const override { return LocationAllows{.copy_out = true}; }

    std::string read_only_text() const override {
        return t("Navigation dans une archive en lecture seule : creation/renommage/suppression non pris en charge.",
                 "Read-only browsing inside an archive: create/rename/delete is not supported.");
    }

    std::string copy_in_refusal_text() const override {
        return t(
            "Impossible de copier dans une archive (navigation en lecture seule). Utilisez \"Compresser\" pour creer "
            "une archive.",
            "Cannot copy into an archive (read-only browsing). Use \"Compress\" to create an archive.");
    }

    // The members are extracted by a queued job; the archive is only read.
    Result<LocationJob> copy_out_job(const Tab& tab, const std::vector<std::filesystem::path>& sources,
                                     const std::filesystem::path& destination, bool) const override {
        const std::filesystem::path& archive_file = tab.archive->archive_path;
        // The list is made now, from the rows and index as they stand, because the tab may show
        // something else by the time the job starts.
        std::vector<ArchiveCopyItem> items = archive_copy_items(tab, sources, destination);
        return LocationJob{zembops::JobKind::Extract,
                           fmt::format("{} {}", tr("Extraire vers", "Extract to"), path_display(destination)),
                           zembops::disk_keys_of({archive_file, destination}), zembops::journal_info::None{},
                           [archive_file, destination, items = std::move(items)]() mutable {
                               // Moving the items out is why the lambda is mutable, and it makes
                               // the closure good for a single start.
                               return spawn_extract_job(archive_file, destination, std::move(items));
                           }};
    }

    // The member is copied by a worker; the copy is taken in once it is complete.
    LocalCopy local_copy(const Tab& tab, const std::filesystem::path& entry, const char* temp_folder) const override {
        // An entry without a usable local name ends here with its alert, before a channel or
        // thread exists.
        const auto name = local_copy_name(entry);
        if (!name) return name.error();
        const ArchiveTabState& archive = *tab.archive;
        std::string inner = relative_slash_path(archive.virtual_root, entry);
        auto [tx, rx] = make_channel<LocalCopyOutcome>();
        // The worker gets its own copies of everything, as the tab may change or close while it
        // runs. `temp_folder` must not be null: its text is copied into a string here, so the
        // pointer need not outlive the call.
        const bool started = platform::spawn_detached_thread(
            [tx = std::move(tx), archive_path = archive.archive_path, inner = std::move(inner),
             which = std::string(temp_folder), file_name = *name]() {
                try {
                    tx.send(copy_outcome(copy_member_to_temp(archive_path, inner, which, file_name)));
                } catch (const std::exception& e) {
                    // An exception is reported as a failed read, so the waiting side still
                    // receives an outcome.
                    tx.send(copy_outcome(MemberReadFailed{e.what()}));
                }
                request_repaint();
            },
            kWorkerStack);
        if (!started)
            return LocationAlert{
                t("Extraction impossible", "Cannot extract"),
                t("le travail en arriere-plan n'a pas pu demarrer", "the background work could not start")};
        // The alert travels with the receiver for the case where the worker ends without having
        // sent an outcome.
        return LocalCopyPending{std::move(rx), LocationAlert{t("Extraction impossible", "Cannot extract"),
                                                             t("la copie s'est arretee sans reponse",
                                                               "the copy stopped without an answer")}};
    }

    // "photos.zip:\2019\summer"
    std::string location_text(const Tab& tab) const override {
        const ArchiveTabState& archive = *tab.archive;
        std::string out = path_display(archive.archive_path.filename());
        out += ":\\";
        // For the folder \ARCHIVE\3\2019\summer this is "2019/summer"; the slashes are then turned
        // round for display.
        std::string inner = relative_slash_path(archive.virtual_root, tab.path);
        std::replace(inner.begin(), inner.end(), '/', '\\');
        out += inner;
        return out;
    }

    // The archive's file name at its root, else the folder's name.
    std::string caption(const Tab& tab) const override {
        if (paths_equal(tab.path, tab.archive->virtual_root)) return path_display(tab.archive->archive_path.filename());
        if (auto last = path_last_name(tab.path)) return lossy_utf8(*last);
        return {};
    }

    std::string_view caption_icon() const override { return "file-archive"; }

    std::string entry_place_text(const Tab& tab, const std::filesystem::path&) const override {
        return fmt::format("{} (archive)", path_display(tab.archive->archive_path));
    }
};

}  // namespace

const TabLocation& ArchiveTabState::tab_location() {
    // One object serves all archive tabs, which works because it has no fields: what differs
    // between tabs comes in through the `Tab` argument.
    static const ArchiveFolder archive;
    return archive;
}

bool tab_enter_archive(Tab& tab, const std::filesystem::path& archive, ArchiveKind kind, std::uint64_t number,
                       bool show_hidden) {
    auto [tx, rx] = make_channel<ArchiveIndexResult>();
    const bool started = platform::spawn_detached_thread(
        [tx = std::move(tx), archive, kind]() mutable { archive_index_thread(std::move(tx), archive, kind); },
        kWorkerStack);
    // The worker is started before the tab is touched, so a failed start has nothing to undo.
    if (!started) return false;
    // The old place must be taken before the lines below overwrite the path and history.
    tab.entering_archive = ArchiveEntering{std::move(rx), take_place(tab)};
    // The index starts empty, which is why the root has no member rows until
    // tab_take_archive_index fills it.
    tab.archive = ArchiveTabState{archive, archive_virtual_root(number), {}};
    reset_to_root(tab, show_hidden);
    return true;
}

std::optional<Result<void>> tab_take_archive_index(Tab& tab, bool show_hidden) {
    if (!tab.entering_archive) return std::nullopt;
    if (!tab.archive) {  // the tab left the archive before its index came
        tab.entering_archive.reset();
        return std::nullopt;
    }
    ArchiveIndexResult result;
    switch (tab.entering_archive->receiver.try_recv(result)) {
        case RecvStatus::Empty: return std::nullopt;
        // The sender went away without a message. This is turned into an error so that the tab
        // takes the same way back as after a failed read, instead of waiting for ever.
        case RecvStatus::Closed:
            result = std::unexpected(Error{
                t("la lecture de l'archive s'est arretee sans reponse", "the archive read stopped without an answer"),
                std::nullopt});
            break;
        case RecvStatus::Value: break;
    }
    // Moved out first because `before` is still needed on failure, while the field itself has to
    // be empty so that later polls return nullopt.
    ArchiveEntering entering = std::move(*tab.entering_archive);
    tab.entering_archive.reset();
    if (result) {
        tab.archive->index = std::move(*result);
        reset_to_root(tab, show_hidden);
        return Result<void>{};
    }
    // Whatever was done in the tab since entering is discarded: path, history, filter and
    // selection are replaced together by those from before.
    tab.archive.reset();
    put_back(tab, std::move(entering.before));
    return std::unexpected(std::move(result.error()));
}

std::vector<FileEntry> archive_folder_rows(const ArchiveTabState& archive, const std::filesystem::path& tab_path) {
    // The prefix ends with exactly one '/', so for the folder "docs" it is "docs/" and a member
    // "docs2/a.txt" does not match. At the root it is empty and every name matches.
    std::string prefix = relative_slash_path(archive.virtual_root, tab_path);
    while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
    if (!prefix.empty()) prefix.push_back('/');

    // Views into the index's names, valid because the index stays unchanged during the call.
    std::vector<std::string_view> folders;
    std::vector<FileEntry> files;
    for (const ArchiveIndexEntry& m : archive.index) {
        const std::string_view name = m.name;
        if (name.size() < prefix.size() || !name.starts_with(prefix) || name.size() == prefix.size()) continue;
        // "a/../b", "a//b", "./a": kept in the index, never a row.
        if (member_name_has_bad_component(name)) continue;
        const std::string_view rest = name.substr(prefix.size());
        const std::size_t slash = rest.find('/');
        if (slash != std::string_view::npos) {
            // With the prefix "docs/", the member "docs/2019/a.jpg" leaves "2019/a.jpg" and yields
            // the folder "2019", even if the archive has no record for that folder.
            folders.push_back(rest.substr(0, slash));
        } else if (m.is_dir) {
            folders.push_back(rest);
        } else {
            // Files are not merged: two members with the same name give two rows.
            FileEntry e;
            e.name = std::string(rest);
            e.path = path_join(tab_path, rest);
            e.extension = extension_of_name(rest);
            e.size = m.size;
            e.modified = m.modified;
            files.push_back(std::move(e));
        }
    }
    // A folder was pushed once for each member below it; unique removes only neighbouring
    // duplicates, so the sort has to come first.
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());

    std::vector<FileEntry> rows;
    rows.reserve(folders.size() + files.size() + 1);
    for (std::string_view f : folders) {
        // Just the name, path and folder flag are set. A size or time in the folder's own record
        // is not carried over.
        FileEntry e;
        e.name = std::string(f);
        e.path = path_join(tab_path, f);
        e.is_dir = true;
        rows.push_back(std::move(e));
    }
    std::move(files.begin(), files.end(), std::back_inserter(rows));
    return rows;
}

std::vector<ArchiveCopyItem> archive_copy_items(const Tab& tab, const std::vector<std::filesystem::path>& sources,
                                                const std::filesystem::path& destination) {
    std::vector<ArchiveCopyItem> out;
    if (!tab.archive) return out;
    const ArchiveTabState& archive = *tab.archive;
    // Driven by the rows, not by `sources`: a source that is not among the tab's entries is
    // silently ignored, and the parent row is never copied even if its path was passed.
    for (const RowView e : tab.entries) {
        if (e.is_parent || !contains_path(sources, e.path())) continue;
        // The name becomes a single component below `destination`, so names that mean another
        // place or contain a '/' are skipped.
        if (e.name.empty() || e.name == "." || e.name == ".." || e.name.find('/') != std::string_view::npos) continue;
        const std::string inner = relative_slash_path(archive.virtual_root, e.path());
        const std::filesystem::path target = destination / path_from_utf8(e.name);
        // The folder's own item goes in ahead of its members, so a folder with nothing in the
        // index below it still yields an item.
        out.push_back(ArchiveCopyItem{inner, target, e.is_dir});
        if (!e.is_dir) continue;
        std::string_view trimmed(inner);
        while (!trimmed.empty() && trimmed.front() == '/') trimmed.remove_prefix(1);
        while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
        const std::string prefix = std::string(trimmed) + "/";
        for (const ArchiveIndexEntry& m : archive.index) {
            // Needs at least one character after the prefix, so a record equal to the prefix is
            // not added a second time.
            if (m.name.size() <= prefix.size() || !m.name.starts_with(prefix)) continue;
            // For the folder "docs" copied to D:\out, the member "docs/2019/a.jpg" loses "docs/"
            // and lands at D:\out\docs\2019\a.jpg.
            auto member_target = join_member_names(target, std::string_view(m.name).substr(prefix.size()));
            if (!member_target) continue;
            // Keeps the full index name, since that is what the member is looked up by in the
            // archive; only the destination is relative to the folder.
            out.push_back(ArchiveCopyItem{m.name, std::move(*member_target), m.is_dir});
        }
    }
    return out;
}

}  // namespace tf
