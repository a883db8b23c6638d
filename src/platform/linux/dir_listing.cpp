/*
 * Lists one folder by reading names from a directory stream and asking the status of each relative
 * to the same descriptor, handing entries to the visitor as they are read. A failure to open the
 * folder is returned as an error, while a later one only shortens the list or leaves an entry
 * without its status. Test faults, fetched once per call, can stand in for the open, a read or a
 * status call.
 */
#include "platform/dir_listing.h"

#include "platform/dir_listing_faults.h"
#include "platform/linux/path_nul.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace tf::platform {
namespace {

DirEntryKind kind_of_mode(mode_t m) {
    if (S_ISDIR(m)) return DirEntryKind::Directory;
    if (S_ISLNK(m)) return DirEntryKind::Symlink;
    if (S_ISREG(m)) return DirEntryKind::File;
    return DirEntryKind::Other;
}

DirEntryKind kind_of_dtype(unsigned char t) {
    switch (t) {
        case DT_DIR: return DirEntryKind::Directory;
        case DT_LNK: return DirEntryKind::Symlink;
        case DT_REG:
        // With no type in the record and no status either, the entry is still shown, as a plain
        // file.
        case DT_UNKNOWN: return DirEntryKind::File;
        default: return DirEntryKind::Other;
    }
}

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

}  // namespace

Result<void> read_dir_entries(const std::filesystem::path& folder,
                              const std::function<void(const DirEntryInfo&)>& visit) {
    const auto faults = current_dir_listing_faults();
    if (faults && faults->open) {
        if (auto e = faults->open(folder)) return std::unexpected(os_error(*e));
    }
    if (holds_nul(folder)) return std::unexpected(os_error(EINVAL));
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(os_error(errno));
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
    // Once fdopendir succeeds the stream owns fd and closes it; only on failure is it closed by
    // hand, after errno is saved, since close may change it.
    if (!dir) {
        const int e = errno;
        ::close(fd);
        return std::unexpected(os_error(e));
    }
    std::size_t names_read = 0;
    for (;;) {
        if (faults && faults->read) {
            if (faults->read(folder, names_read)) break;
        }
        errno = 0;
        const dirent* d = ::readdir(dir.get());
        if (d == nullptr) break;  // the end, or a read error: the entries so far stand
        // Counts "." and ".." too, as they are skipped only afterwards.
        ++names_read;
        const char* n = d->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        DirEntryInfo info;
        info.name = std::string_view(n);
        struct stat st;
        int rc = 0;
        int err = 0;
        if (faults && faults->status) {
            if (auto e = faults->status(folder, info.name)) {
                rc = -1;
                err = *e;
            }
        }
        if (rc == 0) {
            // A link is described itself, not its target, so a dangling one is still listed.
            rc = ::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW);
            if (rc != 0) err = errno;
        }
        if (rc != 0) {
            if (err == ENOENT) continue;  // vanished after readdir
            info.kind = kind_of_dtype(d->d_type);
            info.status_known = false;
        } else {
            info.kind = kind_of_mode(st.st_mode);
            info.size = info.kind == DirEntryKind::Directory ? 0 : static_cast<std::uint64_t>(st.st_size);
            info.mtime_seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
            info.mtime_nanoseconds = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
        }
        visit(info);
    }
    return {};
}

}  // namespace tf::platform
