#pragma once
// Paths compared by components, as the pane model and the watcher compare them.
//
// Two syntaxes share one path type:
// - a local path (anything not starting with '\'): only '/' separates, since '\' is an
//   ordinary file-name byte on Linux;
// - a virtual path (starting with '\', such as \REMOTE\ftp\host_21\docs or \ARCHIVE\3):
//   both '\' and '/' separate.
// Repeated and trailing separators and "." components do not count; names compare
// byte for byte. A rooted path starts with a root component ("/" for local, "\" for
// virtual), so a local /ARCHIVE/3 never equals the virtual \ARCHIVE\3.
#include <compare>
#include <concepts>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tf {

// A virtual location (remote or archive tab): never handed to a local file operation.
inline bool is_virtual_path(std::string_view p) { return !p.empty() && p.front() == '\\'; }
inline bool is_virtual_path(const std::filesystem::path& p) { return is_virtual_path(std::string_view(p.native())); }

// Walks the components of a path: first the root component when the path is rooted,
// then every name (no empty or "." component).
class PathComponentCursor {
public:
    explicit PathComponentCursor(std::string_view p)
        : s_(p), virtual_(is_virtual_path(p)), root_pending_(!p.empty() && is_sep(p.front())) {}
    // The next component, or false at the end.
    bool next(std::string_view& out) {
        if (root_pending_) {
            root_pending_ = false;
            out = virtual_ ? std::string_view("\\") : std::string_view("/");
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

private:
    bool is_sep(char c) const { return c == '/' || (virtual_ && c == '\\'); }
    std::string_view s_;
    std::size_t i_ = 0;
    bool virtual_;
    bool root_pending_;
};

// All components, the root component first when there is one.
std::vector<std::string_view> path_components(std::string_view p);
// The names only (no root component).
std::vector<std::string_view> path_names(std::string_view p);

// Lexicographic order of the component lists: a total order whose equality is
// "same components".
std::strong_ordering compare_paths(std::string_view a, std::string_view b);
inline std::strong_ordering compare_paths(const std::filesystem::path& a, const std::filesystem::path& b) {
    return compare_paths(std::string_view(a.native()), std::string_view(b.native()));
}
inline bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b) {
    return compare_paths(a, b) == std::strong_ordering::equal;
}

// A hash of the component list: paths that compare_paths finds equal hash alike.
std::size_t path_hash(std::string_view p);

// The root's components are a prefix of the path's components (a root lies under itself).
bool path_is_under(const std::filesystem::path& path, const std::filesystem::path& root);

// The path without its last name, rebuilt from its components with the syntax's separator
// ('/' local, '\' virtual): /a/b -> /a, /a -> /, \ARCHIVE\3 -> \ARCHIVE, a -> ".".
// nullopt for a root alone or a path without names.
std::optional<std::filesystem::path> path_parent(const std::filesystem::path& p);

// The last name of the path, or nullopt when it has none (a root, "", ".").
std::optional<std::string_view> path_last_name(const std::filesystem::path& p);

// base joined with name by the base's separator ('\' for a virtual base, '/' otherwise);
// no separator added when base is empty or already ends with one.
std::filesystem::path path_join(const std::filesystem::path& base, std::string_view name);

// Ordering of a set of paths by components.
// Also between a path and the bytes of one (a set can be searched without making a path).
struct PathLess {
    using is_transparent = void;
    bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const {
        return compare_paths(a, b) < 0;
    }
    template <class S>
    requires std::same_as<S, std::string_view>
    bool operator()(const S& a, const std::filesystem::path& b) const {
        return compare_paths(a, std::string_view(b.native())) < 0;
    }
    template <class S>
    requires std::same_as<S, std::string_view>
    bool operator()(const std::filesystem::path& a, const S& b) const {
        return compare_paths(std::string_view(a.native()), b) < 0;
    }
};
using PathSet = std::set<std::filesystem::path, PathLess>;

}  // namespace tf
