#pragma once
// What each system gives the destination trees of dest_tree.cpp: its open folders, how one
// is opened inside another without following a link, and the files written in them. The
// tree's bookkeeping (the root opened once, the folder opened last kept, the names
// checked) is the same everywhere.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dest_tree.h"
#include "util/error.h"

namespace tf::platform {

using DestDirPtr = std::shared_ptr<const DestDir>;

// True for a name a tree takes as one component.
bool valid_dest_name(std::string_view name);
// The root folder, opened as given (links followed).
Result<DestDirPtr> open_dest_root(const std::filesystem::path& root);
// The folder `name` (a valid one) inside `parent`, made first with `create` (an existing
// one is kept), opened without following a link: anything but a real folder there is an
// error.
Result<DestDirPtr> open_dest_child(const DestDirPtr& parent, const std::string& name, bool create);
// True when anything, a link included, is at `name` inside `dir`.
bool dest_child_exists(const DestDir& dir, const std::string& name);
// A new file in `dir` to be named `name` (a valid one) by its commit; a folder at the
// name is an error at once.
Result<PendingFile> new_pending_file(const DestDirPtr& dir, const std::string& name);

}  // namespace tf::platform
