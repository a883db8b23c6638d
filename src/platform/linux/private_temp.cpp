/*
 * Provides temporary folders private to the current user and writes files into a given folder. The
 * folder functions create with mkdir or accept what exists, then let check_own_folder decide
 * whether it may be used. The writers open the folder once and work relative to that descriptor,
 * so swapping the path midway does not redirect them. Whole files grow under a temporary name and
 * are renamed at the end, while append_to_file extends the named file in place.
 */
#include "platform/private_temp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <fmt/format.h>

#include "platform/known_folders.h"
#include "util/lang.h"

namespace tf::platform {
namespace {

struct TempFd {
    int fd = -1;
    ~TempFd() {
        if (fd >= 0) ::close(fd);
    }
};

Error temp_refused(std::string_view what, const std::filesystem::path& p) {
    return Error{fmt::format("{} {}", what, p.native()), std::nullopt};
}

// Opens an existing folder without following a link, checks it is ours, drops group
// and other access.
Result<void> check_own_folder(const std::filesystem::path& p) {
    TempFd d;
    // The descriptor pins the folder, so the owner check and the fchmod below act on the same one
    // whatever happens to the path.
    d.fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (d.fd < 0) {
        const int e = errno;
        if (e == ELOOP || e == ENOTDIR)
            return std::unexpected(temp_refused(
                tr("dossier temporaire refuse (pas un dossier) :", "temporary folder temp_refused (not a folder):"),
                p));
        return std::unexpected(os_error(e));
    }
    struct stat st;
    if (::fstat(d.fd, &st) != 0) return std::unexpected(os_error(errno));
    if (st.st_uid != ::geteuid())
        return std::unexpected(temp_refused(tr("dossier temporaire refuse (appartient a un autre utilisateur) :",
                                               "temporary folder temp_refused (owned by another user):"),
                                            p));
    // A folder with mode 0755 gives 0755 & 077 = 055 and is set to 0700; one already at 0700 is
    // left alone.
    if ((st.st_mode & 077) != 0 && ::fchmod(d.fd, st.st_mode & 0700) != 0) return std::unexpected(os_error(errno));
    return {};
}

}  // namespace

Result<std::filesystem::path> private_temp_folder() {
    const std::filesystem::path p =
        temp_folder() / fmt::format("tarnwickfiler-{}", static_cast<unsigned long>(::geteuid()));
    // EEXIST passes because the folder is reused between runs; the check that follows refuses a
    // link, a plain file or another user's folder under this name.
    if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(os_error(errno));
    if (auto r = check_own_folder(p); !r) return std::unexpected(r.error());
    return p;
}

Result<std::filesystem::path> private_temp_subfolder(std::string_view name) {
    if (!is_safe_file_name(name)) return std::unexpected(Error{"invalid folder name", std::nullopt});
    // The parent is checked before anything is made in it, since whoever may write to a folder can
    // swap its entries.
    auto base = private_temp_folder();
    if (!base) return std::unexpected(base.error());
    std::filesystem::path p = *base / std::string(name);
    if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(os_error(errno));
    if (auto r = check_own_folder(p); !r) return std::unexpected(r.error());
    return p;
}

Result<void> write_temp_file(const std::filesystem::path& folder, std::string_view name, std::string_view bytes) {
    return write_temp_file_streamed(folder, name,
                                    [&](const TempWrite& write) { return write(bytes.data(), bytes.size()); });
}

Result<void> write_temp_file_streamed(const std::filesystem::path& folder, std::string_view name,
                                      const std::function<Result<void>(const TempWrite&)>& produce) {
    if (!is_safe_file_name(name)) return std::unexpected(Error{"invalid file name", std::nullopt});
    TempFd dir;
    dir.fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir.fd < 0) return std::unexpected(os_error(errno));
    static std::atomic<unsigned> counter{0};
    // The process id separates processes and the counter separates calls within one: process 4711
    // gets names ending in 4711-0, then 4711-1.
    const std::string tmp = fmt::format(".tarnwickfiler-tmp-{}-{}", ::getpid(), counter.fetch_add(1));
    TempFd f;
    f.fd = ::openat(dir.fd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (f.fd < 0) return std::unexpected(os_error(errno));
    // Callers pass os_error(errno), which is evaluated before the unlinkat here can change errno.
    auto drop = [&](Error e) -> Result<void> {
        ::unlinkat(dir.fd, tmp.c_str(), 0);
        return std::unexpected(std::move(e));
    };
    // `produce` may call this repeatedly, each chunk landing after the last. It refers to locals
    // of this function, so it must not be kept after `produce` returns.
    const TempWrite write = [&](const char* data, std::size_t size) -> Result<void> {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(f.fd, data + done, size - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(os_error(errno));
            }
            // Zero bytes written would otherwise repeat forever.
            if (n == 0) return std::unexpected(os_error(EIO));
            done += static_cast<std::size_t>(n);
        }
        return {};
    };
    if (auto r = produce(write); !r) return drop(std::move(r.error()));
    if (::fsync(f.fd) != 0) return drop(os_error(errno));
    if (::close(f.fd) != 0) {
        // Linux releases the number even when close fails, so the destructor must not close it
        // again.
        f.fd = -1;
        return drop(os_error(errno));
    }
    f.fd = -1;
    const std::string target(name);
    // The rename replaces an existing target in one step, so a reader opening the name gets the
    // old content or the complete new one.
    if (::renameat(dir.fd, tmp.c_str(), dir.fd, target.c_str()) != 0) return drop(os_error(errno));
    return {};
}

Result<void> append_to_file(const std::filesystem::path& folder, std::string_view name, std::string_view bytes) {
    if (!is_safe_file_name(name)) return std::unexpected(Error{"invalid file name", std::nullopt});
    TempFd dir;
    dir.fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir.fd < 0) return std::unexpected(os_error(errno));
    const std::string n(name);
    TempFd file;
    // O_APPEND puts each write at the current end of the file. If a later write fails, the bytes
    // already added stay.
    file.fd = ::openat(dir.fd, n.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file.fd < 0) return std::unexpected(os_error(errno));
    while (!bytes.empty()) {
        const ssize_t w = ::write(file.fd, bytes.data(), bytes.size());
        if (w < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(os_error(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(w));
    }
    return {};
}

}  // namespace tf::platform
