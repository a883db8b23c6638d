#include "remote/remote_tree.h"

#include "remote/remote_names.h"
#include "util/lang.h"

namespace tf {
namespace {

// Deeper than any real tree; a server that lists a folder inside every folder cannot
// make the walk run without end.
constexpr int kMaxDepth = 512;

Result<void> remove_walk(RemoteFs& fs, const std::string& path, bool is_dir, int depth) {
    if (!is_dir) return fs.remove_file(path);
    if (depth > kMaxDepth)
        return std::unexpected(
            Error{std::string(tr("Dossiers imbriques trop profondement : ", "Folders nested too deeply: ")) + path,
                  std::nullopt});
    auto listed = fs.list_dir(path);
    if (!listed) return std::unexpected(std::move(listed.error()));
    for (const RemoteEntry& e : *listed) {
        // Backends drop such names already; a name that could leave the folder is never
        // joined into a path to remove.
        if (!remote_name_acceptable(e.name)) continue;
        if (auto r = remove_walk(fs, remote_child_path(path, e.name), e.is_dir, depth + 1); !r) return r;
    }
    return fs.remove_dir(path);
}

}  // namespace

std::string remote_child_path(const std::string& folder, const std::string& name) {
    if (folder.ends_with('/')) return folder + name;
    return folder + "/" + name;
}

Result<void> remote_remove_tree(RemoteFs& fs, const std::string& path, bool is_dir) {
    return remove_walk(fs, path, is_dir, 0);
}

}  // namespace tf
