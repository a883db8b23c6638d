#pragma once
// Removal of a remote item with everything in it, over any backend that can list,
// remove files and remove empty folders.
#include <string>

#include "remote/remote_fs.h"
#include "util/error.h"

namespace tf {

// Deeper than any real tree: a walk below a folder lists folders down to this many levels
// under it, so a server that lists a folder inside every folder (or a local tree as deep)
// cannot make the walk run without end.
inline constexpr int kRemoteTreeMaxDepth = 512;

// The error of a walk that met a folder deeper than kRemoteTreeMaxDepth below its start.
Error folders_nested_too_deeply(const std::string& path);

// A file (is_dir false) with remove_file; a folder by listing it, removing each child
// in listing order (folders first emptied the same way, links removed as files), then
// the folder itself. The first error ends the walk and is the result: the remaining
// children and the folder stay.
Result<void> remote_remove_tree(RemoteFs& fs, const std::string& path, bool is_dir);

// "<folder>/<name>", or "<folder><name>" when the folder already ends in '/'.
std::string remote_child_path(const std::string& folder, const std::string& name);

}  // namespace tf
