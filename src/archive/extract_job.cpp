#include "archive/extract_job.h"

#include <fmt/format.h>

#include "archive/archive_names.h"
#include "archive/archive_read.h"
#include "archive/entry_paths.h"
#include "archive/sevenz_reader.h"
#include "archive/zip_reader.h"
#include "platform/dest_tree.h"
#include "platform/positional_file.h"
#include "util/lang.h"
#include "zembops/job_start.h"

namespace tf {
namespace {

using zembops::JobReporter;

std::filesystem::path joined(const std::filesystem::path& root, std::span<const std::string> names) {
    std::filesystem::path p = root;
    for (const std::string& n : names) p /= n;
    return p;
}

bool has_parent_component(const std::filesystem::path& p) {
    for (const auto& c : p)
        if (c == "..") return true;
    return false;
}

void extract_zip(JobReporter& out, tf::Receiver<zembops::JobControl>& control, const std::filesystem::path& archive,
                 const std::filesystem::path& destination, const ArchiveJobHooks& hooks) {
    auto file = platform::PositionalFile::open(archive);
    if (!file) {
        out.item_error(archive, file.error().text);
        out.finished(0, 1);
        return;
    }
    auto zip = ZipArchive::open(std::move(*file));
    if (!zip) {
        out.item_error(archive, zip.error().text);
        out.finished(0, 1);
        return;
    }
    const std::uint64_t total = zip->count();
    out.started(total, 0);
    platform::DestTree tree(destination);
    std::uint64_t done = 0;
    std::uint64_t errors = 0;
    for (std::size_t i = 0; i < zip->count(); ++i) {
        if (zembops::poll_job_control(control)) {
            out.cancelled();
            return;
        }
        const ZipMember& m = zip->member(i);
        auto reader = zip->open_member(i);
        if (!reader) {
            ++errors;
            out.item_error(archive, reader.error().text);
            continue;
        }
        auto names = resolve_zip_entry_path(m.name);
        if (!names) {
            ++errors;
            out.item_error(std::filesystem::path(m.name), unsafe_entry_text());
            continue;
        }
        const std::filesystem::path target = joined(destination, *names);
        Result<void> r;
        if (stored_name_is_dir(m.name)) {
            r = tree.make_dirs(*names);
        } else if (names->empty()) {
            r = std::unexpected(os_error(EISDIR));
        } else {
            r = tree.make_dirs(std::span<const std::string>(*names).first(names->size() - 1));
            if (r) {
                PieceReader read = [&](void* buf, std::size_t n) { return reader->read(buf, n); };
                r = write_member_file(tree, *names, read, std::nullopt, hooks);
            }
        }
        if (!r) {
            ++errors;
            out.item_error(target, r.error().text);
            continue;
        }
        ++done;
        out.progress(target, done, total, 0, 0);
    }
    out.finished(done, errors);
}

std::string escaping_entry_text(std::string_view name) {
    return fmt::format("{} {}", tr("chemin d'entree non sur dans l'archive :", "unsafe entry path in the archive:"),
                       name);
}

std::string parent_component_text() {
    return std::string(
        tr("le chemin de destination contient un composant \"..\"", "the destination path holds a \"..\" component"));
}

void extract_7z(JobReporter& out, tf::Receiver<zembops::JobControl>& control, const std::filesystem::path& archive,
                const std::filesystem::path& destination, const ArchiveJobHooks& hooks) {
    out.started(0, 0);
    std::uint64_t done = 0;
    std::uint64_t errors = 0;
    auto fail_whole = [&](const Error& e) {
        ++errors;
        out.item_error(archive, e.text);
        out.finished(done, errors);
    };
    auto seven = SevenZipArchive::open(archive);
    if (!seven) return fail_whole(seven.error());
    platform::DestTree tree(destination);
    if (auto r = tree.make_root(); !r) return fail_whole(r.error());
    const bool bad_destination = has_parent_component(destination);
    bool cancelled = false;
    auto step = [&](const SevenZipEntry& entry, SevenZipDataReader& data) -> Result<WalkStep> {
        auto names = resolve_7z_entry_path(entry.name);
        if (!names) return std::unexpected(Error{escaping_entry_text(entry.name), std::nullopt});
        if (zembops::poll_job_control(control)) {
            cancelled = true;
            return WalkStep::Stop;
        }
        const std::filesystem::path target = joined(destination, *names);
        Result<void> r;
        if (bad_destination) {
            r = std::unexpected(Error{parent_component_text(), std::nullopt});
        } else if (entry.is_dir) {
            if (!tree.exists(*names)) r = tree.make_dirs(*names);
        } else if (names->empty()) {
            r = std::unexpected(os_error(EISDIR));
        } else {
            const auto parents = std::span<const std::string>(*names).first(names->size() - 1);
            if (!tree.exists(parents)) (void)tree.make_dirs(parents);
            PieceReader read = [&](void* buf, std::size_t n) { return data.read(buf, n); };
            std::optional<MemberTimes> times;
            if (entry.size > 0) times = MemberTimes{entry.accessed, entry.modified};
            r = write_member_file(tree, *names, read, times, hooks);
        }
        if (!r) {
            (void)data.discard();
            ++errors;
            out.item_error(target, r.error().text);
            return WalkStep::Continue;
        }
        ++done;
        out.progress(target, done, 0, 0, 0);
        return WalkStep::Continue;
    };
    auto walked = seven->walk(step);
    if (cancelled) {
        out.cancelled();
        return;
    }
    if (!walked) return fail_whole(walked.error());
    out.finished(done, errors);
}

}  // namespace

std::string unsupported_extraction_text() {
    return std::string(tr("Format d'archive non pris en charge (zip ou 7z uniquement).",
                          "Unsupported archive format (zip or 7z only)."));
}

void extract_archive_to_folder_thread(JobReporter& out, tf::Receiver<zembops::JobControl>& control,
                                      const std::filesystem::path& archive, const std::filesystem::path& destination,
                                      const ArchiveJobHooks& hooks) {
    const auto kind = archive_kind_of(archive);
    if (!kind) {
        out.item_error(archive, unsupported_extraction_text());
        out.finished(0, 1);
        return;
    }
    if (*kind == ArchiveKind::Zip) extract_zip(out, control, archive, destination, hooks);
    else extract_7z(out, control, archive, destination, hooks);
}

zembops::JobHandle spawn_extraction_job(std::filesystem::path archive, std::filesystem::path destination,
                                        ArchiveJobHooks hooks) {
    return zembops::launch_job(
        zembops::job_handle_title(zembops::JobKind::Extract),
        [archive = std::move(archive), destination = std::move(destination), hooks = std::move(hooks)](
            JobReporter& out, tf::Receiver<zembops::JobControl>& control) {
            extract_archive_to_folder_thread(out, control, archive, destination, hooks);
        });
}

zembops::StartFn start_fn_extract_entries(std::filesystem::path archive, std::filesystem::path destination) {
    return [archive = std::move(archive), destination = std::move(destination)]() mutable {
        return spawn_extraction_job(std::move(archive), std::move(destination));
    };
}

}  // namespace tf
