/*
 * Loads a key of fixed size from a file, or creates it from random bytes when there is no file, so
 * that processes starting together end up with one key. Reading opens the file once and checks
 * that descriptor before taking the bytes. Creating makes the folders, writes and syncs the key
 * unnamed or under a temporary name, then links it to the final name. A link fails when the name
 * exists, so one creator wins and a loser reads the winner's file.
 */
#include "platform/private_key.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <fmt/format.h>

#include "util/lang.h"

namespace tf::platform {
namespace {

// Copying is deleted because two owners would close the same number twice, the second time perhaps
// hitting an unrelated file.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

Error refused(const std::filesystem::path& p, std::string_view fr, std::string_view en) {
    return Error{fmt::format("{} {}", tr(fr, en), p.native()), std::nullopt};
}

// Makes each missing folder of `dir` with mode 0700 (existing ones are kept as they are).
Result<void> make_private_dirs(const std::filesystem::path& dir) {
    if (dir.empty()) return {};
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) return std::unexpected(os_error(ENOTDIR));
        return {};
    }
    if (errno != ENOENT) return std::unexpected(os_error(errno));
    // Parents come first: for /a/b/c with only /a present, the calls recurse up to /a, then make
    // /a/b and /a/b/c on the way back. The comparison stops at a root, whose parent path is
    // itself.
    if (dir.has_parent_path() && dir.parent_path() != dir)
        if (auto r = make_private_dirs(dir.parent_path()); !r) return r;
    // EEXIST passes because another process may make the folder after the stat above.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(os_error(errno));
    return {};
}

// getrandom may give fewer bytes than asked, so the loop goes on at `done` until the length set by
// the caller is filled.
Result<void> fill_random(std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::getrandom(bytes.data() + done, bytes.size() - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(os_error(errno));
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

Result<void> write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(os_error(errno));
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

// The key of an existing file, checked. nullopt (no error) when there is no file.
Result<std::optional<std::string>> read_existing(const std::filesystem::path& file, std::size_t size) {
    // O_NOFOLLOW fails on a link as the last path part. O_NONBLOCK keeps the open from hanging on
    // a FIFO without a writer, which the S_ISREG check then refuses.
    Fd f(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (f.fd < 0) {
        const int e = errno;
        if (e == ENOENT) return std::optional<std::string>{};
        if (e == ELOOP)
            return std::unexpected(refused(file, "fichier de cle refuse (lien) :", "key file refused (a link):"));
        return std::unexpected(os_error(e));
    }
    struct stat st;
    // Asks the descriptor, not the path, so the file checked is the file read even if the name is
    // replaced meanwhile.
    if (::fstat(f.fd, &st) != 0) return std::unexpected(os_error(errno));
    if (!S_ISREG(st.st_mode))
        return std::unexpected(
            refused(file, "fichier de cle refuse (pas un fichier) :", "key file refused (not a file):"));
    if (st.st_uid != ::geteuid())
        return std::unexpected(refused(file, "fichier de cle refuse (appartient a un autre utilisateur) :",
                                       "key file refused (owned by another user):"));
    // 077 covers the group and other bits: 0640 & 077 is 040 and refused, 0600 gives 0.
    if ((st.st_mode & 077) != 0)
        return std::unexpected(
            refused(file, "fichier de cle refuse (lisible par d'autres) :", "key file refused (others may read it):"));
    if (static_cast<std::uint64_t>(st.st_size) != size)
        return std::unexpected(
            refused(file, "fichier de cle refuse (taille inattendue) :", "key file refused (unexpected size):"));
    std::string bytes(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(f.fd, bytes.data() + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(os_error(errno));
        }
        // The file shrank after fstat; without this exit the loop would never end.
        if (n == 0)
            return std::unexpected(
                refused(file, "fichier de cle refuse (taille inattendue) :", "key file refused (unexpected size):"));
        done += static_cast<std::size_t>(n);
    }
    return std::optional<std::string>(std::move(bytes));
}

// Writes a new key under `file`; false (no error) when another file took the name first.
Result<bool> link_new_key(const std::filesystem::path& file, const std::string& key) {
    const std::filesystem::path dir = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    // An unnamed file vanishes with its descriptor, so a crash before the link leaves nothing
    // behind.
    Fd f(::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    std::string temp;
    if (f.fd < 0) {
        const int e = errno;
        if (e != EOPNOTSUPP && e != EISDIR && e != EINVAL) return std::unexpected(os_error(e));
        // No unnamed files here: a private temporary name, linked (never renamed) in.
        temp = (dir / fmt::format(".{}.tmp-{}", file.filename().native(), ::getpid())).native();
        ::unlink(temp.c_str());
        f.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (f.fd < 0) return std::unexpected(os_error(errno));
    }
    auto drop_temp = [&] {
        if (!temp.empty()) ::unlink(temp.c_str());
    };
    // The umask may have taken bits from the mode given to open; this sets exactly 0600.
    if (::fchmod(f.fd, 0600) != 0) {
        const int e = errno;
        drop_temp();
        return std::unexpected(os_error(e));
    }
    if (auto w = write_all(f.fd, key); !w) {
        drop_temp();
        return std::unexpected(w.error());
    }
    if (::fsync(f.fd) != 0) {
        const int e = errno;
        drop_temp();
        return std::unexpected(os_error(e));
    }
    int rc = 0;
    if (temp.empty()) {
        const std::string proc = fmt::format("/proc/self/fd/{}", f.fd);
        // The /proc entry is itself a symbolic link, so AT_SYMLINK_FOLLOW is needed to link the
        // open file rather than that entry.
        rc = ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, file.c_str(), AT_SYMLINK_FOLLOW);
    } else {
        rc = ::link(temp.c_str(), file.c_str());
    }
    // Saved first, since the unlink in drop_temp could overwrite errno.
    const int e = errno;
    drop_temp();
    if (rc != 0) {
        if (e == EEXIST) return false;
        return std::unexpected(os_error(e));
    }
    // Syncs the folder so that the new name lasts too; a failure is ignored because the key is
    // already in place.
    Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.fd >= 0) ::fsync(d.fd);
    return true;
}

}  // namespace

// A refused or unreadable file comes back as an error and is not replaced; only a missing one
// leads to creation.
Result<std::string> read_or_create_private_key(const std::filesystem::path& file, std::size_t size) {
    if (auto existing = read_existing(file, size); !existing) return std::unexpected(existing.error());
    else if (*existing) return std::move(**existing);
    if (file.has_parent_path())
        if (auto r = make_private_dirs(file.parent_path()); !r) return std::unexpected(r.error());
    std::string key(size, '\0');
    if (auto r = fill_random(key); !r) return std::unexpected(r.error());
    auto linked = link_new_key(file, key);
    if (!linked) return std::unexpected(linked.error());
    if (*linked) return key;
    // Another process made the file meanwhile: its key is the one.
    auto other = read_existing(file, size);
    if (!other) return std::unexpected(other.error());
    // The file vanished again between the failed link and this read.
    if (!*other) return std::unexpected(os_error(ENOENT));
    return std::move(**other);
}

}  // namespace tf::platform
