/*
 * Finds the mount point that holds a path, either in a table the caller gives or by asking the
 * system. The table lookup compares the path's components as written and follows no link. The
 * system query first resolves links through the nearest existing ancestor, so it also serves a
 * path that does not exist yet. Both give nullopt for a relative path.
 */
#include "platform/mounts.h"

#include <windows.h>

#include <cwctype>

#include "platform/win32/win_file.h"

// On Windows a file system is mounted at a drive's root ("C:\"), at a folder of another
// volume, or reached as a share ("\\server\share\"); names compare without regard to case.
namespace tf::platform {
namespace {

// The root separator is a component too, so "/" and "\" must compare equal.
bool same_component(const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::wstring& x = a.native();
    const std::wstring& y = b.native();
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const wchar_t cx = x[i] == L'/' ? L'\\' : x[i];
        const wchar_t cy = y[i] == L'/' ? L'\\' : y[i];
        if (std::towlower(cx) != std::towlower(cy)) return false;
    }
    return true;
}

// True when `outer` holds `inner`, component by component.
bool path_holds(const std::filesystem::path& outer, const std::filesystem::path& inner) {
    auto o = outer.begin(), i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        // "C:\mnt\disk\" ends with an empty component, which would otherwise be compared with the
        // name that follows "disk" in `inner`.
        if (o->empty()) continue;  // a trailing separator
        if (i == inner.end() || !same_component(*o, *i)) return false;
    }
    return true;
}

// "\\?\C:\x" is "C:\x", "\\?\UNC\server\share" is "\\server\share".
std::wstring without_long_prefix(std::wstring p) {
    // The longer prefix is tested first: the shorter one matches it too and would leave
    // "UNC\server\share".
    if (p.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + p.substr(8);
    if (p.starts_with(L"\\\\?\\")) return p.substr(4);
    return p;
}

// The path with the links of its nearest existing ancestor resolved, the rest appended.
std::wstring resolved(const std::filesystem::path& path) {
    std::filesystem::path probe = path;
    std::filesystem::path rest;
    for (;;) {
        // Backup semantics are what lets CreateFileW open a folder; no access right is needed to
        // ask for the final path.
        win::Handle h(::CreateFileW(probe.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (h) {
            std::wstring buf(MAX_PATH, L'\0');
            DWORD n = ::GetFinalPathNameByHandleW(h.get(), buf.data(), static_cast<DWORD>(buf.size()), 0);
            // A buffer too small makes the call return the size needed, otherwise the length
            // written.
            if (n >= buf.size()) {
                buf.assign(n + 1, L'\0');
                n = ::GetFinalPathNameByHandleW(h.get(), buf.data(), static_cast<DWORD>(buf.size()), 0);
            }
            if (n == 0 || n >= buf.size()) return path.native();
            buf.resize(n);
            std::filesystem::path out(without_long_prefix(buf));
            if (!rest.empty()) out /= rest;
            return out.native();
        }
        // At the root nothing is left to strip, as with a drive that is absent: the path goes back
        // unresolved.
        if (!probe.has_relative_path() || probe.parent_path() == probe) return path.native();
        // For "C:\link\a\b" where only "C:\link" exists and leads to "D:\data", `rest` grows from
        // "b" to "a\b" and the result is "D:\data\a\b".
        rest = rest.empty() ? probe.filename() : probe.filename() / rest;
        probe = probe.parent_path();
    }
}

}  // namespace

std::optional<std::string> mount_point_in(const std::vector<MountEntry>& table,
                                          const std::filesystem::path& absolute_path) {
    if (!absolute_path.is_absolute()) return std::nullopt;
    const MountEntry* best = nullptr;
    std::size_t best_len = 0;
    for (const auto& e : table) {
        const std::filesystem::path mp(win::to_wide(e.mount_point));
        if (!path_holds(mp, absolute_path)) continue;
        const std::size_t len = std::distance(mp.begin(), mp.end());
        // The deepest mount point wins: "C:\mnt\disk\" counts five components against two for
        // "C:\". On a tie the later entry is kept.
        if (!best || len >= best_len) {
            best = &e;
            best_len = len;
        }
    }
    if (!best) return std::nullopt;
    return best->mount_point;
}

std::optional<std::string> mount_point_of(const std::filesystem::path& path) {
    if (!path.is_absolute()) return std::nullopt;
    const std::wstring full = resolved(path);
    // Leaves room for the whole path, a closing separator and the NUL, and never less than
    // MAX_PATH + 1.
    std::wstring volume(full.size() + 2 > MAX_PATH + 1 ? full.size() + 2 : MAX_PATH + 1, L'\0');
    if (!::GetVolumePathNameW(full.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) return std::nullopt;
    volume.resize(::lstrlenW(volume.c_str()));
    return win::to_utf8(without_long_prefix(volume));
}

}  // namespace tf::platform
