/*
 * Deletes a path and everything below it, depth first, without following links. The entry point
 * refuses paths that name no removable entry, then hands the rest to a recursive walk in which
 * removing a folder and emptying it call each other. A failure does not stop the walk: the
 * remaining entries are still tried, and the first error is what the caller gets.
 */
#include "platform/remove_tree.h"

#include <windows.h>

#include <cerrno>
#include <optional>
#include <string>

#include "platform/system_steps.h"
#include "platform/win32/win_file.h"

namespace tf::platform {
namespace fs = std::filesystem;
namespace {

struct Walk {
    const fs::path& top;
    std::optional<Error> first_error;

    void note(const fs::path& where, const Error& e) {
        if (first_error) return;
        // An error on the top path is passed on as it is; one found deeper goes through
        // error_of_entry with the entry's path.
        first_error = where == top ? e : error_of_entry(where, e);
    }

    // Removes the entry `wide` (`where` names it in errors): a file or a link itself, or a
    // real folder with everything in it. A link or junction to a folder is removed as a
    // link: its target is never entered.
    void remove(const std::wstring& wide, const fs::path& where) {
        const DWORD a = ::GetFileAttributesW(wide.c_str());
        if (a == INVALID_FILE_ATTRIBUTES) {
            note(where, win::last_error());
            return;
        }
        if ((a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT)) {
            empty_folder(wide, where);
            // The folder must be empty by now. If a child could not be removed, its error was
            // noted first, so this later failure does not replace the cause.
            if (auto r = win::remove_folder_w(wide); !r) note(where, r.error());
            return;
        }
        if (auto r = remove_file(fs::path(wide)); !r) note(where, r.error());
    }

    void empty_folder(const std::wstring& wide, const fs::path& where) {
        WIN32_FIND_DATAW fd{};
        const std::wstring pattern = wide + L"\\*";
        HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr,
                                         FIND_FIRST_EX_LARGE_FETCH);
        if (find == INVALID_HANDLE_VALUE) {
            if (::GetLastError() != ERROR_FILE_NOT_FOUND) note(where, win::last_error());
            return;
        }
        do {
            const std::wstring_view name = fd.cFileName;
            if (name == L"." || name == L"..") continue;
            remove(wide + L"\\" + std::wstring(name), where / std::wstring(name));
        } while (::FindNextFileW(find, &fd));
        // Read before FindClose, which may overwrite the thread's last error.
        const DWORD code = ::GetLastError();
        ::FindClose(find);
        if (code != ERROR_NO_MORE_FILES) note(where, win::win32_error(code));
    }
};

}  // namespace

Result<void> remove_tree_no_follow(const fs::path& path) {
    auto wide = win::wide_path(path);
    if (!wide) return std::unexpected(wide.error());
    // Trailing separators go first, else filename() would be empty: `C:\a\` gives `a`, while `C:\`
    // becomes `C:` and is refused below.
    std::wstring w = *wide;
    while (w.size() > 1 && (w.back() == L'\\' || w.back() == L'/')) w.pop_back();
    const std::wstring name = fs::path(w).filename().native();
    if (name.empty() || name == L"." || name == L".." || w.back() == L':' || fs::path(w).parent_path() == fs::path(w))
        return std::unexpected(os_error(EINVAL));
    Walk walk{path, std::nullopt};
    walk.remove(w, path);
    if (walk.first_error) return std::unexpected(*walk.first_error);
    return {};
}

}  // namespace tf::platform
