#include "platform/name_case.h"

#include <cerrno>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace tf::platform {
namespace {

// File systems that always find names without regard to case.
constexpr long kMsdosMagic = 0x4d44;
constexpr long kExfatMagic = 0x2011BAB0;
// The per-folder case-folding flag of ext4 and f2fs (FS_CASEFOLD_FL).
constexpr int kCasefoldFlag = 0x40000000;

}  // namespace

bool folder_names_ignore_case(const std::filesystem::path& folder) {
    std::filesystem::path at = folder;
    int fd = ::open(at.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == ENOENT && at.has_relative_path() && at.has_parent_path() && at != at.parent_path()) {
        at = at.parent_path();
        fd = ::open(at.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) return false;
    bool ignore = false;
    struct statfs fs {};
    if (::fstatfs(fd, &fs) == 0 && (fs.f_type == kMsdosMagic || fs.f_type == kExfatMagic)) ignore = true;
    int flags = 0;  // the kernel reads and writes an int here
    if (!ignore && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & kCasefoldFlag) != 0) ignore = true;
    ::close(fd);
    return ignore;
}

}  // namespace tf::platform
