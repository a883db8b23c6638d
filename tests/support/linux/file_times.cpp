/*
 * Stamps a path with a given time, to the nanosecond.
 */
#include "support/file_times.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace tf::test {

bool set_mtime(const std::filesystem::path& p, std::int64_t sec, long nsec) {
    timespec ts[2];
    ts[0].tv_sec = static_cast<time_t>(sec);
    ts[0].tv_nsec = nsec;
    // Access time equals modification time; a symlink is stamped itself, not its target.
    ts[1] = ts[0];
    return ::utimensat(AT_FDCWD, p.c_str(), ts, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace tf::test
