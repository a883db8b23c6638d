#pragma once
// This process's mount table.
#include <vector>

#include "platform/mounts.h"

namespace tf::platform {

// The entries of the mount table; empty when it cannot be read.
std::vector<MountEntry> read_mount_table();

}  // namespace tf::platform
