/*
 * Answers whether a path exists, is a folder or can be run as a program, with a stat_info query at
 * each call. An empty path or a failed query gives false, so the answer does not tell a missing
 * item from one that could not be examined.
 */
#include "platform/fs_probe.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <string>

#include "platform/file_ops.h"
#include "platform/win32/win_text.h"

namespace tf::platform {

bool is_existing_folder(const std::filesystem::path& path) {
    if (path.empty()) return false;
    auto info = stat_info(path);
    return info && info->type == FileType::Directory;
}

bool path_exists(const std::filesystem::path& path) { return !path.empty() && stat_info(path).has_value(); }

bool is_executable_file(const std::filesystem::path& path) {
    if (path.empty()) return false;
    auto info = stat_info(path);
    if (!info || info->type != FileType::Regular) return false;
    // The system runs a file by its extension: those PATHEXT lists.
    std::wstring ext = path.extension().native();
    // Without this, a list with an empty entry, such as one ending in ";", would match a file that
    // has no extension.
    if (ext.empty()) return false;
    std::transform(ext.begin(), ext.end(), ext.begin(), [](wchar_t c) { return std::towupper(c); });
    std::wstring list(L".COM;.EXE;.BAT;.CMD");
    if (const DWORD n = ::GetEnvironmentVariableW(L"PATHEXT", nullptr, 0); n > 0) {
        std::wstring env(n, L'\0');
        const DWORD got = ::GetEnvironmentVariableW(L"PATHEXT", env.data(), n);
        // `got` is below `n` only when the text fitted; a variable that grew between the two calls
        // leaves the built-in list.
        if (got > 0 && got < n) list.assign(env.data(), got);
    }
    std::transform(list.begin(), list.end(), list.begin(), [](wchar_t c) { return std::towupper(c); });
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(L';', start), list.size());
        if (list.compare(start, end - start, ext) == 0) return true;
        // After the last entry `end` is the list's size, so `start` passes it and the loop ends.
        start = end + 1;
    }
    return false;
}

}  // namespace tf::platform
