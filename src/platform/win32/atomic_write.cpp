#include "platform/atomic_write.h"

#include <windows.h>

#include <cerrno>

#include "platform/file_ops.h"
#include "platform/whole_file_write.h"
#include "platform/win32/win_file.h"
#include "util/lang.h"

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
        std::filesystem::path step(win::to_wide(*next));
        path = step.is_relative() ? path.parent_path() / step : step;
    }
    return path;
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
        std::wstring name = win::to_wide(options.temp_prefix) + std::to_wstring(::GetCurrentProcessId());
        if (options.temp_named_after_target) {
            std::wstring base = target.filename().native();
            if (base.empty() || base == L"." || base == L"..") base = win::to_wide(tr("fichier", "file"));
            name = L"." + base + name;
        }
        const std::filesystem::path path = dir / name;
        (void)remove_file(path);  // a leftover of an earlier run with the same id; none is the usual case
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

// Puts the temporary in the target's place in one rename that reaches the disk before it
// returns. A folder at the target is refused; a read-only file there is replaced as any
// other (the folder's rights decide, as for a removal).
Result<void> replace_target(const std::filesystem::path& temp, const std::filesystem::path& target) {
    auto from = win::wide_path(temp);
    if (!from) return std::unexpected(from.error());
    auto to = win::wide_path(target);
    if (!to) return std::unexpected(to.error());
    const DWORD a = ::GetFileAttributesW(to->c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT))
        return std::unexpected(os_error(EISDIR));
    constexpr DWORD kFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (::MoveFileExW(from->c_str(), to->c_str(), kFlags)) return {};
    DWORD code = ::GetLastError();
    if (code == ERROR_ACCESS_DENIED && a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) &&
        ::SetFileAttributesW(to->c_str(), a & ~FILE_ATTRIBUTE_READONLY)) {
        if (::MoveFileExW(from->c_str(), to->c_str(), kFlags)) return {};
        code = ::GetLastError();
        ::SetFileAttributesW(to->c_str(), a);  // the old file stays, as it was
    }
    return std::unexpected(win::win32_error(code));
}

}  // namespace

[[nodiscard]] std::expected<void, AtomicWriteError> atomic_write_file(const std::filesystem::path& given,
                                                                      std::string_view bytes,
                                                                      const AtomicWriteOptions& options) {
    auto fail = [](Error e, bool no_temporary = false) {
        return std::unexpected(AtomicWriteError{std::move(e), no_temporary});
    };
    if (win::holds_nul(given)) return fail(os_error(EINVAL), true);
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
    // keep_owner: files here have no numbered owner to hand on; the new file is the user's,
    // with the old file's read-only mark, as where the system does not allow the change.
    WriteFile& file = temp->file;
    auto written = file.write_all(bytes.data(), bytes.size());
    if (written && options.sync_file) written = file.sync();
    if (written) written = file.close();
    if (written) written = replace_target(temp->path, target);
    if (!written) {
        (void)file.close();             // dropped, its error is the one returned
        (void)remove_file(temp->path);  // a leftover under a temporary name only
        return fail(written.error());
    }
    if (options.sync_folder) {
        std::filesystem::path dir = target.parent_path();
        // The file is in place; the flush only hastens it.
        (void)sync_folder(dir.empty() ? std::filesystem::path(".") : dir);
    }
    return {};
}

}  // namespace tf::platform
