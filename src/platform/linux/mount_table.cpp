/*
 * Reads this process's mount table and has parse_mountinfo decode it; a file that cannot be opened
 * gives an empty table.
 */
#include "platform/mount_table.h"

#include <fstream>
#include <sstream>

namespace tf::platform {

std::vector<MountEntry> read_mount_table() {
    std::ifstream in("/proc/self/mountinfo");
    if (!in) return {};
    std::stringstream ss;
    ss << in.rdbuf();
    return parse_mountinfo(ss.str());
}

}  // namespace tf::platform
