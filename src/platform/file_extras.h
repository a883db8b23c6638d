#pragma once
// What a copy keeps of a file besides its data, times and permission bits, as the system's
// own copy does: on Windows the attributes hidden, system, archive and not-content-indexed
// and the alternate data streams (the Zone.Identifier mark of downloaded files among them);
// nothing on Linux, where the mode bits and times are all a copy carries.
#include "platform/file_ops.h"
#include "util/error.h"

namespace tf::platform {

// Gives `to` (a new file not yet under its final name: an unnamed file, or one under a
// temporary name) the extras of `from`. An unnamed file keeps hiding until it is named,
// and then shows the attributes of `from`. A file system that holds no streams on either
// side is no error; a stream that cannot be copied is.
Result<void> copy_file_extras(ReadFile& from, WriteFile& to);

}  // namespace tf::platform
