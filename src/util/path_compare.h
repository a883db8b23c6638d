#pragma once
// Paths compared by components, as the pane model and the watcher compare them.
//
// A path's text is in one of three syntaxes:
// - a virtual path (starting with one '\', such as \REMOTE\ftp\host_21\docs or \ARCHIVE\3):
//   both '\' and '/' separate; its root component is "\";
// - a local path on a system whose paths are '/'-separated (Linux): only '/' separates,
//   since '\' is an ordinary file-name byte there; its root component is "/";
// - a local path on a system of drives (Windows): both '\' and '/' separate; its root
//   component is the drive ("C:") or the share ("\\server\share") when it has one, else "/"
//   for a path starting with a separator.
// Repeated and trailing separators and "." components do not count; a drive letter compares
// without regard to case (c:\data and C:\data are one folder), names byte for byte. A rooted path starts with its root component, so a local /ARCHIVE/3 never equals the
// virtual \ARCHIVE\3. The functions on text take the local syntax as a parameter (the
// system's by default); those on paths use the system's.
#include <compare>
#include <concepts>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "util/path_utf8.h"

namespace tf {

enum class PathSyntax {
    Slash,  // '/' alone separates local names
    Drive,  // '\' and '/' separate; drive and share roots
};
inline constexpr PathSyntax kLocalPathSyntax = kNativePathIsText ? PathSyntax::Slash : PathSyntax::Drive;

// A virtual location (remote or archive tab): never handed to a local file operation. On a
// system of drives a path starting with two separators is a share, not virtual.
inline bool is_virtual_path(std::string_view p, PathSyntax syntax = kLocalPathSyntax) {
    if (p.empty() || p.front() != '\\') return false;
    return syntax == PathSyntax::Slash || p.size() == 1 || (p[1] != '\\' && p[1] != '/');
}
inline bool is_virtual_path(const std::filesystem::path& p) {
    const std::filesystem::path::string_type& s = p.native();
    return !s.empty() && s.front() == '\\' && is_virtual_path(std::string_view(path_utf8(p)));
}

// Walks the components of a path: first the root component when the path has one, then
// every name (no empty or "." component).
class PathComponentCursor {
public:
    explicit PathComponentCursor(std::string_view p, PathSyntax syntax = kLocalPathSyntax);
    // The root of a share may point into the cursor itself.
    PathComponentCursor(const PathComponentCursor&) = delete;
    PathComponentCursor& operator=(const PathComponentCursor&) = delete;
    // The next component, or false at the end.
    bool next(std::string_view& out) {
        if (root_pending_) {
            root_pending_ = false;
            out = root_;
            return true;
        }
        for (;;) {
            while (i_ < s_.size() && is_sep(s_[i_])) ++i_;
            if (i_ >= s_.size()) return false;
            std::size_t j = i_;
            while (j < s_.size() && !is_sep(s_[j])) ++j;
            out = s_.substr(i_, j - i_);
            i_ = j;
            if (out != ".") return true;
        }
    }
    bool is_virtual() const { return virtual_; }
    // The path has a root component (it is rooted, or names a drive or share).
    bool has_root() const { return !root_.empty(); }
    // A separator follows the root component's drive or share ("C:\x" but not "C:x"); true
    // for the "/" and "\" roots.
    bool root_is_rooted() const { return rooted_; }
    // The root component as paths compare it (a drive by its capital letter, "C:").
    std::string_view root() const { return root_; }
    // The root component as the path writes it ("c:" stays "c:").
    std::string_view root_text() const { return root_text_; }

private:
    bool is_sep(char c) const { return c == '/' || (backslash_ && c == '\\'); }
    std::string_view s_;
    std::string_view root_;
    std::string_view root_text_;
    std::string share_root_;  // a share's root with '\\' for every separator, a drive's capital
    std::size_t i_ = 0;
    bool virtual_;
    bool backslash_;
    bool rooted_ = false;
    bool root_pending_ = false;
};

// All components, the root component first when there is one. They are copies: a drive's or
// a share's root component is written as paths compare it, which the path may not hold.
std::vector<std::string> path_components(std::string_view p, PathSyntax syntax = kLocalPathSyntax);
// The names only (no root component).
std::vector<std::string_view> path_names(std::string_view p, PathSyntax syntax = kLocalPathSyntax);

// Lexicographic order of the component lists: a total order whose equality is
// "same components".
std::strong_ordering compare_paths(std::string_view a, std::string_view b, PathSyntax syntax = kLocalPathSyntax);
inline std::strong_ordering compare_paths(const std::filesystem::path& a, const std::filesystem::path& b) {
    return compare_paths(std::string_view(path_utf8(a)), std::string_view(path_utf8(b)));
}
inline bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b) {
    return compare_paths(a, b) == std::strong_ordering::equal;
}

// A hash of the component list: paths that compare_paths finds equal hash alike.
std::size_t path_hash(std::string_view p, PathSyntax syntax = kLocalPathSyntax);

// The root's components are a prefix of the path's components (a root lies under itself).
bool path_text_is_under(std::string_view path, std::string_view root, PathSyntax syntax = kLocalPathSyntax);
inline bool path_is_under(const std::filesystem::path& path, const std::filesystem::path& root) {
    return path_text_is_under(path_utf8(path), path_utf8(root));
}

// The path without its last name, rebuilt from its components with the syntax's separator
// ('/' for Slash, '\' for virtual and Drive paths): /a/b -> /a, /a -> /, C:\a -> C:\,
// \ARCHIVE\3 -> \ARCHIVE, a -> ".". nullopt for a root alone or a path without names.
std::optional<std::string> path_text_parent(std::string_view p, PathSyntax syntax = kLocalPathSyntax);
std::optional<std::filesystem::path> path_parent(const std::filesystem::path& p);

// The last name of the path, or nullopt when it has none (a root, "", ".").
std::optional<std::string_view> path_text_last_name(std::string_view p, PathSyntax syntax = kLocalPathSyntax);
std::optional<std::string> path_last_name(const std::filesystem::path& p);

// base joined with name by the base's separator ('\' for a virtual base and on a system of
// drives, '/' otherwise); no separator added when base is empty or already ends with one.
std::string path_text_join(std::string_view base, std::string_view name, PathSyntax syntax = kLocalPathSyntax);
std::filesystem::path path_join(const std::filesystem::path& base, std::string_view name);

// A name that a system of drives does not take as a plain file of its folder: one holding
// ':' (the rest names a data stream of another file), or a device name (CON, PRN, AUX,
// NUL, COM0-COM9, LPT0-LPT9 and COM/LPT with a superscript 1 to 3, in any case, alone or
// before an extension, blanks before the extension included).
bool is_drive_system_special_name(std::string_view name);

// Ordering of a set of paths by components.
// Also between a path and the text of one (a set can be searched without making a path).
struct PathLess {
    using is_transparent = void;
    bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const {
        return compare_paths(a, b) < 0;
    }
    template <class S>
    requires std::same_as<S, std::string_view>
    bool operator()(const S& a, const std::filesystem::path& b) const {
        return compare_paths(a, std::string_view(path_utf8(b))) < 0;
    }
    template <class S>
    requires std::same_as<S, std::string_view>
    bool operator()(const std::filesystem::path& a, const S& b) const {
        return compare_paths(std::string_view(path_utf8(a)), b) < 0;
    }
};
using PathSet = std::set<std::filesystem::path, PathLess>;

}  // namespace tf
