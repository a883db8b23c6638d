/*
 * Handles the ownership side of a child's output file: a move hands over the open handle and
 * leaves -1 behind, so one object at a time closes it.
 */
#include "platform/child_output.h"

#include <fmt/format.h>

#include "util/lang.h"
#include "util/path_utf8.h"

namespace tf::platform {

Error child_output_replaced_error(const std::filesystem::path& temp_path) {
    return Error{fmt::format(fmt::runtime(tr("Le fichier temporaire a ete remplace par un autre element : {}",
                                             "The temporary file was replaced by another item: {}")),
                             path_display(temp_path)),
                 std::nullopt};
}

ChildOutputFile::ChildOutputFile(ChildOutputFile&& o) noexcept
    : path_(std::move(o.path_)), argument_(std::move(o.argument_)), id_(o.id_), handle_(o.handle_) {
    o.handle_ = -1;
}

ChildOutputFile& ChildOutputFile::operator=(ChildOutputFile&& o) noexcept {
    if (this == &o) return *this;
    // The file held until now moves into a local, whose destructor closes it on return; its name
    // stays on disk unless discard was called before.
    ChildOutputFile old(std::move(*this));
    path_ = std::move(o.path_);
    argument_ = std::move(o.argument_);
    id_ = o.id_;
    handle_ = o.handle_;
    o.handle_ = -1;
    return *this;
}

void ChildOutputFile::discard() {
    if (!path_.empty()) discard_child_output(path_);
}

}  // namespace tf::platform
