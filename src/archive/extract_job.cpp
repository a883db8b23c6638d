#include "archive/extract_job.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "archive/archive_names.h"
#include "archive/archive_read.h"
#include "archive/entry_paths.h"
#include "archive/sevenz_reader.h"
#include "archive/work_pool.h"
#include "archive/write_room.h"
#include "archive/zip_reader.h"
#include "platform/dest_tree.h"
#include "platform/name_case.h"
#include "platform/origin_mark.h"
#include "platform/positional_file.h"
#include "util/lang.h"
#include "util/name_claims.h"
#include "util/path_utf8.h"
#include "zembops/job_start.h"

namespace tf {
namespace {

using zembops::JobReporter;

std::string joined_with_slashes(std::span<const std::string> names) {
    std::string out;
    for (const std::string& n : names) {
        if (!out.empty()) out.push_back('/');
        out += n;
    }
    return out;
}

std::filesystem::path joined(const std::filesystem::path& root, std::span<const std::string> names) {
    std::filesystem::path p = root;
    for (const std::string& n : names) p /= path_from_utf8(n);
    return p;
}

}  // namespace

Result<void> give_origin_mark(const std::filesystem::path& file, const std::optional<std::string>& mark) {
    if (!mark) return {};
    if (auto marked = platform::write_origin_mark(file, *mark); !marked)
        return std::unexpected(Error{platform::origin_mark_failed_text(marked.error()), std::nullopt});
    return {};
}

namespace {

bool has_parent_component(const std::filesystem::path& p) {
    for (const auto& c : p)
        if (c == "..") return true;
    return false;
}

// One zip entry of an extraction: what the job's thread prepared (the resolved names, the
// folder of a file), then what a worker did with it (the member fetched, its data
// written into an unnamed file).
struct ZipUnit {
    std::size_t index = 0;
    std::optional<std::vector<std::string>> names;  // none: unsafe
    bool is_dir = false;
    std::optional<Error> prepare_error;  // its folders could not be made
    std::optional<platform::DestFolder> folder;
    std::size_t ticket = 0;
    // The worker's results.
    std::optional<Error> open_error;   // the member cannot be fetched
    std::optional<Error> write_error;  // the file cannot be made or written
    std::optional<platform::PendingFile> file;
};

// A worker's part of one entry: fetches the member and, for a file, writes its data into
// a new unnamed file of its folder.
void write_zip_unit(const ZipArchive& zip, ZipUnit& u, const ArchiveJobHooks& hooks) {
    auto reader = zip.open_member(u.index);
    if (!reader) {
        u.open_error = reader.error();
        return;
    }
    if (!u.folder) return;
    PieceReader read = [&](void* buf, std::size_t n) { return reader->read(buf, n); };
    auto file = write_member_data(*u.folder, u.names->back(), read, zip.member(u.index).uncompressed_size, hooks);
    if (!file) u.write_error = file.error();
    else u.file = std::move(*file);
}

// What the files of the archive declare, added up (at most the largest count).
std::uint64_t declared_file_bytes(const ZipArchive& zip) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < zip.count(); ++i) {
        const ZipMember& m = zip.member(i);
        if (!stored_name_is_dir(m.name)) sum = add_declared(sum, m.uncompressed_size);
    }
    return sum;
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
    // No member is written past its declared size (the reader fails it there, and its
    // unnamed file is dropped), so what the members declare bounds what the extraction
    // writes: an archive declaring more than the destination can take is refused whole
    // before anything is written.
    if (auto refusal = room_refusal(declared_file_bytes(*zip), destination_free_bytes(destination, hooks))) {
        out.item_error(destination, *refusal);
        out.finished(0, 1);
        return;
    }
    const std::uint64_t total = zip->count();
    out.started(total, 0);
    platform::DestTree tree(destination);
    std::uint64_t done = 0;
    std::uint64_t errors = 0;
    // Two members that land under one name (equal after a dropped prefix, or differing in
    // case where the destination finds names without case): the first one written stays.
    RunNameClaims claims(platform::folder_names_ignore_case(destination));
    const std::optional<std::string> mark = platform::read_origin_mark(archive);

    // Members are fetched and written into unnamed files on the pool, a few tasks ahead;
    // each gets its name here, in directory order, after the control check of its entry,
    // so a cancel leaves no entry after it and no partial file under any name.
    std::deque<std::unique_ptr<ZipUnit>> ahead;
    WorkPool pool(archive_pool_threads());
    const std::size_t window = std::max<std::size_t>(4, 2 * std::size_t{pool.threads()});
    constexpr std::size_t kEntriesPerTask = 8;
    constexpr std::uint64_t kBytesPerTask = 256 * 1024;
    std::size_t next = 0;
    std::size_t tasks = 0;                                      // tasks given whose entries are not all named yet
    std::deque<std::pair<std::size_t, std::size_t>> task_ends;  // (last entry + 1, ticket)
    auto prepare = [&](std::size_t i) {
        auto u = std::make_unique<ZipUnit>();
        u->index = i;
        const ZipMember& m = zip->member(i);
        u->names = resolve_zip_entry_path(m.name);
        u->is_dir = stored_name_is_dir(m.name);
        // The folders of a file are made ahead for the worker, unless the directory
        // already tells that the member cannot be read.
        const bool readable = !m.encrypted() && zip_method_supported(m.method);
        if (u->names && !u->is_dir && !u->names->empty() && readable) {
            const auto parents = std::span<const std::string>(*u->names).first(u->names->size() - 1);
            auto made = tree.make_dirs(parents);
            auto f = made ? tree.folder(parents) : std::unexpected(made.error());
            if (f) u->folder = std::move(*f);
            else u->prepare_error = f.error();
        }
        return u;
    };
    auto top_up = [&] {
        while (tasks < window && next < zip->count()) {
            std::vector<ZipUnit*> run;
            std::uint64_t bytes = 0;
            while (run.size() < kEntriesPerTask && next < zip->count() && (run.empty() || bytes < kBytesPerTask)) {
                bytes += zip->member(next).uncompressed_size;
                ahead.push_back(prepare(next++));
                run.push_back(ahead.back().get());
            }
            const ZipArchive* z = &*zip;
            const std::size_t ticket = pool.submit([run, z, &hooks] {
                for (ZipUnit* u : run) {
                    try {
                        write_zip_unit(*z, *u, hooks);
                    } catch (...) {
                        // Its file, if any, is dropped unnamed; the next entries still run.
                        u->file.reset();
                        u->write_error = member_write_interrupted();
                    }
                }
            });
            for (ZipUnit* u : run) u->ticket = ticket;
            task_ends.emplace_back(next, ticket);
            ++tasks;
        }
    };
    for (std::size_t i = 0; i < zip->count(); ++i) {
        if (zembops::poll_job_control(control)) {
            pool.cancel();
            out.cancelled();
            return;
        }
        top_up();
        std::unique_ptr<ZipUnit> u = std::move(ahead.front());
        ahead.pop_front();
        if (!task_ends.empty() && task_ends.front().first == i + 1) {
            task_ends.pop_front();
            --tasks;
        }
        pool.wait(u->ticket);
        if (u->open_error) {
            ++errors;
            out.item_error(archive, u->open_error->text);
            continue;
        }
        const ZipMember& m = zip->member(i);
        if (!u->names) {
            ++errors;
            out.item_error(path_from_utf8(m.name), refused_entry_text(m.name));
            continue;
        }
        const std::filesystem::path target = joined(destination, *u->names);
        const std::string landing = joined_with_slashes(*u->names);
        Result<void> r;
        if (u->is_dir) r = tree.make_dirs(*u->names);
        else if (u->names->empty()) r = std::unexpected(os_error(EISDIR));
        else if (claims.held(landing)) r = std::unexpected(Error{name_claimed_text(), std::nullopt});
        else if (u->prepare_error) r = std::unexpected(*u->prepare_error);
        else if (u->write_error) r = std::unexpected(*u->write_error);
        else r = u->file->commit();
        if (r && !u->is_dir) r = give_origin_mark(target, mark);
        if (!r) {
            ++errors;
            out.item_error(target, r.error().text);
            continue;
        }
        if (!u->is_dir) claims.claim(landing);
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
    // As for a zip, what the entries declare is compared with the free space before
    // anything is written (their headers read once more, without decoding any data); no
    // entry is written past its declared size, and one without a declared size draws on
    // what is left of the free space as it is written.
    const std::optional<std::uint64_t> free = destination_free_bytes(destination, hooks);
    if (free) {
        auto entries = read_7z_entries(archive);
        if (!entries) return fail_whole(entries.error());
        if (auto refusal = room_refusal(declared_7z_bytes(*entries), free)) {
            out.item_error(destination, *refusal);
            out.finished(0, 1);
            return;
        }
    }
    WriteRoom room(free);
    platform::DestTree tree(destination);
    if (auto r = tree.make_root(); !r) return fail_whole(r.error());
    const bool bad_destination = has_parent_component(destination);
    RunNameClaims claims(platform::folder_names_ignore_case(destination));  // as for a zip
    const std::optional<std::string> mark = platform::read_origin_mark(archive);
    bool cancelled = false;
    auto step = [&](const SevenZipEntry& entry, SevenZipDataReader& data) -> Result<WalkStep> {
        auto names = resolve_7z_entry_path(entry.name);
        if (!names) {
            auto why = entry_name_refusal(entry.name);
            if (!why) return std::unexpected(Error{escaping_entry_text(entry.name), std::nullopt});
            // A name the destination's system cannot hold: this member alone is left out.
            (void)data.discard();
            ++errors;
            out.item_error(path_from_utf8(entry.name), *why);
            return WalkStep::Continue;
        }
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
        } else if (claims.held(joined_with_slashes(*names))) {
            r = std::unexpected(Error{name_claimed_text(), std::nullopt});
        } else {
            const auto parents = std::span<const std::string>(*names).first(names->size() - 1);
            if (!tree.exists(parents)) (void)tree.make_dirs(parents);  // a failure shows at the file's write
            const PieceReader read = room.drawing(capped_7z_data(entry, data));
            std::optional<MemberTimes> times;
            if (entry.size > 0) times = MemberTimes{entry.accessed, entry.modified};
            r = write_member_file(tree, *names, read, times, hooks);
            if (!r) room.give_back_last();  // its unnamed file is dropped
            if (r) r = give_origin_mark(target, mark);
        }
        if (!r) {
            (void)data.discard();  // the walk goes on with the next member either way
            ++errors;
            out.item_error(target, r.error().text);
            return WalkStep::Continue;
        }
        if (!entry.is_dir) claims.claim(joined_with_slashes(*names));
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
