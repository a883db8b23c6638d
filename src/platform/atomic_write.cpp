#include "platform/atomic_write.h"

#include <cerrno>
#include <string>

#include "platform/file_extras.h"
#include "platform/file_ops.h"
#include "platform/native_text.h"
#include "platform/process.h"
#include "platform/system_steps.h"
#include "platform/whole_file_write.h"
#include "util/lang.h"
#include "util/path_utf8.h"

namespace tf::platform {
namespace {

// Follows a chain of symbolic links at `path` (a dangling last link included) to the
// file that is to be written. A loop ends after 40 hops at the path reached.
std::filesystem::path link_target(std::filesystem::path path) {
    for (int hops = 0; hops < 40; ++hops) {
        auto info = lstat_info(path);
        if (!info || info->type != FileType::Symlink) break;
        auto next = read_link(path);
        if (!next) break;
        const std::filesystem::path step = path_from_utf8(*next);
        path = step.is_relative() ? path.parent_path() / step : step;
    }
    return path;
}

// Removes the regular files of `dir` named as `name` (which ends with this process's id)
// with any other process id in its place: what killed writes of earlier runs left.
void remove_stale_temporaries(const std::filesystem::path& dir, const std::filesystem::path& name) {
    const std::string own = path_utf8(name);
    const std::string stem = own.substr(0, own.size() - std::to_string(current_process_id()).size());
    auto entries = list_dir(dir);
    if (!entries) return;
    for (const auto& e : *entries) {
        if (e.type != FileType::Regular || e.name.size() <= stem.size() || !e.name.starts_with(stem)) continue;
        const std::string_view rest = std::string_view(e.name).substr(stem.size());
        if (rest.find_first_not_of("0123456789") != std::string_view::npos) continue;
        (void)remove_file(dir / path_from_utf8(e.name));  // one left is tried again at the next save
    }
}

struct Temporary {
    std::filesystem::path path;
    WriteFile file;
};

Result<WriteFile> create_temporary(const std::filesystem::path& path, const std::optional<std::uint32_t>& mode) {
    return mode ? WriteFile::create_new(path, *mode) : WriteFile::create_new_user_file(path);
}

Result<Temporary> make_temporary(const std::filesystem::path& target, const AtomicWriteOptions& options,
                                 const std::optional<std::uint32_t>& mode) {
    if (!options.temp_prefix.empty()) {
        std::filesystem::path dir = target.parent_path();
        if (dir.empty()) dir = ".";
        const std::filesystem::path suffix = path_from_utf8(options.temp_prefix + std::to_string(current_process_id()));
        std::filesystem::path name = suffix;
        if (options.temp_named_after_target) {
            std::filesystem::path base = target.filename();
            if (base.empty() || base == "." || base == "..") base = path_from_utf8(tr("fichier", "file"));
            name = path_from_utf8(".");
            name += base;
            name += suffix;
        }
        const std::filesystem::path path = dir / name;
        (void)remove_file(path);  // a leftover of an earlier run with the same id; none is the usual case
        if (options.remove_stale_temporaries) remove_stale_temporaries(dir, name);
        auto file = create_temporary(path, mode);
        if (!file) return std::unexpected(file.error());
        return Temporary{path, std::move(*file)};
    }
    Error last;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::filesystem::path path = temp_path_beside(target);
        auto file = create_temporary(path, mode);
        if (file) return Temporary{path, std::move(*file)};
        last = file.error();
        if (!is_already_exists(last)) break;
    }
    return std::unexpected(last);
}

}  // namespace

[[nodiscard]] std::expected<void, AtomicWriteError> atomic_write_file(const std::filesystem::path& given,
                                                                      std::string_view bytes,
                                                                      const AtomicWriteOptions& options) {
    auto fail = [](Error e, bool no_temporary = false) {
        return std::unexpected(AtomicWriteError{std::move(e), no_temporary});
    };
    if (path_holds_nul(given)) return fail(os_error(EINVAL), true);
    const std::filesystem::path target = options.through_links ? link_target(given) : given;
    std::optional<std::uint32_t> mode = options.mode;
    const auto existing = stat_info(target);
    if (!mode && existing) mode = existing->mode & 07777;
    auto temp = make_temporary(target, options, mode);
    if (!temp) {
        if (!options.in_place_fallback) return fail(temp.error(), true);
        // No temporary file possible beside it: writing in place is the only way left.
        if (auto written = write_whole_file_in_place(target, bytes, options.mode); !written)
            return fail(written.error());
        return {};
    }
    const auto step = [&] {
        if (options.after_step) options.after_step();
    };
    step();
    WriteFile& file = temp->file;
    if (options.keep_owner && existing && existing->type == FileType::Regular) {
        // A change of owner clears the set-id bits: the mode is set again after it. Where
        // files have no numbered owner, both changes are refused and the new file is the
        // user's, with the old file's mode (its read-only mark).
        if (file.set_owner(existing->owner, existing->group) ||
            file.set_owner(static_cast<std::uint32_t>(-1), existing->group))
            if (mode) (void)file.set_mode(*mode);  // the owner kept matters more than the set-id bits
    }
    Result<void> written;
    if (options.keep_extras && existing && existing->type == FileType::Regular) {
        auto old = ReadFile::open(target, /*follow_link=*/false);
        written = old ? copy_file_extras(*old, file) : Result<void>(std::unexpected(old.error()));
    }
    if (written) written = file.write_all(bytes.data(), bytes.size());
    if (written) step();
    if (written && options.sync_file) {
        written = file.sync();
        if (written) step();
    }
    if (written) written = file.close();
    if (written) step();
    if (written) written = replace_with_temporary(temp->path, target);
    if (written) step();
    if (!written) {
        (void)file.close();             // dropped, its error is the one returned
        (void)remove_file(temp->path);  // a leftover under a temporary name only
        return fail(written.error());
    }
    if (options.sync_folder) {
        std::filesystem::path dir = target.parent_path();
        // The file is in place; the flush only hastens it.
        (void)sync_folder(dir.empty() ? std::filesystem::path(".") : dir);
        step();
    }
    return {};
}

}  // namespace tf::platform
