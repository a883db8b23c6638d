#include "archive/copy_out_job.h"

#include <unordered_map>
#include <unordered_set>

#include "archive/archive_names.h"
#include "archive/archive_read.h"
#include "archive/entry_paths.h"
#include "archive/extract_job.h"
#include "archive/sevenz_reader.h"
#include "archive/write_room.h"
#include "archive/zip_reader.h"
#include "platform/dest_tree.h"
#include "platform/name_case.h"
#include "platform/origin_mark.h"
#include "platform/positional_file.h"
#include "util/lang.h"
#include "util/name_claims.h"
#include "zembops/job_start.h"

namespace tf {
namespace {

using zembops::JobReporter;

// The names of `destination` below the root, each a plain name; none when it lies
// elsewhere or holds "." or "..".
std::optional<std::vector<std::string>> checked_names(const std::filesystem::path& root,
                                                      const std::filesystem::path& destination) {
    auto names = platform::names_below(root, destination);
    if (!names) return std::nullopt;
    for (const std::string& n : *names)
        if (n == "." || n == "..") return std::nullopt;
    return names;
}

struct Target {
    std::filesystem::path destination;
    std::optional<std::vector<std::string>> names;
};

// Writes the member, then gives it the archive's mark of where it came from.
Result<void> write_target(platform::DestTree& tree, const Target& t, const PieceReader& read,
                          const ArchiveJobHooks& hooks, const std::optional<std::string>& mark) {
    if (!t.names) return std::unexpected(Error{unsafe_entry_text(), std::nullopt});
    if (auto r = write_member_file(tree, *t.names, read, std::nullopt, hooks); !r) return r;
    return give_origin_mark(t.destination, mark);
}

// A zip's members by their stored names, then by the names the index shows.
class ZipNames {
public:
    ZipNames() = default;
    explicit ZipNames(const ZipArchive& zip) {
        for (std::size_t i = zip.count(); i-- > 0;) by_name_[zip.member(i).name] = i;
        for (std::size_t i = zip.count(); i-- > 0;)
            if (auto shown = zip_index_name(zip.member(i).name)) by_shown_[*shown] = i;
    }
    std::optional<std::size_t> find(const std::string& name) const {
        if (auto a = by_name_.find(name); a != by_name_.end()) return a->second;
        if (auto b = by_shown_.find(name); b != by_shown_.end()) return b->second;
        return std::nullopt;
    }

private:
    std::unordered_map<std::string, std::size_t> by_name_;
    std::unordered_map<std::string, std::size_t> by_shown_;
};

// The names a list may give a 7z entry: its stored name with '/' for every '\', then the
// name the index shows (none when the index does not show it).
std::vector<std::string> names_of_7z_entry(const SevenZipEntry& entry) {
    std::string name = entry.name;
    for (char& c : name)
        if (c == '\\') c = '/';
    std::vector<std::string> out{name};
    if (auto shown = sevenz_index_name(name)) out.push_back(std::move(*shown));
    return out;
}

// True when the list names the 7z entry.
bool listed_7z(const std::unordered_set<std::string>& listed, const SevenZipEntry& entry) {
    for (const std::string& name : names_of_7z_entry(entry))
        if (listed.contains(name)) return true;
    return false;
}

}  // namespace

void copy_from_archive_thread(JobReporter& out, tf::Receiver<zembops::JobControl>& control,
                              const std::filesystem::path& archive, const std::filesystem::path& destination_root,
                              const std::vector<ArchiveCopyItem>& items, const ArchiveJobHooks& hooks) {
    const auto kind = archive_kind_of(archive);
    std::uint64_t total = 0;
    for (const ArchiveCopyItem& it : items)
        if (!it.is_dir) ++total;
    out.started(total, 0);

    std::uint64_t done = 0;
    std::uint64_t errors = 0;
    auto fail = [&](const std::filesystem::path& path, std::string text) {
        ++errors;
        out.item_error(path, std::move(text));
    };

    // The archive is opened first: what the listed files declare is compared with the free
    // space of the destination before anything, a folder included, is written (the zip
    // reader fails a member at its declared size, the 7z walk below caps each entry at its
    // own; one without a declared size draws on the free space as it is written).
    std::unordered_set<std::string> listed;  // the inner names of the files
    for (const ArchiveCopyItem& it : items)
        if (!it.is_dir) listed.insert(it.inner_path);
    const std::optional<std::uint64_t> free = destination_free_bytes(destination_root, hooks);
    std::optional<Result<ZipArchive>> zip;
    ZipNames zip_names;
    std::optional<Result<SevenZipArchive>> seven;
    std::optional<std::uint64_t> needed;
    if (kind == ArchiveKind::Zip) {
        auto file = platform::PositionalFile::open(archive);
        zip = file ? ZipArchive::open(std::move(*file)) : std::unexpected(file.error());
        if (*zip) {
            zip_names = ZipNames(**zip);
            needed = 0;
            for (const std::string& name : listed)
                if (auto i = zip_names.find(name)) needed = add_declared(*needed, (*zip)->member(*i).uncompressed_size);
        }
    } else if (kind == ArchiveKind::SevenZip) {
        seven = SevenZipArchive::open(archive);
        if (*seven && free) {
            auto entries = read_7z_entries(archive);
            if (!entries) seven = std::unexpected(entries.error());
            else needed = declared_7z_bytes(*entries, [&](const SevenZipEntry& e) { return listed_7z(listed, e); });
        }
    }
    if (auto refusal = needed ? room_refusal(*needed, free) : std::nullopt) {
        fail(destination_root, std::move(*refusal));
        out.finished(done, errors);
        return;
    }

    // Folders first, every missing parent with them: a folder item that cannot be made is
    // an error of its own (an empty one would otherwise be lost unseen); a file's parents
    // that cannot be made show at the file's write.
    platform::DestTree tree(destination_root);
    for (const ArchiveCopyItem& it : items) {
        auto names = checked_names(destination_root, it.destination);
        if (!names) {
            if (it.is_dir) fail(it.destination, unsafe_entry_text());
            continue;
        }
        if (!it.is_dir) {
            (void)tree.make_dirs(std::span<const std::string>(*names).first(names->size() - 1));  // shows at the write
        } else if (auto made = tree.make_dirs(*names); !made) {
            fail(it.destination, made.error().text);
        }
    }

    // Member name -> destination; a later item of the same name wins. Two members whose
    // destinations are one name there (differing in case where the destination finds names
    // without case): the first item keeps it, the other is refused.
    std::unordered_map<std::string, Target> map;
    std::unordered_map<std::string, std::string> landing_of;  // member name -> its claimed destination
    RunNameClaims claims(platform::folder_names_ignore_case(destination_root));
    for (const ArchiveCopyItem& it : items) {
        if (it.is_dir) continue;
        Target target{it.destination, checked_names(destination_root, it.destination)};
        if (target.names) {
            std::string landing;
            for (const std::string& n : *target.names) landing += n + "/";
            const auto earlier = landing_of.find(it.inner_path);
            if (earlier != landing_of.end() && earlier->second == landing) continue;  // the same member again
            if (claims.held(landing)) {
                fail(it.destination, name_claimed_text());
                continue;
            }
            claims.claim(landing);
            landing_of[it.inner_path] = landing;
        }
        map[it.inner_path] = std::move(target);
    }

    const std::optional<std::string> mark = platform::read_origin_mark(archive);
    if (!kind) {
        fail(archive, unsupported_archive_text());
    } else if (zip) {
        if (!*zip) {
            fail(archive, zip->error().text);
        } else {
            const ZipArchive& z = **zip;
            for (const auto& [name, target] : map) {
                if (zembops::poll_job_control(control)) {
                    out.cancelled();
                    return;
                }
                const std::optional<std::size_t> index = zip_names.find(name);
                if (!index) {
                    fail(target.destination,
                         std::string(tr("aucun membre nomme", "no member named")) + " \"" + name + "\"");
                    continue;
                }
                auto reader = z.open_member(*index);
                if (!reader) {
                    fail(target.destination, reader.error().text);
                    continue;
                }
                PieceReader read = [&](void* buf, std::size_t n) { return reader->read(buf, n); };
                if (auto r = write_target(tree, target, read, hooks, mark); !r) {
                    fail(target.destination, r.error().text);
                    continue;
                }
                ++done;
                out.progress(target.destination, done, total, 0, 0);
            }
        }
    } else if (!*seven) {
        fail(archive, seven->error().text);
    } else {
        WriteRoom room(free);
        bool cancelled = false;
        auto step = [&](const SevenZipEntry& entry, SevenZipDataReader& data) -> Result<WalkStep> {
            if (zembops::poll_job_control(control)) {
                cancelled = true;
                return WalkStep::Stop;
            }
            auto at = map.end();
            for (const std::string& name : names_of_7z_entry(entry))
                if (at = map.find(name); at != map.end()) break;
            if (at == map.end() || entry.is_dir) return WalkStep::Continue;  // the walk drops the data
            const PieceReader read = room.drawing(capped_7z_data(entry, data));
            if (auto r = write_target(tree, at->second, read, hooks, mark); !r) {
                room.give_back_last();  // its unnamed file is dropped
                (void)data.discard();   // the walk goes on with the next member either way
                fail(at->second.destination, r.error().text);
                return WalkStep::Continue;
            }
            ++done;
            out.progress(at->second.destination, done, total, 0, 0);
            return WalkStep::Continue;
        };
        auto walked = (*seven)->walk(step);
        if (cancelled) {
            out.cancelled();
            return;
        }
        if (!walked) fail(archive, walked.error().text);
    }
    out.finished(done, errors);
}

zembops::JobHandle spawn_extract_job(std::filesystem::path archive, std::filesystem::path destination_root,
                                     std::vector<ArchiveCopyItem> items, ArchiveJobHooks hooks) {
    return zembops::launch_job(
        zembops::job_handle_title(zembops::JobKind::Extract),
        [archive = std::move(archive), root = std::move(destination_root), items = std::move(items),
         hooks = std::move(hooks)](JobReporter& out, tf::Receiver<zembops::JobControl>& control) {
            copy_from_archive_thread(out, control, archive, root, items, hooks);
        });
}

}  // namespace tf
