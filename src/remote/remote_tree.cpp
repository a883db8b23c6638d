/*
 * Deletes a remote item depth-first through one recursive walk that carries its depth, so that a
 * folder is asked to go only after the walk through its children, and joins the child paths for
 * it.
 */
#include "remote/remote_tree.h"

#include "remote/remote_names.h"
#include "util/lang.h"

namespace tf {
namespace {

Result<void> remove_walk(RemoteFs& fs, const std::string& path, bool is_dir, int depth) {
    if (!is_dir) return fs.remove_file(path);
    // The starting folder has depth 0, so a folder 512 levels below it is still listed, while one
    // at 513 ends the walk unlisted; files are removed before this check.
    if (depth > kRemoteTreeMaxDepth) return std::unexpected(folders_nested_too_deeply(path));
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

Error folders_nested_too_deeply(const std::string& path) {
    return Error{std::string(tr("Dossiers imbriques trop profondement : ", "Folders nested too deeply: ")) + path,
                 std::nullopt};
}

std::string remote_child_path(const std::string& folder, const std::string& name) {
    if (folder.ends_with('/')) return folder + name;
    return folder + "/" + name;
}

Result<void> remote_remove_tree(RemoteFs& fs, const std::string& path, bool is_dir) {
    return remove_walk(fs, path, is_dir, 0);
}

}  // namespace tf
