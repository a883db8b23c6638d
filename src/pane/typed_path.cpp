/*
 * Turns the text typed as a folder into a path, taking relative text from the current folder. Text
 * that already names a full location is returned unchanged, "." and ".." included; the rest is
 * joined to a base and normalised by its text alone, without looking at the disk.
 */
#include "pane/typed_path.h"

#include <vector>

namespace tf {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// `path` rebuilt from its root and names, "." and ".." taken away by their text.
std::string normalised(std::string_view path, PathSyntax syntax) {
    const char sep = syntax == PathSyntax::Drive ? '\\' : '/';
    PathComponentCursor cur(path, syntax);
    std::string root;
    // root_text() is followed by one separator here, so a drive root comes out as "C:\".
    if (cur.has_root()) root = cur.root() == "/" ? std::string(1, sep) : std::string(cur.root_text()) + sep;
    std::vector<std::string_view> names;
    for (std::string_view c : path_names(path, syntax)) {
        // A ".." with no name left to remove is dropped, so "/a/../../b" becomes "/b" and never
        // climbs above the root.
        if (c != "..") names.push_back(c);
        else if (!names.empty()) names.pop_back();
    }
    std::string out = root;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out.push_back(sep);
        out += names[i];
    }
    return out.empty() ? std::string(".") : out;
}

}  // namespace

std::string typed_folder_path(std::string_view typed, std::string_view folder, PathSyntax syntax) {
    if (typed.empty()) return std::string(typed);
    const auto is_sep = [&](char c) { return c == '/' || (syntax == PathSyntax::Drive && c == '\\'); };
    if (syntax == PathSyntax::Slash) {
        if (typed.front() == '/') return std::string(typed);
        return normalised(std::string(folder) + "/" + std::string(typed), syntax);
    }
    if (typed.size() >= 2 && is_ascii_letter(typed[0]) && typed[1] == ':') {
        if (typed.size() > 2 && is_sep(typed[2])) return std::string(typed);
        // "C:docs" is taken from the drive's root and becomes "C:\docs", whatever the current
        // folder is.
        return normalised(std::string(typed.substr(0, 2)) + "\\" + std::string(typed.substr(2)), syntax);
    }
    if (typed.size() >= 2 && is_sep(typed[0]) && is_sep(typed[1])) return std::string(typed);  // a share
    if (is_sep(typed.front())) {
        // From the root of the folder's own drive or share.
        PathComponentCursor cur(folder, syntax);
        // Without a drive or share in the folder there is nothing to put in front.
        if (!cur.has_root() || cur.root() == "/") return std::string(typed);
        // With the folder "D:\x", typing "\y" gives "D:\y".
        return normalised(std::string(cur.root_text()) + std::string(typed), syntax);
    }
    return normalised(std::string(folder) + "\\" + std::string(typed), syntax);
}

}  // namespace tf
