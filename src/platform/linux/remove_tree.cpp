/*
 * Deletes a file, link or whole folder tree without following links inside it. Each step works
 * relative to an open folder descriptor, so a path changed midway does not lead the walk
 * elsewhere. empty_folder and remove_folder_at call each other down the tree, holding one
 * descriptor per level. The walk carries on after a failure and reports the first one.
 */
#include "platform/remove_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "platform/system_steps.h"

namespace tf::platform {
namespace fs = std::filesystem;
namespace {

struct Walk {
    const fs::path& top;
    std::optional<Error> first_error;

    void note(const fs::path& where, int code) {
        // Later errors are often just results of the first, such as a parent that is not empty.
        if (first_error) return;
        first_error = where == top ? os_error(code) : error_of_entry(where, os_error(code));
    }

    // Empties the open folder `fd` (`where` names it in errors); takes ownership of fd.
    void empty_folder(int fd, const fs::path& where) {
        DIR* dir = ::fdopendir(fd);
        if (dir == nullptr) {
            note(where, errno);
            ::close(fd);
            return;
        }
        // The descriptor now belongs to `dir`, and closedir closes it.
        const int dfd = ::dirfd(dir);
        for (;;) {
            // readdir returns null both at the end and on failure; only errno tells them apart.
            errno = 0;
            dirent* d = ::readdir(dir);
            if (d == nullptr) {
                if (errno != 0) note(where, errno);
                break;
            }
            const char* name = d->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            if (d->d_type != DT_DIR) {
                if (::unlinkat(dfd, name, 0) == 0) continue;
                // EPERM may also mean a folder. If it is none, remove_folder_at tries the unlink
                // again and notes that error.
                if (errno != EISDIR && errno != EPERM) {  // EISDIR: d_type was unknown
                    note(where / name, errno);
                    continue;
                }
            }
            remove_folder_at(dfd, name, where / name);
        }
        ::closedir(dir);
    }

    // Removes the folder `name` inside `dfd` with its contents; a link is never entered.
    void remove_folder_at(int dfd, const char* name, const fs::path& where) {
        int fd = ::openat(dfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            int code = errno;
            // Not a folder after all (it changed, or it is a link): remove the entry itself.
            if (code == ENOTDIR || code == ELOOP) {
                if (::unlinkat(dfd, name, 0) == 0) return;
                code = errno;
            }
            note(where, code);
            return;
        }
        empty_folder(fd, where);
        if (::unlinkat(dfd, name, AT_REMOVEDIR) != 0) note(where, errno);
    }
};

}  // namespace

Result<void> remove_tree_no_follow(const fs::path& path) {
    // Without trimming, "a/b//" would have an empty last part instead of "b".
    std::string text = path.native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    const fs::path clean(text);
    const std::string name = clean.filename().native();
    // Refuses names that stand for the root, the current folder or a parent, also at the end of a
    // longer path such as "a/..".
    if (text == "/" || name.empty() || name == "." || name == "..") return std::unexpected(os_error(EINVAL));
    const fs::path parent = clean.has_parent_path() ? clean.parent_path() : fs::path(".");
    // Links in the parent path are followed; only the last part is not.
    int pfd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (pfd < 0) return std::unexpected(os_error(errno));
    Walk walk{path, std::nullopt};
    // Files and links go right here, and a failure that may mean a folder starts the walk. A
    // missing path is an error.
    if (::unlinkat(pfd, name.c_str(), 0) != 0) {
        if (errno == EISDIR || errno == EPERM) walk.remove_folder_at(pfd, name.c_str(), path);
        else walk.note(path, errno);
    }
    ::close(pfd);
    if (walk.first_error) return std::unexpected(*walk.first_error);
    return {};
}

}  // namespace tf::platform
