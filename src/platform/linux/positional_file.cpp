/*
 * Reads at a given offset with pread, which leaves the descriptor's own file position alone.
 */
#include "platform/positional_file.h"

#include <unistd.h>

#include <cerrno>

namespace tf::platform {

Result<std::size_t> PositionalFile::read_at(std::uint64_t offset, void* buf, std::size_t n) const {
    // A call interrupted by a signal is repeated. A short count is returned as it is, and 0 means
    // end of file when n is not 0.
    for (;;) {
        const ssize_t r = ::pread(file_.fd(), buf, n, static_cast<off_t>(offset));
        if (r >= 0) return static_cast<std::size_t>(r);
        if (errno != EINTR) return std::unexpected(os_error(errno));
    }
}

}  // namespace tf::platform
