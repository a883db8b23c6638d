#pragma once
// The open of a file a folder's listing gave as regular, by its name in an open folder
// (or a whole path with AT_FDCWD): what open_listed_regular_file and a walk's open share.
#include "platform/file_read.h"

namespace tf::platform {

Result<ListedFile> open_listed_regular_file_at(int folder, const char* name);

}  // namespace tf::platform
